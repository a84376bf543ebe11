#include "DrawnPictures.h"

#include "Exception.h"
#include "Worksheet.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace korvane {

namespace {

constexpr int PaletteSize = 256;

// The colours of an image and the pixels each covers, in a table open to a few thousand colours
// that needs one look-up per run of like pixels.
class ColourTable {
public:
    struct Entry {
        QRgb colour = 0;
        quint32 pixels = 0; // none: the slot is free
        uchar index = 0;    // in the palette
    };

    void clear() {
        std::fill(FEntries.begin(), FEntries.end(), Entry());
        FUsed = 0;
    }

    // How many slots the table has; it grows as colours come.
    size_t capacity() const { return FEntries.size(); }
    Entry& inSlot(size_t slot) { return FEntries[slot]; }
    // Where the colour's entry is, made if there is none; places change when the table grows.
    size_t slot(QRgb colour) {
        const size_t mask = FEntries.size() - 1;
        for (size_t i = hash(colour) & mask;; i = (i + 1) & mask) {
            Entry& entry = FEntries[i];
            if (entry.pixels > 0 && entry.colour == colour)
                return i;
            if (entry.pixels == 0) {
                if (2 * (FUsed + 1) > FEntries.size()) {
                    grow();
                    return slot(colour);
                }
                ++FUsed;
                entry.colour = colour;
                return i;
            }
        }
    }

    // The colours in use, the most common first (equally common ones by their value).
    std::vector<Entry*> byUse() {
        std::vector<Entry*> used;
        used.reserve(FUsed);
        for (Entry& entry : FEntries) {
            if (entry.pixels > 0)
                used.push_back(&entry);
        }
        std::sort(used.begin(), used.end(), [](const Entry* a, const Entry* b) {
            return a->pixels != b->pixels ? a->pixels > b->pixels : a->colour < b->colour;
        });
        return used;
    }

private:
    static size_t hash(QRgb colour) { return (colour * 2654435761u) >> 8; }

    void grow() {
        std::vector<Entry> old(FEntries.size() * 2);
        old.swap(FEntries);
        FUsed = 0;
        for (const Entry& entry : old) {
            if (entry.pixels > 0)
                FEntries[slot(entry.colour)] = entry;
        }
    }

    // Room for two thousand colours: drawings with smoothed edges and text have about a thousand.
    std::vector<Entry> FEntries = std::vector<Entry>(4096);
    size_t FUsed = 0;
};

// The palette, in the order of the sums of their channels, for finding the one nearest to another
// colour: a colour whose sum lies far off can be no nearer than the nearest found so far, as the
// square of the difference of sums is at most three times the squared distance.
class Palette {
public:
    void clear() { FBySum.clear(); }
    void add(QRgb colour, uchar index) {
        FBySum.push_back({qRed(colour) + qGreen(colour) + qBlue(colour), colour, index});
    }
    void sort() {
        std::sort(FBySum.begin(), FBySum.end(), [](const Colour& a, const Colour& b) {
            return a.sum != b.sum ? a.sum < b.sum : a.index < b.index;
        });
    }

