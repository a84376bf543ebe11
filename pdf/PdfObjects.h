#pragma once

#include "PdfSyntax.h"

#include <QString>
#include <vector>

class QIODevice;

namespace korvane::pdf {

// The objects of a PDF file as they go out to its device: numbered when taken, written in any
// order later, each one's place kept for the cross-reference table at the end.
class TObjects {
public:
    explicit TObjects(QIODevice& out) : FOut(out) {}

    // The first failure to write; nothing more is written after it.
    const QString& error() const { return FError; }
    void fail(const QString& error);

    // The file's header, written once before its first object.
    void start();
    // A number taken now, an object or stream written under it later.
    int allocate();
    void writeObject(int object, const Bytes& body);
    // A stream deflated, with more of its dictionary before the length.
    void writeStream(int object, const Bytes& dictionary, const char* data, size_t size);
    // A stream deflated before, with more of its dictionary before the length.
    void writeDeflated(int object, const Bytes& dictionary, const Bytes& deflated);
    // The cross-reference table and the trailer naming the document's catalog and information.
    void writeTrailer(int catalog, int info);

private:
    void write(std::string_view bytes);
    void beginObject(int object);

    QIODevice& FOut;
    QString FError;
    bool FStarted = false;
    qint64 FPosition = 0;
    std::vector<qint64> FOffsets; // [object]: where it begins in the file
    TDeflater FDeflater;          // for the streams written here (the fonts)
};

} // namespace korvane::pdf
