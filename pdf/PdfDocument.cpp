#include "PdfDocument.h"

#include <QDateTime>
#include <QFileDevice>
#include <QGlyphRun>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>
#include <zlib.h>

namespace korvane {

namespace {

constexpr double PointsPerInch = 72;
// Pages, pictures and fonts are deflated at zlib's fastest level: page contents are mostly
// numbers and operators and shrink well at it already, and deflating at the default level cost
// more than painting the pages.
constexpr int DeflateLevel = 1;
// zlib clears its table of where strings were seen at every stream, a page's contents being one;
// a smaller table than its default (8) costs less to clear and finds as much in a page of a few
// thousand bytes.
constexpr int DeflateMemoryLevel = 6;
// Texts laid out per font before the font's texts are let go: the sheets' texts come again and
// again, and laying one out costs more than showing it.
constexpr qsizetype RememberedTexts = 4096;
// How far, in thousandths of its size, a glyph may stand from where the layout put it: a few
// hundredths of a point, not seen, where each glyph moved by itself took most of a page's bytes.
constexpr double GlyphDrift = 3;

using Bytes = std::string;

void appendInt(Bytes& out, long long value) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// A number as the document writes it: fixed point, to a thousandth at most, no exponent.
void appendNumber(Bytes& out, double value) {
    if (!std::isfinite(value))
        value = 0;
    long long thousandths = std::llround(std::clamp(value, -1e12, 1e12) * 1000);
    if (thousandths < 0) {
        out += '-';
        thousandths = -thousandths;
    }
    appendInt(out, thousandths / 1000);
    int fraction = int(thousandths % 1000);
    if (fraction == 0)
        return;
    out += '.';
    for (int digit = 100; fraction > 0; digit /= 10) {
        out += char('0' + fraction / digit);
        fraction %= digit;
    }
}

void appendHex(Bytes& out, unsigned value, int digits) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += Digits[(value >> shift) & 0xF];
}

// A text of the document's information: ASCII as it is, anything else as UTF-16 with its mark.
void appendText(Bytes& out, const QString& text) {
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii) {
        out += '(';
        for (const QChar c : text) {
            if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('\\'))
                out += '\\';
            out += char(c.unicode());
        }
        out += ')';
        return;
    }
    out += "<FEFF";
    for (const QChar c : text)
        appendHex(out, c.unicode(), 4);
    out += '>';
}

// The contents of a page: numbers and operators appended as they are painted.
class TContent {
public:
    TContent& num(double value) {
        appendNumber(FBytes, value);
        FBytes += ' ';
        return *this;
    }
    TContent& point(const QPointF& p) { return num(p.x()).num(p.y()); }
    TContent& op(std::string_view op) {
        FBytes += op;
        FBytes += '\n';
        return *this;
    }
    TContent& raw(std::string_view bytes) {
        FBytes += bytes;
        return *this;
    }
    Bytes& bytes() { return FBytes; }

private:
    Bytes FBytes;
};

