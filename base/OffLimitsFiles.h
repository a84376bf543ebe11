#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

// Files this process holds open in a way that a second descriptor would break, and which every
// reader and writer of files a user names refuses before it opens anything.
//
// The embedded database is the case: SQLite keeps its locks as POSIX record locks, which belong to
// the process, and closing any descriptor of a file drops every such lock the process holds on it.
// A sheet reader, a report writer or a file dialog that merely opened and closed the database (or
// its write-ahead journal) would leave another program believing it is the database's last user,
// and that program would then delete the journal under this one's feet. The list is
// process-wide because the locks are.
//
// A file is named by its path and the suffixes of its companions ("" for itself); a file given to
// RefuseOffLimits is compared by device and inode with the members that exist (so that another
// name, a hard link or a symbolic link is caught too), and by folder and name with those that do
// not (a new file there would be taken for one of them).
class TOffLimitsFile {
public:
    // `why` ends the refusal's message: what the file is to this program.
    TOffLimitsFile(const QString& path, const QStringList& suffixes, const QString& why);
    ~TOffLimitsFile();
    TOffLimitsFile(const TOffLimitsFile&) = delete;
    TOffLimitsFile& operator=(const TOffLimitsFile&) = delete;

private:
    int FId;
};

// Throws EFileError (Kind::OffLimits) when `path` is, or would create, a member of a file held
// off limits; does nothing for a resource built into the program (":/...").
void RefuseOffLimits(const QString& path);
bool IsOffLimits(const QString& path);

} // namespace korvane