    // The index of the nearest colour; of equally near ones the first.
    uchar nearest(QRgb colour) const {
        const int sum = qRed(colour) + qGreen(colour) + qBlue(colour);
        int best = 3 * 255 * 255 + 1;
        uchar found = 0;
        auto consider = [&](const Colour& candidate) {
            const int red = qRed(candidate.colour) - qRed(colour);
            const int green = qGreen(candidate.colour) - qGreen(colour);
            const int blue = qBlue(candidate.colour) - qBlue(colour);
            const int distance = red * red + green * green + blue * blue;
            if (distance < best || (distance == best && candidate.index < found))
                best = distance, found = candidate.index;
        };
        auto outOfReach = [&](const Colour& candidate) {
            const int apart = candidate.sum - sum;
            return apart * apart > 3 * best;
        };
        const auto start = std::lower_bound(
            FBySum.begin(), FBySum.end(), sum,
            [](const Colour& candidate, int value) { return candidate.sum < value; });
        for (auto up = start; up != FBySum.end() && !outOfReach(*up); ++up)
            consider(*up);
        for (auto down = start; down != FBySum.begin() && !outOfReach(*(down - 1)); --down)
            consider(*(down - 1));
        return found;
    }

private:
    struct Colour {
        int sum;
        QRgb colour;
        uchar index;
    };
    std::vector<Colour> FBySum;
};

// A run of like pixels within a row: its colour (alpha left out), the colour's place in the table
// and its length. Drawings are mostly long runs, so whatever is done per run is done rarely.
struct Run {
    QRgb colour;
    quint32 slot;
    int length;
};

// The length of the run of pixels like the first, looked at four at a time.
int runLength(const QRgb* pixels, int count) {
    const QRgb colour = pixels[0];
    int end = 1;
    while (end + 4 <= count && ((pixels[end] ^ colour) | (pixels[end + 1] ^ colour) |
                                (pixels[end + 2] ^ colour) | (pixels[end + 3] ^ colour)) == 0)
        end += 4;
    while (end < count && pixels[end] == colour)
        ++end;
    return end;
}

void appendBigEndian(QByteArray& out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
    appendBigEndian(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    appendBigEndian(out, quint32(crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start),
                                       uInt(out.size() - start))));
}

// The rows of a picture, each after its filter byte (none), from its runs: its pixels' palette
// indices, one or several to a byte, the leftmost in the highest bits; a row's last byte is padded
// with zero bits.
void fillPackedRows(char* out, int width, int rowBytes, int bits, const std::vector<Run>& runs,
                    ColourTable& colours) {
    const int perByte = 8 / bits;
    int x = width;
    uchar* row = nullptr;
    for (const Run& run : runs) {
        if (x == width) {
            *out++ = 0;
            row = reinterpret_cast<uchar*>(out);
            std::memset(row, 0, size_t(rowBytes));
            out += rowBytes;
            x = 0;
        }
        const uchar index = colours.inSlot(run.slot).index;
        const int end = x + run.length;
        // Whole bytes of the run at once: the index repeated across the byte.
        uchar repeated = 0;
        for (int i = 0; i < perByte; ++i)
            repeated = uchar(repeated << bits | index);
        for (; x < end && x % perByte != 0; ++x)
            row[x / perByte] |= uchar(index << (8 - bits * (x % perByte + 1)));
        const int wholeEnd = end - end % perByte;
        if (x < wholeEnd) {
            std::memset(row + x / perByte, repeated, size_t((wholeEnd - x) / perByte));
            x = wholeEnd;
        }
        for (; x < end; ++x)
            row[x / perByte] |= uchar(index << (8 - bits * (x % perByte + 1)));
    }
}

} // namespace

// What turns a picture into a PNG, kept from one picture to the next: the deflate stream, whose
// memory is set up once and reset between pictures, and the buffers of the colours and rows.
struct TDrawnPictures::Encoder {
    z_stream stream{};
    ColourTable colours;
    std::vector<Run> runs;
    Palette palette;
    QByteArray rows, compressed;