// zlib's deflate, its state kept from one stream to the next.
class TDeflater {
public:
    TDeflater() {
        if (deflateInit2(&FStream, DeflateLevel, Z_DEFLATED, MAX_WBITS, DeflateMemoryLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~TDeflater() { deflateEnd(&FStream); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    const Bytes& deflate(const char* data, size_t size) {
        deflateReset(&FStream);
        FOut.resize(deflateBound(&FStream, uLong(size)));
        FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        FStream.avail_in = uInt(size);
        FStream.next_out = reinterpret_cast<Bytef*>(FOut.data());
        FStream.avail_out = uInt(FOut.size());
        // With room for deflateBound's bytes one call compresses the whole input.
        ::deflate(&FStream, Z_FINISH);
        FOut.resize(FStream.total_out);
        return FOut;
    }

private:
    z_stream FStream{};
    Bytes FOut;
};

quint16 u16(const QByteArray& table, qsizetype at) {
    if (at < 0 || at + 2 > table.size())
        return 0;
    return quint16(quint8(table[at]) << 8 | quint8(table[at + 1]));
}

quint32 u32(const QByteArray& table, qsizetype at) {
    return quint32(u16(table, at)) << 16 | u16(table, at + 2);
}

qint16 s16(const QByteArray& table, qsizetype at) {
    return qint16(u16(table, at));
}

void put16(QByteArray& out, quint16 value) {
    out += char(value >> 8);
    out += char(value & 0xFF);
}

void put32(QByteArray& out, quint32 value) {
    put16(out, quint16(value >> 16));
    put16(out, quint16(value & 0xFFFF));
}

quint32 tableChecksum(const QByteArray& table) {
    quint32 sum = 0;
    for (qsizetype at = 0; at < table.size(); at += 4) {
        quint32 word = 0;
        for (int i = 0; i < 4; ++i)
            word = word << 8 | (at + i < table.size() ? quint8(table[at + i]) : 0);
        sum += word;
    }
    return sum;
}

// A TrueType font as the document embeds it: its tables, the glyphs shown, what text each glyph
// stands for, and its name in the document.
class TEmbeddedFont {
public:
    // The font of a glyph run, or none with the error: a message for a font that cannot be
    // embedded.
    static std::unique_ptr<TEmbeddedFont> from(const QRawFont& raw, QString& error) {
        auto font = std::unique_ptr<TEmbeddedFont>(new TEmbeddedFont);
        for (const char* tag : {"cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca",
                                "maxp", "OS/2", "prep"}) {
            const QByteArray table = raw.fontTable(tag);
            if (!table.isEmpty())
                font->FTables.emplace(tag, table);
        }
        const QString name =
            raw.familyName() +
            (raw.styleName().isEmpty() ? QString() : QLatin1Char(' ') + raw.styleName());
        if (!font->readMetrics()) {
            error = QStringLiteral("Шрифт «%1» нельзя встроить в документ PDF: в нём нет контуров "
                                   "TrueType. Выберите для листа другой шрифт.")
                        .arg(name);
            return nullptr;
        }
        for (const QChar c : name) {
            if (c.unicode() < 0x80 && c.isLetterOrNumber())
                font->FName += char(c.unicode());
            else if (c == QLatin1Char(' ') && !font->FName.empty() && font->FName.back() != '-')
                font->FName += '-';
        }
        font->FUsed.assign(size_t(font->FGlyphs), false);
        font->FUsed[0] = true;
        return font;
    }

    int glyphs() const { return FGlyphs; }
    // A glyph's advance in thousandths of the font's size.
    double width(quint32 glyph) const {
        const quint32 metric = std::min<quint32>(glyph, FHMetrics - 1);
        return u16(table("hmtx"), qsizetype(metric) * 4) * 1000.0 / FUnitsPerEm;
    }
    void use(quint32 glyph) { FUsed[glyph] = true; }
    bool knowsText(quint32 glyph) const { return FTexts.contains(glyph); }
    // A glyph met standing for several texts stands for the first of them in their order, so
    // that which page's text was learnt first makes no difference.
    void setText(quint32 glyph, const QString& text) {
        const auto known = FTexts.find(glyph);
        if (known == FTexts.end())
            FTexts.insert(glyph, text);
        else if (std::make_pair(text.size(), text) < std::make_pair(known->size(), *known))
            *known = text;
    }

    // The font's objects: the font, its glyphs' font, its descriptor, its file and its texts.
    // index: the font's place among the document's, which a subset's name tells.
    template <class Writer> void write(Writer& writer, int fontObject, int index) {
        // A subset's name begins with a tag of six capitals of its own.
        Bytes name;
        for (int i = 0, rest = index; i < 6; ++i, rest /= 26)
            name += char('A' + rest % 26);
        name += '+' + FName;
        const int cidFont = writer.allocate(), descriptor = writer.allocate(),
                  file = writer.allocate(), texts = writer.allocate();
        Bytes d;
        d += "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
             " /Encoding /Identity-H /DescendantFonts [";
        appendInt(d, cidFont);
        d += " 0 R] /ToUnicode ";
        appendInt(d, texts);
        d += " 0 R >>";
        writer.writeObject(fontObject, d);

        d = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
            " /FontDescriptor ";
        appendInt(d, descriptor);
        d += " 0 R /CIDToGIDMap /Identity /DW 0 /W [";
        appendWidths(d);
        d += "] >>";
        writer.writeObject(cidFont, d);

        const QByteArray& head = table("head");
        const auto units = [&](double value) { return value * 1000 / FUnitsPerEm; };
        d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [";
        for (int at = 36; at <= 42; at += 2) {
            appendNumber(d, units(s16(head, at)));
            d += ' ';
        }
        d += "] /ItalicAngle 0 /Ascent ";
        appendNumber(d, units(s16(table("hhea"), 4)));
        d += " /Descent ";
        appendNumber(d, units(s16(table("hhea"), 6)));
        d += " /CapHeight ";
        appendNumber(d, units(s16(table("hhea"), 4)));
        d += " /StemV 80 /FontFile2 ";
        appendInt(d, file);
        d += " 0 R >>";
        writer.writeObject(descriptor, d);

        const QByteArray subset = this->subset();
        Bytes length1 = " /Length1 ";
        appendInt(length1, subset.size());
        writer.writeStream(file, length1, subset.constData(), size_t(subset.size()));
        const Bytes cmap = toUnicode();
        writer.writeStream(texts, Bytes(), cmap.data(), cmap.size());
    }

private:
    TEmbeddedFont() = default;

    const QByteArray& table(const char* tag) const {
        static const QByteArray none;
        const auto found = FTables.find(tag);
        return found == FTables.end() ? none : found->second;
    }

    bool readMetrics() {
        const QByteArray& head = table("head");
        if (table("glyf").isEmpty() || table("loca").isEmpty() || head.size() < 54 ||
            table("hhea").size() < 36 || table("maxp").size() < 6 || table("hmtx").isEmpty())
            return false;
        FUnitsPerEm = u16(head, 18);
        FLongLoca = s16(head, 50) != 0;
        FGlyphs = u16(table("maxp"), 4);
        FHMetrics = u16(table("hhea"), 34);
        const qsizetype locaEntries = table("loca").size() / (FLongLoca ? 4 : 2);
        FGlyphs = int(std::min<qsizetype>(FGlyphs, locaEntries - 1));
        return FUnitsPerEm > 0 && FGlyphs > 0 && FHMetrics > 0 &&
               table("hmtx").size() >= qsizetype(FHMetrics) * 4;
    }

    // Where a glyph's outline lies in the glyf table: its offset and length (0 for none).
    std::pair<qsizetype, qsizetype> outline(quint32 glyph) const {
        const QByteArray& loca = table("loca");
        const qsizetype begin =
            FLongLoca ? u32(loca, glyph * 4) : qsizetype(u16(loca, glyph * 2)) * 2;
        const qsizetype end =
            FLongLoca ? u32(loca, glyph * 4 + 4) : qsizetype(u16(loca, glyph * 2 + 2)) * 2;
        if (end <= begin || end > table("glyf").size())
            return {0, 0};
        return {begin, end - begin};
    }

    // The glyphs a composite glyph is made of, marked as used too.
    void useComponents(std::vector<bool>& used) const {
        const QByteArray& glyf = table("glyf");
        std::vector<quint32> pending;
        for (quint32 g = 0; g < quint32(FGlyphs); ++g)
            if (used[g])
                pending.push_back(g);
        while (!pending.empty()) {
            const auto [at, length] = outline(pending.back());
            pending.pop_back();
            if (length < 10 || s16(glyf, at) >= 0)
                continue;
            qsizetype p = at + 10;
            const qsizetype end = at + length;
            for (quint16 flags = 0x20; (flags & 0x20) && p + 4 <= end;) {
                flags = u16(glyf, p);
                const quint16 component = u16(glyf, p + 2);
                p += 4 + ((flags & 0x1) ? 4 : 2);
                p += (flags & 0x8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
                if (component < FGlyphs && !used[component]) {
                    used[component] = true;
                    pending.push_back(component);
                }
            }
        }
    }

    // The font file with the outlines of the glyphs shown only; the glyphs keep their numbers.
    QByteArray subset() const {
        std::vector<bool> used = FUsed;
        useComponents(used);
        const QByteArray& glyf = table("glyf");
        QByteArray outlines, loca;
        for (quint32 g = 0; g < quint32(FGlyphs); ++g) {
            put32(loca, quint32(outlines.size()));
            if (!used[g])
                continue;
            const auto [at, length] = outline(g);
            outlines += glyf.mid(at, length);
            while (outlines.size() % 4)
                outlines += '\0';
        }
        put32(loca, quint32(outlines.size()));
        QByteArray head = table("head");
        head[50] = 0;
        head[51] = 1; // long offsets
        for (int i = 8; i < 12; ++i)
            head[i] = 0;
        std::map<Bytes, QByteArray> tables(FTables.begin(), FTables.end());
        tables["glyf"] = outlines;
        tables["loca"] = loca;
        tables["head"] = head;
        tables["maxp"] = table("maxp");
        // glyph count as read; the tables keep theirs

        const quint16 count = quint16(tables.size());
        quint16 power = 1, log = 0;
        while (power * 2 <= count) {
            power *= 2;
            ++log;
        }
        QByteArray file;
        put32(file, 0x00010000);
        put16(file, count);
        put16(file, power * 16);
        put16(file, log);
        put16(file, count * 16 - power * 16);
        quint32 offset = 12 + 16 * count;
        qsizetype headAt = 0;
        for (const auto& [tag, data] : tables) {
            file += QByteArray(tag.data(), 4);
            put32(file, tableChecksum(data));
            put32(file, offset);
            put32(file, quint32(data.size()));
            if (tag == "head")
                headAt = offset;
            offset += (quint32(data.size()) + 3) & ~3u;
        }
        for (const auto& [tag, data] : tables) {
            file += data;
            while (file.size() % 4)
                file += '\0';
        }
        const quint32 adjustment = 0xB1B0AFBA - tableChecksum(file);
        for (int i = 0; i < 4; ++i)
            file[headAt + 8 + i] = char(adjustment >> (24 - 8 * i));
        return file;
    }

    // The widths of the glyphs shown, runs of neighbours together.
    void appendWidths(Bytes& d) const {
        for (quint32 g = 0; g < quint32(FGlyphs);) {
            if (!FUsed[g]) {
                ++g;
                continue;
            }
            appendInt(d, g);
            d += " [";
            for (; g < quint32(FGlyphs) && FUsed[g]; ++g) {
                appendNumber(d, width(g));
                d += ' ';
            }
            d += "] ";
        }
    }

    // The text of each glyph shown, for reading, searching and copying the document's text.
    Bytes toUnicode() const {
        Bytes c = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                  "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                  "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        std::vector<std::pair<quint32, QString>> texts;
        for (auto t = FTexts.constBegin(); t != FTexts.constEnd(); ++t) {
            if (!t.value().isEmpty())
                texts.emplace_back(t.key(), t.value());
        }
        std::sort(texts.begin(), texts.end());
        for (size_t first = 0; first < texts.size(); first += 100) {
            const size_t last = std::min(texts.size(), first + 100);
            appendInt(c, qint64(last - first));
            c += " beginbfchar\n";
            for (size_t i = first; i < last; ++i) {
                c += '<';
                appendHex(c, texts[i].first, 4);
                c += "> <";
                for (const QChar ch : texts[i].second)
                    appendHex(c, ch.unicode(), 4);
                c += ">\n";
            }
            c += "endbfchar\n";
        }
        c += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        return c;
    }

    std::map<Bytes, QByteArray> FTables;
    Bytes FName; // of the whole font, as a name of the document
    int FUnitsPerEm = 1000, FGlyphs = 0, FHMetrics = 0;
    bool FLongLoca = false;
    std::vector<bool> FUsed;
    QHash<quint32, QString> FTexts;
};

// Whether a path in page coordinates is an upright rectangle; which.
bool isUprightRectangle(const QPainterPath& path, QRectF& rect) {
    const int count = path.elementCount();
    if (count < 4 || count > 5)
        return false;
    rect = path.boundingRect();
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    QPointF previous;
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type != (i == 0 ? QPainterPath::MoveToElement : QPainterPath::LineToElement))
            return false;
        if (!(near(e.x, rect.left()) || near(e.x, rect.right())) ||
            !(near(e.y, rect.top()) || near(e.y, rect.bottom())))
            return false;
        if (i > 0 && !near(e.x, previous.x()) && !near(e.y, previous.y()))
            return false;
        previous = QPointF(e.x, e.y);
    }
    return true;
}

// Where the runs of one script begin in a text, as Qt's text layout takes a line apart into
// the items it draws one by one: a character of no script of its own (spaces, digits,
// punctuation) or a combining mark goes with the run it is in, and a text's first run takes the
// script of its first character that has one.
std::vector<qsizetype> scriptRunStarts(const QString& text) {
    std::vector<qsizetype> starts{0};
    QChar::Script script = QChar::Script_Common;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype at = i;
        char32_t ucs4 = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ucs4 = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const QChar::Script next = QChar::script(ucs4);
        if (next == script || next <= QChar::Script_Common)
            continue;
        if (script <= QChar::Script_Common) {
            script = next;
            continue;
        }
        const QChar::Category category = QChar::category(ucs4);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        starts.push_back(at);
        script = next;
    }
    return starts;
}

} // namespace

// What the pages of a document share, whichever thread paints them: its fonts, with the glyphs
// shown and their texts, and its images, each prepared once and kept until the document writes
// it. Everything here is taken under its lock.
class TPdfDocument::TShared {
public:
    // An image as its stream goes into the document: its pixels deflated, and their opacity
    // deflated where some are not opaque.
    struct TImage {
        int width = 0, height = 0;
        bool gray = false;
        Bytes pixels, opacity;
    };
    using ImageKey = std::tuple<qint64, int, int, int, int>; // the image's key and its part

    // The font of a glyph run's font and its number, embedded once; none, with the error, where
    // it cannot be. key: the font's family, style and header, which tell it from others.
    TEmbeddedFont* font(const QRawFont& raw, const QByteArray& key, int& number, QString& error) {
        const std::lock_guard lock(FMutex);
        auto found = FFontIndex.constFind(key);
        if (found == FFontIndex.constEnd()) {
            std::unique_ptr<TEmbeddedFont> font = TEmbeddedFont::from(raw, error);
            if (!font)
                return nullptr;
            FFonts.push_back(std::move(font));
            found = FFontIndex.insert(key, int(FFonts.size()) - 1);
        }
        number = *found;
        return FFonts[size_t(number)].get();
    }

    // The glyphs of a run shown in a font; whether any of them stands for no text yet.
    bool use(TEmbeddedFont& font, const QList<quint32>& glyphs) {
        const std::lock_guard lock(FMutex);
        bool untold = false;
        for (const quint32 glyph : glyphs) {
            if (glyph < quint32(font.glyphs())) {
                font.use(glyph);
                untold = untold || !font.knowsText(glyph);
            }
        }
        return untold;
    }

    void setTexts(TEmbeddedFont& font, const std::map<quint32, QString>& texts) {
        const std::lock_guard lock(FMutex);
        for (const auto& [glyph, text] : texts)
            font.setText(glyph, text);
    }

    // Writes a font with its glyphs shown so far.
    template <class Writer> void writeFont(Writer& writer, int number, int object, int index) {
        const std::lock_guard lock(FMutex);
        FFonts[size_t(number)]->write(writer, object, index);
    }

    // The number of an image prepared before; -1 for one not met yet.
    int image(const ImageKey& key) {
        const std::lock_guard lock(FMutex);
        const auto found = FImageIndex.find(key);
        return found == FImageIndex.end() ? -1 : found->second;
    }

    // An image prepared: its number, the earlier one where another page prepared it meanwhile.
    int addImage(const ImageKey& key, TImage image) {
        const std::lock_guard lock(FMutex);
        const auto [found, added] = FImageIndex.emplace(key, int(FImages.size()));
        if (added)
            FImages.push_back(std::make_unique<TImage>(std::move(image)));
        return found->second;
    }

    // The image prepared, to be written once: it is let go.
    std::unique_ptr<TImage> takeImage(int number) {
        const std::lock_guard lock(FMutex);
        return std::move(FImages[size_t(number)]);
    }

private:
    std::mutex FMutex;
    std::vector<std::unique_ptr<TEmbeddedFont>> FFonts;
    QHash<QByteArray, int> FFontIndex;
    std::map<ImageKey, int> FImageIndex;
    std::vector<std::unique_ptr<TImage>> FImages; // [number]: prepared, until written
};

// The document's file: its objects written in the order of its pages, whichever thread painted
// them, so that the same pages make the same bytes.
class TPdfDocument::TWriter {
public:
    TWriter(QIODevice& out, const QSizeF& paper, TShared& shared)
        : FOut(out), FPaper(paper), FShared(shared) {}

    // The document's information, set through it, and the first failure.
    QString FCreator, FTitle, FError;

    bool ended() const { return FEnded; }

    void addPage(TPdfPaintedPage page) {
        if (FError.isEmpty() && !page.error.isEmpty())
            FError = page.error;
        if (!FError.isEmpty() || FEnded)
            return;
        start();
        // A page's resources name the document's fonts and images by the page's own numbers;
        // pages that show the same share them.
        Bytes resources = "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font <<";
        appendNames(resources, " /F", page.fonts, [this](int font) { return fontObject(font); });
        resources += " >> /XObject <<";
        appendNames(resources, " /Im", page.images,
                    [this](int image) { return imageObject(image); });
        resources += " >> >>";
        if (resources != FResources) {
            FResourcesObject = allocate();
            writeObject(FResourcesObject, resources);
            FResources = std::move(resources);
        }
        const int contents = allocate(), object = allocate();
        writeDeflated(contents, Bytes(), page.contents);
        Bytes d = "<< /Type /Page /Parent ";
        appendInt(d, FPageTree);
        d += " 0 R /MediaBox [0 0 ";
        appendNumber(d, FPaper.width());
        d += ' ';
        appendNumber(d, FPaper.height());
        d += "] /Resources ";
        appendInt(d, FResourcesObject);
        d += " 0 R /Contents ";
        appendInt(d, contents);
        d += " 0 R >>";
        writeObject(object, d);
        FPages.push_back(object);
        // The page is in the file, not only in the device's buffer, once the next one begins.
        if (auto* file = qobject_cast<QFileDevice*>(&FOut);
            file && !file->flush() && FError.isEmpty())
            FError =
                QStringLiteral("Не удалось записать документ PDF: %1").arg(file->errorString());
    }

    bool finish() {
        if (!FEnded) {
            start();
            FEnded = true;
            for (size_t i = 0; i < FFonts.size(); ++i)
                FShared.writeFont(*this, FFonts[i], FFontObjects.value(FFonts[i]), int(i));
            writeTrailer();
        }
        return FError.isEmpty();
    }

    // The document's objects: a number taken now, an object or stream written under it later
    // (the fonts write theirs at the end with these).
    int allocate() {
        FOffsets.push_back(0);
        return int(FOffsets.size()) - 1;
    }

    void writeObject(int object, const Bytes& body) {
        beginObject(object);
        write(body);
        write("\nendobj\n");
    }

    // A stream deflated, with more of its dictionary before the length.
    void writeStream(int object, const Bytes& dictionary, const char* data, size_t size) {
        writeDeflated(object, dictionary, FDeflater.deflate(data, size));
    }

private:
    void start() {
        if (FStarted)
            return;
        FStarted = true;
        write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        FOffsets.assign(1, 0);
        FCatalog = allocate();
        FPageTree = allocate();
    }

    void writeDeflated(int object, const Bytes& dictionary, const Bytes& deflated) {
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

    void write(std::string_view bytes) {
        if (!FError.isEmpty())
            return;
        if (FOut.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            FError = QStringLiteral("Не удалось записать документ PDF: %1").arg(FOut.errorString());
        FPosition += qint64(bytes.size());
    }

    void beginObject(int object) {
        FOffsets[size_t(object)] = FPosition;
        Bytes line;
        appendInt(line, object);
        line += " 0 obj\n";
        write(line);
    }

    // A page's names of the document's fonts or images and their objects: the prefix and the
    // page's number of each.
    template <class ObjectOf>
    static void appendNames(Bytes& d, const char* prefix, const std::vector<int>& numbers,
                            ObjectOf objectOf) {
        for (size_t i = 0; i < numbers.size(); ++i) {
            d += prefix;
            appendInt(d, qint64(i));
            d += ' ';
            appendInt(d, objectOf(numbers[i]));
            d += " 0 R";
        }
    }

    // A font's object, numbered when a page first shows it; the font is written at the end.
    int fontObject(int font) {
        auto found = FFontObjects.constFind(font);
        if (found == FFontObjects.constEnd()) {
            FFonts.push_back(font);
            found = FFontObjects.insert(font, allocate());
        }
        return *found;
    }

    // An image's object, written when a page first shows it.
    int imageObject(int image) {
        const auto found = FImageObjects.constFind(image);
        if (found != FImageObjects.constEnd())
            return *found;
        const std::unique_ptr<TShared::TImage> prepared = FShared.takeImage(image);
        int mask = 0;
        if (!prepared->opacity.empty()) {
            mask = allocate();
            writeDeflated(mask, imageDictionary(*prepared, true, 0), prepared->opacity);
        }
        const int object = allocate();
        writeDeflated(object, imageDictionary(*prepared, prepared->gray, mask), prepared->pixels);
        FImageObjects.insert(image, object);
        return object;
    }

    static Bytes imageDictionary(const TShared::TImage& image, bool gray, int mask) {
        Bytes d = " /Type /XObject /Subtype /Image /Width ";
        appendInt(d, image.width);
        d += " /Height ";
        appendInt(d, image.height);
        d += gray ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB";
        d += " /BitsPerComponent 8";
        if (mask) {
            d += " /SMask ";
            appendInt(d, mask);
            d += " 0 R";
        }
        return d;
    }

    void writeTrailer() {
        Bytes d = "<< /Type /Pages /Count ";
        appendInt(d, qint64(FPages.size()));
        d += " /Kids [";
        for (const int page : FPages) {
            appendInt(d, page);
            d += " 0 R ";
        }
        d += "] >>";
        writeObject(FPageTree, d);
        const int info = allocate();
        d = "<< /Producer ";
        appendText(d, QStringLiteral("Korvane"));
        if (!FCreator.isEmpty()) {
            d += " /Creator ";
            appendText(d, FCreator);
        }
        if (!FTitle.isEmpty()) {
            d += " /Title ";
            appendText(d, FTitle);
        }
        d += " /CreationDate ";
        appendText(
            d, QDateTime::currentDateTimeUtc().toString(QStringLiteral("'D:'yyyyMMddHHmmss'Z'")));
        d += " >>";
        writeObject(info, d);
        d = "<< /Type /Catalog /Pages ";
        appendInt(d, FPageTree);
        d += " 0 R >>";
        writeObject(FCatalog, d);

        const qint64 xref = FPosition;
        d = "xref\n0 ";
        appendInt(d, qint64(FOffsets.size()));
        d += "\n0000000000 65535 f \n";
        char entry[24];
        for (size_t i = 1; i < FOffsets.size(); ++i) {
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", (long long)FOffsets[i]);
            d += entry;
        }
        d += "trailer\n<< /Size ";
        appendInt(d, qint64(FOffsets.size()));
        d += " /Root ";
        appendInt(d, FCatalog);
        d += " 0 R /Info ";
        appendInt(d, info);
        d += " 0 R >>\nstartxref\n";
        appendInt(d, xref);
        d += "\n%%EOF\n";
        write(d);
    }

    QIODevice& FOut;
    const QSizeF FPaper;
    TShared& FShared;
    bool FStarted = false, FEnded = false;
    qint64 FPosition = 0;
    std::vector<qint64> FOffsets; // [object]: where it begins in the file
    int FCatalog = 0, FPageTree = 0;
    std::vector<int> FPages;
    Bytes FResources; // of the page added last, and their object
    int FResourcesObject = 0;
    TDeflater FDeflater;     // for the fonts
    std::vector<int> FFonts; // in the order pages first showed them
    QHash<int, int> FFontObjects, FImageObjects;
};

class TPdfPage::TEngine : public QPaintEngine {
public:
    // device: the page's or, painted straight, the document's; straight: the document then.
    TEngine(QPaintDevice& device, TPdfDocument::TShared& shared, const QSizeF& paper,
            TPdfDocument* straight)
        : QPaintEngine(AllFeatures), FDevice(device), FShared(shared), FPaper(paper),
          FStraight(straight) {}

    // Why the page failed (a font that cannot be embedded); nothing more is painted after it.
    QString FError;

    bool begin(QPaintDevice*) override {
        if (FActive || (FStraight && FStraight->FWriter->ended()))
            return false;
        FActive = true;
        // A new painter begins from the device's own state, whatever the last one left.
        FMatrix = QTransform();
        FScale = 1;
        FPen = QPen();
        FBrush = QBrush();
        FClip = TClip();
        FClipEnabled = false;
        ++FClipVersion;
        FPainted = TPdfPaintedPage();
        beginPage();
        return true;
    }

    bool end() override {
        endPage();
        FActive = false;
        if (!FStraight)
            return FError.isEmpty();
        FStraight->addPage(take());
        return FStraight->finish();
    }

    // Painted straight on the document: the page painted goes into it, and the next begins.
    void newPage() {
        if (!FActive)
            return;
        endPage();
        FStraight->addPage(take());
        beginPage();
    }

    TPdfPaintedPage take() {
        TPdfPaintedPage page = std::move(FPainted);
        page.error = FError;
        FPainted = TPdfPaintedPage();
        return page;
    }

    Type type() const override { return User; }

    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags flags = state.state();
        if (flags & DirtyTransform) {
            FMatrix = state.transform();
            FScale = std::sqrt(std::abs(FMatrix.determinant()));
        }
        if (flags & DirtyPen)
            FPen = state.pen();
        if (flags & DirtyBrush)
            FBrush = state.brush();
        if (flags & DirtyClipPath)
            clip(state.clipOperation(), FMatrix.map(state.clipPath()));
        if (flags & DirtyClipRegion) {
            QPainterPath path;
            for (const QRect& r : state.clipRegion())
                path.addRect(r);
            clip(state.clipOperation(), FMatrix.map(path));
        }
        if (flags & DirtyClipEnabled && state.isClipEnabled() != FClipEnabled) {
            FClipEnabled = state.isClipEnabled();
            ++FClipVersion;
        }
    }

    using QPaintEngine::drawLines;
    using QPaintEngine::drawPolygon;
    using QPaintEngine::drawRects;

    void drawRects(const QRectF* rects, int count) override {
        if (!prepare())
            return;
        const bool stroke = setStroke(), fill = setFill(FBrush);
        if (!stroke && !fill)
            return;
        const bool upright = FMatrix.type() <= QTransform::TxScale;
        for (int i = 0; i < count; ++i) {
            if (upright) {
                const QRectF r = FMatrix.mapRect(rects[i]);
                FContent.point(r.topLeft()).num(r.width()).num(r.height()).op("re");
                continue;
            }
            const QRectF& r = rects[i];
            FContent.point(FMatrix.map(r.topLeft())).op("m");
            FContent.point(FMatrix.map(r.topRight())).op("l");
            FContent.point(FMatrix.map(r.bottomRight())).op("l");
            FContent.point(FMatrix.map(r.bottomLeft())).op("l").op("h");
        }
        paintOperator(stroke, fill, false);
    }

    void drawLines(const QLineF* lines, int count) override {
        if (!prepare() || !setStroke())
            return;
        for (int i = 0; i < count; ++i) {
            FContent.point(FMatrix.map(lines[i].p1())).op("m");
            FContent.point(FMatrix.map(lines[i].p2())).op("l");
        }
        FContent.op("S");
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count < 2 || !prepare())
            return;
        const bool stroke = setStroke(), fill = mode != PolylineMode && setFill(FBrush);
        if (!stroke && !fill)
            return;
        FContent.point(FMatrix.map(points[0])).op("m");
        for (int i = 1; i < count; ++i)
            FContent.point(FMatrix.map(points[i])).op("l");
        if (mode != PolylineMode)
            FContent.op("h");
        paintOperator(stroke, fill, mode == OddEvenMode);
    }

    void drawPath(const QPainterPath& path) override {
        if (path.isEmpty() || !prepare())
            return;
        const bool stroke = setStroke(), fill = setFill(FBrush);
        if (!stroke && !fill)
            return;
        appendPath(FMatrix.map(path));
        paintOperator(stroke, fill, path.fillRule() == Qt::OddEvenFill);
    }

    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override {
        paintImage(r, pixmap.cacheKey(), source, [&] { return pixmap.toImage(); });
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override {
        paintImage(r, image.cacheKey(), source, [&] { return image; });
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        showText(p, item.font(), item.text());
    }

    // A text's line as the page lays it out; nothing after a failure.
    TPdfPage::TTextLine textLine(const QFont& font, const QString& text) {
        const TTextShape* shape = FError.isEmpty() ? shapeOf(font, text) : nullptr;
        return shape ? shape->line : TPdfPage::TTextLine();
    }

    // A text of one line shown from the left end of its baseline as a painter shows it: each
    // part in one script and font by itself, where the line lays it.
    void showLine(const QPointF& p, const QFont& font, const QString& text) {
        const TTextShape* shape = FError.isEmpty() ? shapeOf(font, text) : nullptr;
        if (!shape || shape->parts.empty()) {
            showText(p, font, text);
            return;
        }
        const std::vector<TTextPart> parts = shape->parts; // the shapes may be let go meanwhile
        for (const TTextPart& part : parts)
            showText(p + QPointF(part.x, 0), font, text.mid(part.from, part.length));
    }

    // Where the painter draws a laid out text of one line in parts: at every change of script
    // (its text layout's items) and, within them, of font (a fallback font's glyphs).
    static std::vector<qsizetype> partStarts(const QTextLayout& layout, const QString& text,
                                             qsizetype runs) {
        std::vector<qsizetype> starts = scriptRunStarts(text);
        if (runs < 2)
            return starts;
        QRawFont last;
        bool first = true;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype length =
                text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()
                    ? 2
                    : 1;
            const QList<QGlyphRun> runs = layout.glyphRuns(int(i), int(length));
            if (!runs.isEmpty()) {
                const QRawFont font = runs.constFirst().rawFont();
                if (!first && !(font == last))
                    starts.push_back(i);
                last = font;
                first = false;
            }
            i += length;
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        return starts;
    }

    // A text shown in a font from the left end of its baseline.
    void showText(const QPointF& p, const QFont& font, const QString& text) {
        if (text.isEmpty() || FPen.style() == Qt::NoPen || !prepare())
            return;
        const TTextShape* shape = shapeOf(font, text);
        if (!shape || shape->segments.empty() || !setFillColour(FPen.color()))
            return;
        FContent.op("BT");
        for (const TSegment& segment : shape->segments) {
            if (segment.font != FDrawn.font || segment.size != FDrawn.fontSize) {
                FDrawn.font = segment.font;
                FDrawn.fontSize = segment.size;
                FContent.raw("/F");
                appendInt(FContent.bytes(), pageNumber(FPainted.fonts, segment.font));
                FContent.raw(" ").num(segment.size).op("Tf");
            }
            // Text space runs upwards; the page, as the painter's coordinates, downwards.
            const QPointF at = FMatrix.map(p + segment.origin);
            FContent.num(FMatrix.m11()).num(FMatrix.m12()).num(-FMatrix.m21()).num(-FMatrix.m22());
            FContent.point(at).op("Tm").raw(segment.shown);
        }
        FContent.op("ET");
    }

private:
    // What the page's contents have set since their last "q": set again only when it changes.
    struct TDrawn {
        QRgb stroke = 0, fill = 0;
        bool strokeSet = false, fillSet = false;
        double width = -1;
        int cap = -1, join = -1;
        double miter = -1;
        Bytes dash = "?";
        int font = -1; // and its size: kept from one text to the next
        double fontSize = -1;
    };

    // A run of a text's glyphs in one font on one baseline: where it begins from the text's
    // origin, and its glyphs with the shifts from their fonts' advances, ready to show.
    struct TSegment {
        int font = 0; // the document's number of it
        double size = 0;
        QPointF origin;
        Bytes shown;
    };
    // A part of a text the painter draws by itself (one script, one font): where it begins in
    // the text, its length, and how far right of the text's origin the line lays it.
    struct TTextPart {
        qsizetype from, length;
        double x;
    };
    struct TTextShape {
        std::vector<TSegment> segments;
        TPdfPage::TTextLine line;
        std::vector<TTextPart> parts; // of a text of more than one
    };
    struct TFontTexts {
        QFont font;
        QHash<QString, TTextShape> shapes;
    };

private:
    void beginPage() {
        FContent.bytes().clear();
        // The painter's coordinates: points from the page's top left, downwards.
        FContent.num(1).num(0).num(0).num(-1).num(0).num(FPaper.height()).op("cm").op("q");
        FDrawn = TDrawn();
        // The clip is set again before the page's first painting, where there is one.
        FDrawnClip = FClipEnabled && FClip.set ? 0 : FClipVersion;
    }

    // The page's contents are deflated on the thread that painted them.
    void endPage() {
        FContent.op("Q");
        const Bytes& bytes = FContent.bytes();
        FPainted.contents = FDeflater.deflate(bytes.data(), bytes.size());
        if (FContent.bytes().capacity() > (8 << 20))
            FContent.bytes().shrink_to_fit();
    }

    // The page's number of a document's font or image (shown: the page's list of them): the
    // order the page first showed it in. A page shows a few.
    static int pageNumber(std::vector<int>& shown, int number) {
        const auto found = std::find(shown.begin(), shown.end(), number);
        if (found != shown.end())
            return int(found - shown.begin());
        shown.push_back(number);
        return int(shown.size()) - 1;
    }

    void clip(Qt::ClipOperation operation, const QPainterPath& path) {
        ++FClipVersion;
        if (operation == Qt::NoClip) {
            FClip = TClip();
            return;
        }
        if (operation == Qt::ReplaceClip || !FClip.set)
            FClip = TClip();
        FClip.set = true;
        FClipEnabled = true;
        QRectF rect;
        if (isUprightRectangle(path, rect)) {
            FClip.rect = FClip.hasRect ? FClip.rect.intersected(rect) : rect;
            FClip.hasRect = true;
        } else {
            FClip.paths.push_back(path);
        }
    }

    // Before painting: nothing after a failure; the clip, where it changed since the page last
    // set it.
    bool prepare() {
        if (!FError.isEmpty() || (FStraight && !FStraight->FWriter->FError.isEmpty()))
            return false;
        if (FDrawnClip == FClipVersion)
            return true;
        FDrawnClip = FClipVersion;
        FContent.op("Q").op("q");
        FDrawn = TDrawn();
        if (!FClipEnabled || !FClip.set)
            return true;
        if (FClip.hasRect) {
            const QRectF& r = FClip.rect;
            FContent.point(r.topLeft()).num(r.width()).num(r.height()).op("re").op("W").op("n");
        }
        for (const QPainterPath& path : FClip.paths) {
            appendPath(path);
            FContent.op(path.fillRule() == Qt::OddEvenFill ? "W*" : "W").op("n");
        }
        return true;
    }

    void appendPath(const QPainterPath& path) {
        QPointF start, last;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            switch (e.type) {
            case QPainterPath::MoveToElement:
                if (i > 0 && last == start)
                    FContent.op("h");
                start = last = e;
                FContent.point(e).op("m");
                break;
            case QPainterPath::LineToElement:
                last = e;
                FContent.point(e).op("l");
                break;
            case QPainterPath::CurveToElement:
                if (i + 2 < path.elementCount()) {
                    const QPointF c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
                    FContent.point(e).point(c2).point(to).op("c");
                    last = to;
                    i += 2;
                }
                break;
            case QPainterPath::CurveToDataElement:
                break;
            }
        }
        if (path.elementCount() > 1 && last == start)
            FContent.op("h");
    }

    void paintOperator(bool stroke, bool fill, bool evenOdd) {
        if (stroke && fill)
            FContent.op(evenOdd ? "B*" : "B");
        else if (fill)
            FContent.op(evenOdd ? "f*" : "f");
        else
            FContent.op("S");
    }

    void appendColour(const QColor& colour) {
        FContent.num(colour.redF()).num(colour.greenF()).num(colour.blueF());
    }

    bool setFillColour(const QColor& colour) {
        if (colour.alpha() == 0)
            return false;
        const QRgb rgb = colour.rgb();
        if (!FDrawn.fillSet || FDrawn.fill != rgb) {
            appendColour(colour);
            FContent.op("rg");
            FDrawn.fill = rgb;
            FDrawn.fillSet = true;
        }
        return true;
    }

    bool setFill(const QBrush& brush) {
        if (brush.style() == Qt::NoBrush)
            return false;
        if (brush.gradient() && !brush.gradient()->stops().isEmpty())
            return setFillColour(brush.gradient()->stops().constFirst().second);
        return setFillColour(brush.color());
    }

    // The pen's colour, width, ends, joins and dashes; false for a pen that draws nothing.
    bool setStroke() {
        if (FPen.style() == Qt::NoPen || FPen.brush().style() == Qt::NoBrush)
            return false;
        const QColor colour = FPen.color();
        if (colour.alpha() == 0)
            return false;
        const QRgb rgb = colour.rgb();
        if (!FDrawn.strokeSet || FDrawn.stroke != rgb) {
            appendColour(colour);
            FContent.op("RG");
            FDrawn.stroke = rgb;
            FDrawn.strokeSet = true;
        }
        // A cosmetic pen is as wide on the page whatever the transform; 0 is the thinnest line.
        const double width = FPen.isCosmetic() ? FPen.widthF() : FPen.widthF() * FScale;
        if (width != FDrawn.width) {
            FContent.num(width).op("w");
            FDrawn.width = width;
        }
        const int cap = FPen.capStyle() == Qt::FlatCap    ? 0
                        : FPen.capStyle() == Qt::RoundCap ? 1
                                                          : 2;
        if (cap != FDrawn.cap) {
            FContent.num(cap).op("J");
            FDrawn.cap = cap;
        }
        const int join = FPen.joinStyle() == Qt::RoundJoin   ? 1
                         : FPen.joinStyle() == Qt::BevelJoin ? 2
                                                             : 0;
        if (join != FDrawn.join) {
            FContent.num(join).op("j");
            FDrawn.join = join;
        }
        if (join == 0 && FPen.miterLimit() != FDrawn.miter) {
            FContent.num(std::max(1.0, FPen.miterLimit())).op("M");
            FDrawn.miter = FPen.miterLimit();
        }
        Bytes dash = "[";
        if (FPen.style() != Qt::SolidLine) {
            // Dashes are measured in the pen's widths, a thinnest pen's in units of the page.
            const double unit = width > 0 ? width : 1;
            for (const double length : FPen.dashPattern()) {
                appendNumber(dash, std::max(length * unit, 0.001));
                dash += ' ';
            }
            dash += "] ";
            appendNumber(dash, FPen.dashOffset() * unit);
        } else {
            dash += "] 0";
        }
        if (dash != FDrawn.dash) {
            FContent.raw(dash).raw(" ").op("d");
            FDrawn.dash = std::move(dash);
        }
        return true;
    }

    // An image goes into the document once, and is shown wherever it is painted.
    void paintImage(const QRectF& r, qint64 key, const QRectF& source,
                    const std::function<QImage()>& image) {
        if (r.isEmpty() || !prepare())
            return;
        const QRect part = source.toAlignedRect();
        const TPdfDocument::TShared::ImageKey imageKey{key, part.x(), part.y(), part.width(),
                                                       part.height()};
        int number = FShared.image(imageKey);
        if (number < 0) {
            QImage picture = image();
            if (part != picture.rect())
                picture = picture.copy(part);
            if (picture.isNull())
                return;
            number = FShared.addImage(imageKey, prepareImage(picture));
        }
        // The image's square, upwards, onto the rectangle, downwards.
        const QPointF origin = FMatrix.map(QPointF(r.left(), r.bottom()));
        FContent.op("q");
        FContent.num(FMatrix.m11() * r.width()).num(FMatrix.m12() * r.width());
        FContent.num(-FMatrix.m21() * r.height()).num(-FMatrix.m22() * r.height());
        FContent.point(origin).op("cm");
        FContent.raw("/Im");
        appendInt(FContent.bytes(), pageNumber(FPainted.images, number));
        FContent.op(" Do").op("Q");
    }

    TPdfDocument::TShared::TImage prepareImage(const QImage& source) {
        TPdfDocument::TShared::TImage prepared;
        prepared.gray = source.allGray();
        const QImage image = source.convertToFormat(prepared.gray ? QImage::Format_Grayscale8
                                                                  : QImage::Format_RGB888);
        const int width = prepared.width = image.width();
        const int height = prepared.height = image.height();
        const size_t row = size_t(width) * (prepared.gray ? 1 : 3);
        Bytes pixels;
        pixels.reserve(row * size_t(height));
        for (int y = 0; y < height; ++y)
            pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), row);
        if (source.hasAlphaChannel()) {
            const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
            Bytes opacity;
            bool opaque = true;
            for (int y = 0; y < height; ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                for (int x = 0; x < width; ++x) {
                    opacity += char(qAlpha(line[x]));
                    opaque = opaque && qAlpha(line[x]) == 255;
                }
            }
            if (!opaque)
                prepared.opacity = FDeflater.deflate(opacity.data(), opacity.size());
        }
        prepared.pixels = FDeflater.deflate(pixels.data(), pixels.size());
        return prepared;
    }

