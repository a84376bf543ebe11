#include "DrawnPictures.h"

#include "Exception.h"
#include "RunDeflate.h"
#include "Worksheet.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
        forgetRecent();
    }

    // How many slots the table has; it grows as colours come.
    size_t capacity() const { return FEntries.size(); }
    Entry& inSlot(size_t slot) { return FEntries[slot]; }
    // Where the colour's entry is, made if there is none; places change when the table grows.
    // The runs of a row mostly take turns between two colours (a band and its edge, paper and
    // ink), so the last two found are at hand.
    size_t slot(QRgb colour) {
        if (FRecent[0].known && FRecent[0].colour == colour)
            return FRecent[0].slot;
        if (FRecent[1].known && FRecent[1].colour == colour) {
            std::swap(FRecent[0], FRecent[1]);
            return FRecent[0].slot;
        }
        const size_t found = lookUp(colour);
        FRecent[1] = FRecent[0];
        FRecent[0] = {colour, found, true};
        return found;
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

    size_t lookUp(QRgb colour) {
        const size_t mask = FEntries.size() - 1;
        for (size_t i = hash(colour) & mask;; i = (i + 1) & mask) {
            Entry& entry = FEntries[i];
            if (entry.pixels > 0 && entry.colour == colour)
                return i;
            if (entry.pixels == 0) {
                if (2 * (FUsed + 1) > FEntries.size()) {
                    grow();
                    return lookUp(colour);
                }
                ++FUsed;
                entry.colour = colour;
                return i;
            }
        }
    }

    void forgetRecent() { FRecent[0].known = FRecent[1].known = false; }

    void grow() {
        forgetRecent();
        std::vector<Entry> old(FEntries.size() * 2);
        old.swap(FEntries);
        FUsed = 0;
        for (const Entry& entry : old) {
            if (entry.pixels > 0)
                FEntries[lookUp(entry.colour)] = entry;
        }
    }

    // Room for two thousand colours: drawings with smoothed edges and text have about a thousand.
    std::vector<Entry> FEntries = std::vector<Entry>(4096);
    size_t FUsed = 0;
    struct Recent {
        QRgb colour = 0;
        size_t slot = 0;
        bool known = false;
    };
    Recent FRecent[2];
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

// The length of the run of pixels like the first, looked at sixteen at a time where the
// processor compares four at once.
int runLength(const QRgb* pixels, int count) {
    const QRgb colour = pixels[0];
    int end = 1;
#ifdef __SSE2__
    const __m128i four = _mm_set1_epi32(int(colour));
    const auto alike = [&](int at) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at)),
                               four);
    };
    for (; end + 16 <= count; end += 16) {
        const __m128i all = _mm_and_si128(_mm_and_si128(alike(end), alike(end + 4)),
                                          _mm_and_si128(alike(end + 8), alike(end + 12)));
        if (_mm_movemask_epi8(all) != 0xffff)
            break;
    }
#endif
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

// A row of a picture from its runs: its pixels' palette indices, one or several to a byte, the
// leftmost in the highest bits; the last byte is padded with zero bits.
void fillRow(uchar* row, int rowBytes, int bits, const Run* run, const Run* end,
             ColourTable& colours) {
    const int perByte = 8 / bits;
    std::memset(row, 0, size_t(rowBytes));
    for (int x = 0; run != end; ++run) {
        const uchar index = colours.inSlot(run->slot).index;
        const int runEnd = x + run->length;
        // Whole bytes of the run at once: the index repeated across the byte.
        uchar repeated = 0;
        for (int i = 0; i < perByte; ++i)
            repeated = uchar(repeated << bits | index);
        for (; x < runEnd && x % perByte != 0; ++x)
            row[x / perByte] |= uchar(index << (8 - bits * (x % perByte + 1)));
        const int wholeEnd = runEnd - runEnd % perByte;
        if (x < wholeEnd) {
            std::memset(row + x / perByte, repeated, size_t((wholeEnd - x) / perByte));
            x = wholeEnd;
        }
        for (; x < runEnd; ++x)
            row[x / perByte] |= uchar(index << (8 - bits * (x % perByte + 1)));
    }
}

// How many bytes of the row differ from the byte before them: the runs the row is, less one.
int changesWithin(const uchar* row, int size) {
    constexpr uint64_t Low7 = 0x7f7f7f7f7f7f7f7full, High = 0x8080808080808080ull;
    int changes = 0, at = 1;
    for (; at + 8 <= size; at += 8) {
        uint64_t here, before;
        std::memcpy(&here, row + at, 8);
        std::memcpy(&before, row + at - 1, 8);
        const uint64_t differs = here ^ before;
        // A flag in the top bit of each byte that differs, the flags summed by a multiplication.
        const uint64_t flags = ((((differs & Low7) + Low7) | differs) & High) >> 7;
        changes += int(flags * 0x0101010101010101ull >> 56);
    }
    for (; at < size; ++at)
        changes += row[at] != row[at - 1];
    return changes;
}

// The row less the one above it, byte by byte (the PNG filter "up"), eight bytes at a time.
void subtractRow(const uchar* row, const uchar* above, uchar* out, int size) {
    constexpr uint64_t High = 0x8080808080808080ull;
    int at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t a, b;
        std::memcpy(&a, row + at, 8);
        std::memcpy(&b, above + at, 8);
        const uint64_t difference = ((a | High) - (b & ~High)) ^ ((a ^ ~b) & High);
        std::memcpy(out + at, &difference, 8);
    }
    for (; at < size; ++at)
        out[at] = uchar(row[at] - above[at]);
}

