#pragma once

#include "Exception.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

namespace korvane {

// A compound file (OLE2 structured storage) that cannot be read; the text says what is wrong.
class ECompoundFileError : public Exception {
public:
    using Exception::Exception;
};

// A compound file held in memory. Every sector number and chain is checked against the file, so
// a damaged file ends in ECompoundFileError, never in a wild read.
class TCompoundFile {
public:
    // Reads the header, the allocation table and the directory; the file must outlive this.
    explicit TCompoundFile(const QByteArray& file);
    ~TCompoundFile();
    TCompoundFile(const TCompoundFile&) = delete;
    TCompoundFile& operator=(const TCompoundFile&) = delete;

    // Whether the root storage holds a stream of that name (compared without regard to case).
    bool hasStream(const QString& name) const;
    // The first of `names` that the root storage holds.
    QByteArray stream(const QStringList& names) const;

private:
    class Reader;
    std::unique_ptr<Reader> FReader;
};

// One stream of the root storage: the first of `names` that it holds.
QByteArray ReadCompoundStream(const QByteArray& file, const QStringList& names);

} // namespace korvane
