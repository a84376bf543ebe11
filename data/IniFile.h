#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

// An initialisation file with the Windows semantics: section and key names are found without
// regard to case, a written key replaces its line or joins the end of its section (a missing
// section is added at the end), every other line is kept, and each write reaches the disk at once.
// Text is UTF-8; line ends are kept as the file has them (CR LF for a new file).
class TIniFile {
public:
    // A settings file is a few lines; a larger one is refused.
    static constexpr qint64 MaxBytes = 1024 * 1024;

    explicit TIniFile(const QString& path) : FPath(path) {}

    const QString& path() const { return FPath; }
    // Throws when something other than a regular file stands in the file's place.
    bool exists() const;
    bool hasKey(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    void writeString(const QString& section, const QString& key, const QString& value);

private:
    struct Lines {
        QStringList lines;
        QString lineEnd;
    };
    Lines load() const;
    void save(const Lines& content) const;

    QString FPath;
};

} // namespace korvane