// The rows of a picture, each its filter byte and its packed pixels, from the runs of each row
// (firstRun[y] to firstRun[y + 1]; none where the row is the one above again). A row is filtered
// as the one above it ("up") where that leaves fewer runs of like bytes: the part it shares with
// the row above becomes one run of zeros, a row crossed by the same lines as the one above costs
// few symbols to store, and a row like the one above is all zeros.
void packRows(char* out, int rowBytes, int bits, const std::vector<Run>& runs,
              const std::vector<int>& firstRun, ColourTable& colours, std::vector<uchar>& above,
              std::vector<uchar>& difference) {
    const int height = int(firstRun.size()) - 1;
    above.resize(size_t(rowBytes));
    difference.resize(size_t(rowBytes));
    bool aboveIsOneRun = false;
    for (int y = 0; y < height; ++y) {
        char* filter = out + qsizetype(y) * (rowBytes + 1);
        uchar* row = reinterpret_cast<uchar*>(filter + 1);
        if (firstRun[size_t(y)] == firstRun[size_t(y) + 1]) {
            // Filtered, its bytes would be zeros, a run no shorter than a row of one colour.
            *filter = aboveIsOneRun ? 0 : 2;
            if (aboveIsOneRun)
                std::memcpy(row, above.data(), size_t(rowBytes));
            else
                std::memset(row, 0, size_t(rowBytes));
            continue;
        }
        fillRow(row, rowBytes, bits, runs.data() + firstRun[size_t(y)],
                runs.data() + firstRun[size_t(y) + 1], colours);
        *filter = 0;
        const int changes = changesWithin(row, rowBytes);
        aboveIsOneRun = changes == 0;
        if (y == 0) {
            std::memcpy(above.data(), row, size_t(rowBytes));
            continue;
        }
        subtractRow(row, above.data(), difference.data(), rowBytes);
        std::memcpy(above.data(), row, size_t(rowBytes));
        if (changesWithin(difference.data(), rowBytes) < changes) {
            *filter = 2;
            std::memcpy(row, difference.data(), size_t(rowBytes));
        }
    }
}

} // namespace

// What turns a picture into a PNG, kept from one picture to the next: the buffers of the colours,
// the rows and the compressed stream.
struct TDrawnPictures::Encoder {
    ColourTable colours;
    std::vector<Run> runs;
    std::vector<int> firstRun; // of each row, and the end of the last
    Palette palette;
    QByteArray rows, compressed;
    std::vector<uchar> above, difference;
    TRunDeflater deflater;

    const QByteArray& compress() {
        compressed.resize(0); // keeps its room for the next picture
        deflater.deflate(reinterpret_cast<const uchar*>(rows.constData()), size_t(rows.size()),
                         compressed);
        return compressed;
    }
};

TDrawnPictures::TDrawnPictures() : FEncoder(std::make_unique<Encoder>()) {}

TDrawnPictures::~TDrawnPictures() = default;

void PaintDrawingPicture(const TSheetDrawing& drawing, QImage& canvas) {
    const QSize picture = drawing.picturePixels();
    if (canvas.size() != picture || canvas.format() != QImage::Format_RGB32)
        canvas = QImage(picture, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Text in the few colours of the drawing's lines: a handful of colours pack and compress far
    // better than the shades of smoothed glyph edges, and print as sharp.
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

QByteArray TDrawnPictures::paintPng(const TSheetDrawing& drawing) {
    PaintDrawingPicture(drawing, FCanvas);
    return fewColourPng(FCanvas);
}

TDrawnPictureFiles::TDrawnPictureFiles(int painters) {
    FPool.setMaxThreadCount(painters > 0 ? painters : std::max(1, QThread::idealThreadCount()));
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
    std::vector<int>& firstRun = FEncoder->firstRun;
    firstRun.assign(size_t(height) + 1, 0);
    const size_t capacity = colours.capacity();
    const qsizetype rowSize = qsizetype(width) * qsizetype(sizeof(QRgb));
    size_t lastRowRuns = 0; // where the runs of the last row that had its own begin
    for (int y = 0; y < height; ++y) {
        firstRun[size_t(y)] = int(runs.size());
        const QRgb* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // A row like the one above it (a drawing has many) takes its runs again: its pixels are
        // counted once more and nothing else is kept of it.
        if (y > 0 && std::memcmp(pixels, image.constScanLine(y - 1), size_t(rowSize)) == 0) {
            for (size_t i = lastRowRuns; i < runs.size(); ++i)
                colours.inSlot(runs[i].slot).pixels += quint32(runs[i].length);
            firstRun[size_t(y) + 1] = int(runs.size());
            continue;
        }
        lastRowRuns = runs.size();
        for (int x = 0; x < width;) {
            const int length = runLength(pixels + x, width - x);
            const QRgb colour = pixels[x] & RGB_MASK;
            const size_t slot = colours.slot(colour);
            colours.inSlot(slot).pixels += quint32(length);
            runs.push_back({colour, quint32(slot), length});
            x += length;
        }
        firstRun[size_t(y) + 1] = int(runs.size());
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

    // Each row is its filter byte and the pixels' palette indices, as many to a byte as the
    // palette's size allows; a row's runs fill it, then it is filtered.
    const int bits = kept <= 2 ? 1 : kept <= 4 ? 2 : kept <= 16 ? 4 : 8;
    const int rowBytes = (width * bits + 7) / 8;
    QByteArray& rows = FEncoder->rows;
    rows.resize(qsizetype(rowBytes + 1) * height);
    packRows(rows.data(), rowBytes, bits, runs, firstRun, colours, FEncoder->above,
             FEncoder->difference);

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