    // The shape of a text in a font: laid out once, then taken from what the font remembers.
    const TTextShape* shapeOf(const QFont& font, const QString& text) {
        if (FLastFont >= FTextFonts.size() || !(FTextFonts[FLastFont].font == font)) {
            FLastFont = 0;
            while (FLastFont < FTextFonts.size() && !(FTextFonts[FLastFont].font == font))
                ++FLastFont;
            if (FLastFont == FTextFonts.size())
                FTextFonts.push_back({font, {}});
        }
        QHash<QString, TTextShape>& shapes = FTextFonts[FLastFont].shapes;
        const auto known = shapes.constFind(text);
        if (known != shapes.constEnd())
            return &*known;
        if (shapes.size() >= RememberedTexts)
            shapes.clear();
        TTextShape shape;
        if (!layOut(font, text, shape))
            return nullptr;
        return &*shapes.insert(text, std::move(shape));
    }

    bool layOut(const QFont& font, const QString& text, TTextShape& shape) {
        QTextLayout layout(text, font, &FDevice);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setAlignment(Qt::AlignLeft);
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        const double baseline = line.ascent();
        shape.line = {line.horizontalAdvance(), line.ascent(), line.descent()};
        const QList<QGlyphRun> runs = layout.glyphRuns();
        const std::vector<qsizetype> starts = partStarts(layout, text, runs.size());
        for (size_t i = 0; starts.size() > 1 && i < starts.size(); ++i) {
            const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
            shape.parts.push_back({starts[i], end - starts[i], line.cursorToX(int(starts[i]))});
        }
        for (const QGlyphRun& run : runs) {
            const QRawFont raw = run.rawFont();
            int index = 0;
            TEmbeddedFont* font = fontOf(raw, index);
            if (!font)
                return false;
            TEmbeddedFont& embedded = *font;
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            const double size = raw.pixelSize();
            if (glyphs.isEmpty() || size <= 0)
                continue;
            if (FShared.use(embedded, glyphs))
                learnTexts(layout, text, raw, embedded);
            double placed = 0; // where the document puts the next glyph, as below
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                const bool newLine =
                    i == 0 || std::abs(positions[i].y() - positions[i - 1].y()) > 1e-3;
                if (newLine) {
                    if (i > 0)
                        shape.segments.back().shown += ">] TJ\n";
                    shape.segments.push_back(
                        {index, size, QPointF(positions[i].x(), positions[i].y() - baseline),
                         "[<"});
                    placed = 0;
                }
                TSegment& segment = shape.segments.back();
                // The glyph is moved to where the layout put it (kerning, whole 64ths of a
                // unit) once the fonts' own advances have drifted from it noticeably.
                const double at = (positions[i].x() - segment.origin.x()) * 1000 / size;
                const double shift = std::round(placed - at);
                if (std::abs(placed - at) >= GlyphDrift && !newLine) {
                    segment.shown += "> ";
                    appendNumber(segment.shown, shift);
                    segment.shown += " <";
                    placed -= shift;
                }
                const quint32 glyph = glyphs[i] < quint32(embedded.glyphs()) ? glyphs[i] : 0;
                appendHex(segment.shown, glyph, 4);
                placed += embedded.width(glyph);
            }
            shape.segments.back().shown += ">] TJ\n";
        }
        return true;
    }

    // What text the glyphs of a font in a laid out text stand for: for each character (or pair
    // of surrogates) the glyphs it was shaped into, a glyph standing for all the characters
    // shaped into it at its place.
    void learnTexts(const QTextLayout& layout, const QString& text, const QRawFont& raw,
                    TEmbeddedFont& font) {
        std::map<std::pair<quint32, qint64>, QString> texts;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype length =
                text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()
                    ? 2
                    : 1;
            for (const QGlyphRun& run : layout.glyphRuns(int(i), int(length))) {
                if (!(run.rawFont() == raw))
                    continue;
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype g = 0; g < glyphs.size(); ++g)
                    texts[{glyphs[g], std::llround(positions[g].x() * 1000)}] +=
                        text.mid(i, length);
            }
            i += length;
        }
        std::map<quint32, QString> glyphTexts; // each glyph's first text in the laid out text
        for (const auto& [glyph, characters] : texts)
            glyphTexts.emplace(glyph.first, characters);
        FShared.setTexts(font, glyphTexts);
    }

    // The document's font of a glyph run's font and its number, embedded once; none where it
    // cannot be.
    TEmbeddedFont* fontOf(const QRawFont& raw, int& number) {
        for (const TRawFont& known : FRawFonts) {
            if (known.raw == raw) {
                number = known.number;
                return known.font;
            }
        }
        const QByteArray key = raw.familyName().toUtf8() + '\n' + raw.styleName().toUtf8() + '\n' +
                               raw.fontTable("head");
        TEmbeddedFont* font = FShared.font(raw, key, number, FError);
        if (!font)
            return nullptr;
        if (FRawFonts.size() >= 64)
            FRawFonts.clear();
        FRawFonts.push_back({raw, number, font});
        return font;
    }

    struct TClip {
        bool set = false, hasRect = false;
        QRectF rect;                     // page coordinates
        std::vector<QPainterPath> paths; // page coordinates, each intersected
    };
    struct TRawFont {
        QRawFont raw;
        int number;
        TEmbeddedFont* font;
    };

    QPaintDevice& FDevice;
    TPdfDocument::TShared& FShared;
    const QSizeF FPaper;
    TPdfDocument* const FStraight;
    bool FActive = false;
    TDeflater FDeflater;
    TContent FContent; // of the page being painted
    TDrawn FDrawn;
    TPdfPaintedPage FPainted; // its fonts and images so far

    QTransform FMatrix;
    double FScale = 1;
    QPen FPen;
    QBrush FBrush;
    TClip FClip;
    bool FClipEnabled = false;
    quint64 FClipVersion = 1, FDrawnClip = 0;

    std::vector<TRawFont> FRawFonts; // met lately
    std::vector<TFontTexts> FTextFonts;
    size_t FLastFont = 0;
};

