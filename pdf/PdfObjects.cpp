/*
 * Sends PDF objects to a device one after another and remembers where each begins. Output goes
 * through write(), which counts FPosition; beginObject stores that count, and writeTrailer turns
 * the stored offsets into the table, so it comes last. After the first error write() does nothing.
 */
#include "PdfObjects.h"

#include <QIODevice>
#include <cstdio>

namespace korvane::pdf {

void TObjects::fail(const QString& error) {
    if (FError.isEmpty())
        FError = error;
}

void TObjects::start() {
    if (FStarted)
        return;
    FStarted = true;
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Slot 0 is the table's free entry, so the first number allocated is 1. Numbers taken before
    // start() would be lost here.
    FOffsets.assign(1, 0);
}

int TObjects::allocate() {
    FOffsets.push_back(0);
    return int(FOffsets.size()) - 1;
}

void TObjects::writeObject(int object, const Bytes& body) {
    beginObject(object);
    write(body);
    write("\nendobj\n");
}

void TObjects::writeStream(int object, const Bytes& dictionary, const char* data, size_t size) {
    writeDeflated(object, dictionary, FDeflater.deflate(data, size));
}

void TObjects::writeDeflated(int object, const Bytes& dictionary, const Bytes& deflated) {
    Bytes d = "<< /Filter /FlateDecode";
    d += dictionary;
    d += " /Length ";
    appendInt(d, qint64(deflated.size()));
    d += " >>\nstream\n";
    beginObject(object);
    write(d);
    write(deflated);
    write("\nendstream\nendobj\n");
}

void TObjects::writeTrailer(int catalog, int info) {
    // Taken before the table is written, since startxref must name the table's own beginning.
    const qint64 xref = FPosition;
    Bytes d = "xref\n0 ";
    appendInt(d, qint64(FOffsets.size()));
    d += "\n0000000000 65535 f \n";
    char entry[24];
    for (size_t i = 1; i < FOffsets.size(); ++i) {
        // The format fixes each entry at 20 bytes, the space before the line break included.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", (long long)FOffsets[i]);
        d += entry;
    }
    d += "trailer\n<< /Size ";
    appendInt(d, qint64(FOffsets.size()));
    d += " /Root ";
    appendInt(d, catalog);
    d += " 0 R /Info ";
    appendInt(d, info);
    d += " 0 R >>\nstartxref\n";
    appendInt(d, xref);
    d += "\n%%EOF\n";
    write(d);
}

void TObjects::write(std::string_view bytes) {
    if (!FError.isEmpty())
        return;
    if (FOut.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        FError = QStringLiteral("Не удалось записать документ PDF: %1").arg(FOut.errorString());
    FPosition += qint64(bytes.size());
}

void TObjects::beginObject(int object) {
    FOffsets[size_t(object)] = FPosition;
    Bytes line;
    appendInt(line, object);
    line += " 0 obj\n";
    write(line);
}

} // namespace korvane::pdf