    Encoder() {
        // Runs of one byte only: a drawing is long runs of few colours, which this finds in a
        // fraction of the time that searching for repeated strings takes.
        if (deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
            throw Exception(QStringLiteral("Не удалось подготовить сжатие рисунков"));
    }
    ~Encoder() { deflateEnd(&stream); }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    const QByteArray& compress() {
        deflateReset(&stream);
        compressed.resize(qsizetype(deflateBound(&stream, uLong(rows.size()))));
        stream.next_in = reinterpret_cast<Bytef*>(rows.data());
        stream.avail_in = uInt(rows.size());
        stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
        stream.avail_out = uInt(compressed.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
            throw Exception(QStringLiteral("Не удалось сжать рисунок"));
        compressed.resize(qsizetype(stream.total_out));
        return compressed;
    }
};

TDrawnPictures::TDrawnPictures() : FEncoder(std::make_unique<Encoder>()) {}

TDrawnPictures::~TDrawnPictures() = default;

QByteArray TDrawnPictures::paintPng(const TSheetDrawing& drawing) {
    const QSize picture = drawing.picturePixels();
    if (FCanvas.size() != picture)
        FCanvas = QImage(picture, QImage::Format_RGB32);
    FCanvas.fill(Qt::white);
    {
        QPainter painter(&FCanvas);
        // Text in the few colours of the drawing's lines: a handful of colours pack and compress
        // far better than the shades of smoothed glyph edges, and print as sharp.
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        QFont aliased = painter.font();
        aliased.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(aliased);
        const QSize own = drawing.pixels();
        if (own != picture)
            painter.scale(double(picture.width()) / own.width(),
                          double(picture.height()) / own.height());
        drawing.paint(painter);
    }
    return fewColourPng(FCanvas);
}

TDrawnPictureFiles::TDrawnPictureFiles() {
    FPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TDrawnPictureFiles::~TDrawnPictureFiles() {
    FPool.waitForDone();
}

TDrawnPictureFiles::Look TDrawnPictureFiles::look(std::shared_ptr<const TSheetDrawing> drawing) {
    const QByteArray digest =
        QCryptographicHash::hash(drawing->key().toUtf8(), QCryptographicHash::Sha256);
    const auto known = FLooks.constFind(digest);
    if (known != FLooks.constEnd())
        return {*known, {}};
    auto task = std::make_shared<std::packaged_task<TDrawnPng()>>([drawing] {
        // Each thread keeps its canvas and compressor from one picture to the next.
        thread_local TDrawnPictures painter;
        TDrawnPng png{painter.paintPng(*drawing), 0};
        png.crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(png.bytes.constData()),
                                uInt(png.bytes.size())));
        return png;
    });
    Look look{int(FLooks.size()) + 1, task->get_future()};
    FLooks.insert(digest, look.number);
    FPool.start([task] { (*task)(); });
    return look;
}

QByteArray TDrawnPictures::fewColourPng(const QImage& picture) {
    const QImage image = picture.format() == QImage::Format_RGB32
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width(), height = image.height();
    if (width <= 0 || height <= 0)
        throw Exception(QStringLiteral("Пустой рисунок"));

    ColourTable& colours = FEncoder->colours;
    std::vector<Run>& runs = FEncoder->runs;
    colours.clear();
    runs.clear();
    const size_t capacity = colours.capacity();
    for (int y = 0; y < height; ++y) {
        const QRgb* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width;) {
            const int length = runLength(pixels + x, width - x);
            const QRgb colour = pixels[x] & RGB_MASK;
            const size_t slot = colours.slot(colour);
            colours.inSlot(slot).pixels += quint32(length);
            runs.push_back({colour, quint32(slot), length});
            x += length;
        }
    }
    if (colours.capacity() != capacity) { // the table grew: the runs' colours moved
        for (Run& run : runs)
            run.slot = quint32(colours.slot(run.colour));
    }

    const std::vector<ColourTable::Entry*> used = colours.byUse();
    const size_t kept = std::min<size_t>(PaletteSize, used.size());
    Palette& palette = FEncoder->palette;
    palette.clear();
    QByteArray paletteChunk;
    for (size_t i = 0; i < kept; ++i) {
        used[i]->index = uchar(i);
        palette.add(used[i]->colour, uchar(i));
        paletteChunk.append(char(qRed(used[i]->colour)));
        paletteChunk.append(char(qGreen(used[i]->colour)));
        paletteChunk.append(char(qBlue(used[i]->colour)));
    }
    palette.sort();
    for (size_t i = kept; i < used.size(); ++i)
        used[i]->index = palette.nearest(used[i]->colour);

    // Each row is its filter byte (none) and the pixels' palette indices, as many to a byte as
    // the palette's size allows; a row's runs fill it.
    const int bits = kept <= 2 ? 1 : kept <= 4 ? 2 : kept <= 16 ? 4 : 8;
    const int rowBytes = (width * bits + 7) / 8;
    QByteArray& rows = FEncoder->rows;
    rows.resize(qsizetype(rowBytes + 1) * height);
    fillPackedRows(rows.data(), width, rowBytes, bits, runs, colours);

    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(bits));
    header.append("\x03\x00\x00\x00", 4); // a palette, the usual methods
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "PLTE", paletteChunk);
    appendChunk(png, "IDAT", FEncoder->compress());
    appendChunk(png, "IEND", QByteArray());
    return png;
}

} // namespace korvane