namespace {

int paperMetric(const QSizeF& paper, QPaintDevice::PaintDeviceMetric metric, double scale) {
    switch (metric) {
    case QPaintDevice::PdmWidth:
        return qRound(paper.width());
    case QPaintDevice::PdmHeight:
        return qRound(paper.height());
    case QPaintDevice::PdmWidthMM:
        return qRound(paper.width() * 25.4 / PointsPerInch);
    case QPaintDevice::PdmHeightMM:
        return qRound(paper.height() * 25.4 / PointsPerInch);
    case QPaintDevice::PdmNumColors:
        return INT_MAX;
    case QPaintDevice::PdmDepth:
        return 32;
    case QPaintDevice::PdmDpiX:
    case QPaintDevice::PdmDpiY:
    case QPaintDevice::PdmPhysicalDpiX:
    case QPaintDevice::PdmPhysicalDpiY:
        return int(PointsPerInch);
    case QPaintDevice::PdmDevicePixelRatio:
        return 1;
    case QPaintDevice::PdmDevicePixelRatioScaled:
        return int(scale);
    default:
        return 0;
    }
}

} // namespace

TPdfPage::TPdfPage(TPdfDocument& document)
    : FEngine(std::make_unique<TEngine>(*this, *document.FShared, document.FPaper, nullptr)),
      FPaper(document.FPaper) {}

