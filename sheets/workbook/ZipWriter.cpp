/*
 * Writes a zip file front to back through a memory buffer, with a small wrapper around zlib that
 * deflates the data of its entries. An entry's header goes out first with zeros for CRC and sizes,
 * its data follows, and endEntry then puts the real values in, either in the buffer or by seeking
 * back in the file. FPosition is the length of the zip so far and equals FBufferStart plus the
 * bytes in FBuffer; offsets and compressed sizes are worked out from it. Entries cannot overlap,
 * and finish has to come last, since it writes the directory by which readers find them.
 */
#include "ZipWriter.h"

#include "Exception.h"

#include <cstring>

namespace korvane {

namespace {

constexpr quint16 Stored = 0, Deflated = 8;
constexpr quint16 VersionNeeded = 20;                // deflate, no zip64
// The year since 1980 sits above bit 9, the month above bit 5 and the day below, which makes 33
// here. Month and day count from 1, so a plain 0 would be no date.
constexpr quint16 DosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01, as the spreadsheet programs do
constexpr size_t FileBuffer = 1 << 20;

// Zip numbers are little-endian whatever the machine: 0x1234 goes out as 34 12, and put32 writes
// 0x04034b50 as 50 4B 03 04.
void put16(QByteArray& out, quint16 value) {
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void put32(QByteArray& out, quint32 value) {
    put16(out, quint16(value & 0xFFFF));
    put16(out, quint16(value >> 16));
}

} // namespace

// The negative window size of -15 asks zlib for raw deflate; a positive one would add a zlib
// header and checksum, which a zip entry must not have.
TDeflater::TDeflater(Sink sink) : FSink(std::move(sink)), FOut(256 * 1024) {
    // Level 1: XML of many alike rows packs almost as well as at the default level in a fraction
    // of the time.
    if (deflateInit2(&FStream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Exception(QStringLiteral("Не удалось подготовить сжатие книги"));
    FCrc = quint32(crc32(0, nullptr, 0));
}

TDeflater::~TDeflater() {
    deflateEnd(&FStream);
}

// CRC and length are taken over the data before compression, as the zip headers want them. zlib
// counts its input in a 32-bit uInt, so larger data goes in by pieces of at most 1 GiB: 2.5 GiB
// takes three rounds.
void TDeflater::write(const char* data, size_t size) {
    FCrc = quint32(crc32_z(FCrc, reinterpret_cast<const Bytef*>(data), size));
    FSize += qint64(size);
    FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    while (size > 0) {
        const uInt piece = uInt(std::min<size_t>(size, 1u << 30));
        FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        FStream.avail_in = piece;
        deflateAll(Z_NO_FLUSH);
        data += piece;
        size -= piece;
    }
}

// Passes no input, only the flush mode, to push out what zlib still holds. After the call with
// `last` true the stream is ended and takes no more data.
void TDeflater::finish(bool last) {
    FStream.next_in = nullptr;
    FStream.avail_in = 0;
    deflateAll(last ? Z_FINISH : Z_SYNC_FLUSH);
}

// Hands zlib the whole output buffer again each round: 600 KiB of waiting output reaches the sink
// as 256, 256 and 88 KiB. Z_FINISH is repeated until Z_STREAM_END, or the final block could be cut
// short.
void TDeflater::deflateAll(int flush) {
    for (;;) {
        FStream.next_out = reinterpret_cast<Bytef*>(FOut.data());
        FStream.avail_out = uInt(FOut.size());
        const int result = deflate(&FStream, flush);
        if (result == Z_STREAM_ERROR)
            throw Exception(QStringLiteral("Не удалось сжать книгу"));
        const size_t produced = FOut.size() - FStream.avail_out;
        if (produced > 0)
            FSink(FOut.data(), produced);
        // Done when the input is taken and the output did not fill the buffer (more may wait).
        if (FStream.avail_in == 0 && FStream.avail_out > 0 &&
            (flush != Z_FINISH || result == Z_STREAM_END))
            return;
    }
}

TZipWriter::TZipWriter(QIODevice& file, const QString& shownName, TZipLimits limits)
    : FFile(file), FShownName(shownName), FLimits(limits) {
    FBuffer.reserve(FileBuffer);
}

// Writes nothing: without finish the buffered bytes are dropped and the file has no directory.
TZipWriter::~TZipWriter() = default;

void TZipWriter::fail() const {
    throw Exception(
        QStringLiteral("Не удалось записать файл %1: %2").arg(FShownName, FFile.errorString()));
}

// A short write counts as a failure, since the later offsets rely on every byte being there.
void TZipWriter::flushBuffer() {
    if (FFile.write(FBuffer) != FBuffer.size())
        fail();
    FBufferStart += FBuffer.size();
    FBuffer.clear();
}

void TZipWriter::checkSize(qint64 bytes) const {
    if (bytes > FLimits.maxBytes)
        throw Exception(QStringLiteral("Книга слишком велика для файла .xlsx: больше %1 байт")
                            .arg(FLimits.maxBytes));
}

// The limit is checked before anything is appended, so refused bytes never reach the buffer. A
// piece larger than the buffer's mark is appended whole and flushed at once.
void TZipWriter::writeBytes(const void* data, size_t size) {
    if (size == 0)
        return;
    checkSize(FPosition + qint64(size));
    FBuffer.append(static_cast<const char*>(data), qsizetype(size));
    FPosition += qint64(size);
    if (size_t(FBuffer.size()) >= FileBuffer)
        flushBuffer();
}

void TZipWriter::beginEntry(const QByteArray& name, quint16 method) {
    if (FFinished || FInEntry)
        throw Exception(QStringLiteral("Книга уже записана"));
    if (qint64(FEntries.size()) + 1 > FLimits.maxEntries)
        throw Exception(QStringLiteral("Книга слишком велика для файла .xlsx: больше %1 частей")
                            .arg(FLimits.maxEntries));
    Entry entry;
    entry.name = name;
    entry.method = method;
    // Taken before the header is written, because the directory must point at the header, not at
    // the data.
    entry.offset = FPosition;
    // The CRC and sizes are put in once the entry is written.
    QByteArray header;
    put32(header, 0x04034b50);
    put16(header, VersionNeeded);
    put16(header, 0); // flags
    put16(header, method);
    put16(header, 0); // time
    put16(header, DosDate);
    put32(header, 0); // CRC-32
    put32(header, 0); // compressed size
    put32(header, 0); // size
    put16(header, quint16(name.size()));
    put16(header, 0); // extra field
    header.append(name);
    writeBytes(header.constData(), size_t(header.size()));
    FEntries.push_back(std::move(entry));
    FInEntry = true;
}

void TZipWriter::endEntry(quint32 crc, qint64 size) {
    Entry& entry = FEntries.back();
    // The fixed fields of the header take 30 bytes. With a 15-byte name, an offset of 1000 and
    // FPosition at 1545, the compressed size is 1545 - 1000 - 45 = 500.
    const qint64 headerBytes = 30 + entry.name.size();
    entry.crc = crc;
    entry.size = size;
    entry.compressed = FPosition - entry.offset - headerBytes;
    // The unpacked size needs its own check, as well-packing data can pass 32 bits while the file
    // stays small. On refusal the entry remains open, so finish refuses as well.
    checkSize(size);
    FInEntry = false;
    QByteArray sizes;
    put32(sizes, crc);
    put32(sizes, quint32(entry.compressed));
    put32(sizes, quint32(size));
    // CRC and both sizes lie together from byte 14 of the header. A header is appended in one
    // piece and the buffer is flushed whole, so these 12 bytes are either all in the buffer or all
    // in the file.
    const qint64 at = entry.offset + 14;
    if (at >= FBufferStart) {
        std::memcpy(FBuffer.data() + (at - FBufferStart), sizes.constData(), size_t(sizes.size()));
        return;
    }
    // The buffer has to go out before the seek, or its bytes would land inside the old header. The
    // second seek returns to the end, where the next flush continues.
    flushBuffer();
    if (!FFile.seek(at) || FFile.write(sizes) != sizes.size() || !FFile.seek(FPosition))
        fail();
}

void TZipWriter::addStored(const QByteArray& name, const QByteArray& data, quint32 crc) {
    beginEntry(name, Stored);
    writeBytes(data.constData(), size_t(data.size()));
    endEntry(crc, data.size());
}

void TZipWriter::addDeflated(const QByteArray& name, const QByteArray& data) {
    beginDeflated(name);
    TDeflater deflater([this](const char* bytes, size_t size) { writeRaw(bytes, size); });
    deflater.write(data);
    deflater.finish();
    // Only after the deflater's finish are all bytes written and the compressed size, taken from
    // FPosition, complete.
    endDeflated(deflater.crc(), deflater.size());
}

void TZipWriter::beginDeflated(const QByteArray& name) {
    beginEntry(name, Deflated);
}

void TZipWriter::writeRaw(const char* data, size_t size) {
    if (!FInEntry)
        throw Exception(QStringLiteral("Книга уже записана"));
    writeBytes(data, size);
}

void TZipWriter::endDeflated(quint32 crc, qint64 size) {
    endEntry(crc, size);
}

void TZipWriter::finish() {
    if (FInEntry || FFinished)
        throw Exception(QStringLiteral("Книга уже записана"));
    // The directory's offset and size are measured around the loop; the end record is built apart
    // and so is not counted. Each record takes 46 bytes plus the name: names of 15 and 10 bytes
    // give 117.
    const qint64 start = FPosition;
    QByteArray directory;
    for (const Entry& entry : FEntries) {
        directory.clear();
        put32(directory, 0x02014b50);
        put16(directory, VersionNeeded); // made by: MS-DOS attributes
        put16(directory, VersionNeeded);
        put16(directory, 0);
        put16(directory, entry.method);
        put16(directory, 0);
        put16(directory, DosDate);
        put32(directory, entry.crc);
        put32(directory, quint32(entry.compressed));
        put32(directory, quint32(entry.size));
        put16(directory, quint16(entry.name.size()));
        put16(directory, 0); // extra field
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, quint32(entry.offset));
        directory.append(entry.name);
        writeBytes(directory.constData(), size_t(directory.size()));
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint16(FEntries.size()));
    put16(end, quint16(FEntries.size()));
    put32(end, quint32(FPosition - start));
    put32(end, quint32(start));
    put16(end, 0); // comment
    writeBytes(end.constData(), size_t(end.size()));
    flushBuffer();
    FFinished = true;
}

} // namespace korvane
