#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <vector>
#include <zlib.h>

namespace korvane {

// What a plain zip file holds: its counts and offsets are 16 and 32 bits wide, and their largest
// values mean "see the zip64 record", which readers then look for. Past them a file would be
// damaged, so the writer refuses instead; a test may set smaller limits.
struct TZipLimits {
    qint64 maxEntries = 0xFFFE;
    qint64 maxBytes = 0xFFFFFFFE;
};

// Raw deflate (no header, as a zip entry holds it) of data given in pieces, at a fast level,
// counting the data's length and CRC-32. The compressed bytes go to the sink as they come.
class TDeflater {
public:
    using Sink = std::function<void(const char* data, size_t size)>;
    explicit TDeflater(Sink sink);
    ~TDeflater();
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    void write(const char* data, size_t size);
    void write(const QByteArray& data) { write(data.constData(), size_t(data.size())); }
    // Ends the data; with `last` false the output ends on a byte boundary without a final block,
    // so that the compressed data of another deflater can follow it in the same entry.
    void finish(bool last = true);

    quint32 crc() const { return FCrc; }
    qint64 size() const { return FSize; }

private:
    void deflateAll(int flush);

    Sink FSink;
    z_stream FStream{};
    quint32 FCrc = 0;
    qint64 FSize = 0;
    std::vector<char> FOut;
};

// A zip file written from the start to the end into a file open for writing (which the caller
// opened and will close or commit): each entry whole, one after another, and the central
// directory last. The writer never reads the file back; it only goes back to put an entry's sizes
// into its header once the entry is written. `shownName` names the file in its messages.
class TZipWriter {
public:
    TZipWriter(QIODevice& file, const QString& shownName, TZipLimits limits = {});
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Data already compressed (a PNG) goes in as it is, with the CRC-32 its maker computed.
    void addStored(const QByteArray& name, const QByteArray& data, quint32 crc);
    // Other data is deflated at a fast level.
    void addDeflated(const QByteArray& name, const QByteArray& data);

    // An entry of deflated data written in pieces: raw deflate output goes in with writeRaw, and
    // endDeflated takes the CRC-32 and length of what it unpacks to.
    void beginDeflated(const QByteArray& name);
    void writeRaw(const char* data, size_t size);
    void endDeflated(quint32 crc, qint64 size);

    // Writes the central directory and everything still buffered; nothing can be added
    // afterwards.
    void finish();

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        qint64 compressed = 0, size = 0, offset = 0;
        quint16 method = 0;
    };
    void beginEntry(const QByteArray& name, quint16 method);
    void endEntry(quint32 crc, qint64 size);
    void writeBytes(const void* data, size_t size);
    void checkSize(qint64 bytes) const;
    void flushBuffer();
    [[noreturn]] void fail() const;

    QIODevice& FFile;
    QString FShownName;
    TZipLimits FLimits;
    QByteArray FBuffer; // the bytes from FBufferStart on, not yet handed to the file
    qint64 FBufferStart = 0;
    qint64 FPosition = 0;
    bool FFinished = false;
    std::vector<Entry> FEntries;
    bool FInEntry = false;
};

} // namespace korvane