TPdfPage::~TPdfPage() = default;

TPdfPaintedPage TPdfPage::take() {
    return FEngine->take();
}

TPdfPage::TTextLine TPdfPage::textLine(const QFont& font, const QString& text) {
    return FEngine->textLine(font, text);
}

void TPdfPage::drawTextLine(QPainter& painter, const QPointF& baseline, const QString& text) {
    if (painter.paintEngine() != FEngine.get())
        return;
    // The painter hands its transform, pen and clip over before it paints anything, here an
    // empty path, which paints nothing.
    painter.drawPath(QPainterPath());
    FEngine->showLine(baseline, painter.font(), text);
}

QPaintEngine* TPdfPage::paintEngine() const {
    return FEngine.get();
}

int TPdfPage::metric(PaintDeviceMetric metric) const {
    return paperMetric(FPaper, metric, devicePixelRatioFScale());
}

TPdfDocument::TPdfDocument(QIODevice& out, const QSizeF& paper)
    : FShared(std::make_unique<TShared>()),
      FWriter(std::make_unique<TWriter>(out, paper, *FShared)), FPaper(paper) {
    FStraight = std::make_unique<TPdfPage>(*this);
    FStraight->FEngine = std::make_unique<TPdfPage::TEngine>(*this, *FShared, FPaper, this);
}

TPdfDocument::~TPdfDocument() = default;

void TPdfDocument::setCreator(const QString& creator) {
    FWriter->FCreator = creator;
}

void TPdfDocument::setTitle(const QString& title) {
    FWriter->FTitle = title;
}

void TPdfDocument::newPage() {
    if (FStraight)
        FStraight->FEngine->newPage();
}

void TPdfDocument::addPage(TPdfPaintedPage page) {
    FWriter->addPage(std::move(page));
}

bool TPdfDocument::finish() {
    return FWriter->finish();
}

QString TPdfDocument::error() const {
    if (FWriter->FError.isEmpty() && FStraight)
        return FStraight->FEngine->FError;
    return FWriter->FError;
}

QPaintEngine* TPdfDocument::paintEngine() const {
    return FStraight->FEngine.get();
}

int TPdfDocument::metric(PaintDeviceMetric metric) const {
    return paperMetric(FPaper, metric, devicePixelRatioFScale());
}

} // namespace korvane
