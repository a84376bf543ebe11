#include "RunDeflate.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace korvane;

namespace {

QByteArray deflated(const QByteArray& bytes) {
    QByteArray out;
    TRunDeflater().deflate(reinterpret_cast<const uchar*>(bytes.constData()), size_t(bytes.size()),
                           out);
    return out;
}

// What zlib's inflate makes of the stream; it checks the stream's codes and its checksum.
QByteArray inflated(const QByteArray& stream, qsizetype size) {
    QByteArray out(size + 1, '\0'); // a byte more than expected: too much shows
    uLongf length = uLongf(out.size());
    const int result =
        uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size()));
    EXPECT_EQ(result, Z_OK) << "zlib refuses the stream";
    out.resize(qsizetype(length));
    return out;
}

// The zlib stream of the same bytes by zlib's own runs of one byte.
QByteArray zlibRuns(const QByteArray& bytes) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Rows of a picture of a few colours: long runs, lines across every few rows, the same row again
// and again, a row's bytes not a multiple of eight.
QByteArray pictureRows() {
    QByteArray rows;
    for (int y = 0; y < 300; ++y) {
        QByteArray row(555, char(0xff));
        row[0] = char(y % 3 ? 0 : 2);
        if (y % 40 < 25) {
            for (int x = 30; x < 400; x += 37)
                row[x] = char(0x12);
            row.replace(60, 200, QByteArray(200, char(0x33)));
        }
        if (y % 17 == 0)
            row.replace(5, 500, QByteArray(500, char(0x01)));
        rows += row;
    }
    return rows;
}

// Bytes whose counts grow as the Fibonacci numbers, mixed so that they stand alone: a code made
// only by their counts would need codes longer than a stream may have.
QByteArray skewedBytes() {
    QByteArray bytes;
    quint32 a = 1, b = 1;
    for (int symbol = 0; symbol < 25; ++symbol, std::swap(a, b), b += a)
        bytes += QByteArray(qsizetype(a), char(symbol));
    QRandomGenerator random(7);
    for (qsizetype i = bytes.size() - 1; i > 0; --i)
        std::swap(bytes[i], bytes[qsizetype(random.bounded(quint32(i + 1)))]);
    return bytes;
}

} // namespace

TEST(RunDeflateTest, EveryStreamInflatesToItsBytes) {
    QByteArray runsOfEveryLength; // runs 1 to 600 long: copies cut at 258, 259, 260, 516...
    for (int length = 1; length <= 600; ++length)
        runsOfEveryLength += QByteArray(length, char(length % 2 ? 'a' : 'b'));
    QByteArray everyByte;
    QRandomGenerator random(3);
    for (int i = 0; i < 5000; ++i)
        everyByte += char(random.bounded(256));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"nothing", QByteArray()},
        {"one byte", QByteArray(1, '\0')},
        {"one run", QByteArray(100000, char(0xff))},
        {"a run of 259", QByteArray(259, 'x') + "y"},
        {"runs of every length", runsOfEveryLength},
        {"every byte value, hardly a run", everyByte},
        {"counts that would make codes too long", skewedBytes()},
        {"a picture's rows", pictureRows()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inflated(deflated(c.bytes), c.bytes.size()), c.bytes);
    }
}

TEST(RunDeflateTest, APicturesRowsTakeNoMoreRoomThanZlibsRuns) {
    const QByteArray rows = pictureRows();
    const qsizetype ours = deflated(rows).size(), zlibs = zlibRuns(rows).size();
    EXPECT_LE(ours, zlibs) << "ours " << ours << ", zlib's " << zlibs;
    EXPECT_LT(ours, rows.size() / 20);
}
