/*
 * Turns a font's raw tables into the PDF objects that show it. A font starts as one of two kinds
 * of outlines, and readMetrics checks its tables and sizes the set of used glyphs. As text is
 * shown, glyphs are marked used and given the text they stand for, and write() then puts out
 * everything at once. The subset tag, widths and texts are worked out only there, so a glyph
 * marked later would be missing from them. Sorting and hashing keep the output the same for the
 * same glyphs and texts.
 */
#include "PdfFonts.h"
#include "PdfObjects.h"

#include <QCryptographicHash>
#include <QRawFont>
#include <algorithm>

namespace korvane::pdf {

quint16 u16(const QByteArray& table, qsizetype at) {
    if (at < 0 || at + 2 > table.size())
        return 0;
    // High byte first: 0x01 0x02 reads as 258. The casts to quint8 keep a byte above 0x7F from
    // spreading its sign over the result.
    return quint16(quint8(table[at]) << 8 | quint8(table[at + 1]));
}

quint32 u32(const QByteArray& table, qsizetype at) {
    // Each half is checked against the end by itself, so a table ending after two of the four
    // bytes gives the high half with zeros below.
    return quint32(u16(table, at)) << 16 | u16(table, at + 2);
}

qint16 s16(const QByteArray& table, qsizetype at) {
    // The same 16 bits read as two's complement: 0xFF38 is -200, as a descent below the baseline
    // is stored.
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

TEmbeddedFont::~TEmbeddedFont() = default;

namespace {

QString fullName(const QRawFont& raw) {
    return raw.familyName() +
           (raw.styleName().isEmpty() ? QString() : QLatin1Char(' ') + raw.styleName());
}

} // namespace

// TrueType outlines are tried first, CFF only where there are none. The error is set only when
// both fail, and the caller gets null with it.
std::unique_ptr<TEmbeddedFont> TEmbeddedFont::from(const QRawFont& raw, QString& error) {
    std::unique_ptr<TEmbeddedFont> font = TrueTypeFont(raw);
    if (!font)
        font = CffFont(raw);
    if (!font) {
        error = QStringLiteral("Шрифт «%1» нельзя встроить в документ PDF: в нём нет контуров "
                               "TrueType или CFF. Выберите для листа другой шрифт.")
                    .arg(fullName(raw));
        return nullptr;
    }
    font->setName(raw);
    return font;
}

bool TEmbeddedFont::readMetrics(const QRawFont& raw, int glyphLimit) {
    const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea"),
                     maxp = raw.fontTable("maxp");
    FAdvances = raw.fontTable("hmtx");
    // The sizes cover every fixed offset read below, the furthest in hhea being 34 and in maxp 4.
    // Without this a short table would read as zeros.
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || FAdvances.isEmpty())
        return false;
    FUnitsPerEm = u16(head, 18);
    FHMetrics = u16(hhea, 34);
    FGlyphs = std::min<int>(u16(maxp, 4), glyphLimit);
    for (int i = 0; i < 4; ++i)
        FBox[i] = s16(head, 36 + 2 * i);
    FAscent = s16(hhea, 4);
    FDescent = s16(hhea, 6);
    // These checks guard later code: width() divides by FUnitsPerEm and subtracts 1 from
    // FHMetrics, and FUsed[0] needs at least one glyph. Each full entry of hmtx takes 4 bytes, the
    // advance and a side bearing.
    if (FUnitsPerEm <= 0 || FGlyphs <= 0 || FHMetrics <= 0 ||
        FAdvances.size() < qsizetype(FHMetrics) * 4)
        return false;
    FUsed.assign(size_t(FGlyphs), false);
    // Glyph 0 counts as used from the start, so it gets a width and a place in the tag even if no
    // text shows it.
    FUsed[0] = true;
    return true;
}

double TEmbeddedFont::width(quint32 glyph) const {
    // Glyphs past the last full entry share its advance, as in fonts of one width. With 2048 units
    // to the em, an advance of 1024 gives 500.
    const quint32 metric = std::min<quint32>(glyph, FHMetrics - 1);
    return u16(FAdvances, qsizetype(metric) * 4) * 1000.0 / FUnitsPerEm;
}

void TEmbeddedFont::setName(const QRawFont& raw) {
    // Keeps ASCII letters and digits and turns a run of spaces into one hyphen, never a leading
    // one: "Some  Font Bold" becomes "Some-Font-Bold". Other characters are dropped, since a slash
    // or bracket would end a PDF name.
    for (const QChar c : fullName(raw)) {
        if (c.unicode() < 0x80 && c.isLetterOrNumber())
            FName += char(c.unicode());
        else if (c == QLatin1Char(' ') && !FName.empty() && FName.back() != '-')
            FName += '-';
    }
}

void TEmbeddedFont::setText(quint32 glyph, const QString& text) {
    if (glyph == 0)
        return;
    // Pairs compare by length first, then by the text itself, so "f" replaces "fi" and is not
    // replaced by it, in whichever order they come.
    const auto known = FTexts.find(glyph);
    if (known == FTexts.end())
        FTexts.insert(glyph, text);
    else if (std::make_pair(text.size(), text) < std::make_pair(known->size(), *known))
        *known = text;
}

void TEmbeddedFont::write(TObjects& objects, int fontObject) {
    Bytes name = subsetTag() + '+' + FName;
    // All numbers are taken before anything is written, because the dictionaries refer to objects
    // that follow them.
    const int cidFont = objects.allocate(), descriptor = objects.allocate(),
              file = objects.allocate(), texts = objects.allocate();
    Bytes d;
    d += "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
         " /Encoding /Identity-H /DescendantFonts [";
    appendInt(d, cidFont);
    d += " 0 R] /ToUnicode ";
    appendInt(d, texts);
    d += " 0 R >>";
    objects.writeObject(fontObject, d);

    d = "<< /Type /Font /Subtype /";
    d += cidFontType();
    d += " /BaseFont /" + name +
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
         " /FontDescriptor ";
    appendInt(d, descriptor);
    d += " 0 R";
    // A CID-keyed CFF font finds its glyphs by their CIDs; TrueType outlines by their numbers.
    if (cidFontType() == Bytes("CIDFontType2"))
        d += " /CIDToGIDMap /Identity";
    // The default width is 0, which is harmless only because appendWidths lists every used glyph.
    d += " /DW 0 /W [";
    appendWidths(d);
    d += "] >>";
    objects.writeObject(cidFont, d);

    // Descriptor values are in thousandths of the em: an ascent of 1024 in a font of 2048 units is
    // written as 500.
    const auto units = [&](double value) { return value * 1000 / FUnitsPerEm; };
    d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [";
    for (const int edge : FBox) {
        appendNumber(d, units(edge));
        d += ' ';
    }
    d += "] /ItalicAngle 0 /Ascent ";
    appendNumber(d, units(FAscent));
    d += " /Descent ";
    appendNumber(d, units(FDescent));
    d += " /CapHeight ";
    appendNumber(d, units(FAscent));
    d += " /StemV 80 /";
    d += fontFileKey();
    d += ' ';
    appendInt(d, file);
    d += " 0 R >>";
    objects.writeObject(descriptor, d);

    Bytes dictionary;
    // fontFile also fills in the dictionary, so it has to run before the stream is written.
    const QByteArray bytes = fontFile(dictionary);
    objects.writeStream(file, dictionary, bytes.constData(), size_t(bytes.size()));
    const Bytes cmap = toUnicode();
    objects.writeStream(texts, Bytes(), cmap.data(), cmap.size());
}

// A subset's name begins with a tag of six capitals of its own, told by the font and the glyphs
// it keeps: subsets of two documents merged into one keep names of their own, and the same
// pages make the same document.
Bytes TEmbeddedFont::subsetTag() const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(FName.data(), qsizetype(FName.size())));
    // One bit for each glyph, rounded up to whole bytes: 10 glyphs take 2 bytes, and glyph 9 is
    // bit 1 of byte 1.
    QByteArray glyphs(qsizetype(FUsed.size() + 7) / 8, '\0');
    for (size_t g = 0; g < FUsed.size(); ++g)
        if (FUsed[g])
            glyphs[qsizetype(g / 8)] = char(glyphs[qsizetype(g / 8)] | (1 << (g % 8)));
    hash.addData(glyphs);
    const QByteArray digest = hash.result();
    quint64 rest = 0;
    for (int i = 0; i < 8; ++i)
        rest = rest << 8 | quint8(digest[i]);
    Bytes tag;
    // Six base-26 digits, lowest first: a rest of 27 would give BBAAAA.
    for (int i = 0; i < 6; ++i, rest /= 26)
        tag += char('A' + rest % 26);
    return tag;
}

// The widths of the glyphs shown, runs of neighbours together.
void TEmbeddedFont::appendWidths(Bytes& d) const {
    std::vector<std::pair<quint32, double>> widths; // by the glyphs' codes
    for (quint32 g = 0; g < quint32(FGlyphs); ++g)
        if (FUsed[g])
            widths.emplace_back(code(g), width(g));
    // Codes may run in another order than glyph numbers, and the runs below rely on neighbours
    // standing together.
    std::sort(widths.begin(), widths.end());
    for (size_t i = 0; i < widths.size();) {
        appendInt(d, widths[i].first);
        d += " [";
        // The first width of a run is taken before any comparison, so widths[i - 1] exists. Codes
        // 3, 4 and 7 make two runs, one from 3 with two widths and one from 7 with one.
        do {
            appendNumber(d, widths[i].second);
            d += ' ';
            ++i;
        } while (i < widths.size() && widths[i].first == widths[i - 1].first + 1);
        d += "] ";
    }
}

// The text of each glyph shown, for reading, searching and copying the document's text.
Bytes TEmbeddedFont::toUnicode() const {
    Bytes c = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
              "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
              "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<quint32, QString>> texts;
    for (auto t = FTexts.constBegin(); t != FTexts.constEnd(); ++t) {
        if (!t.value().isEmpty())
            texts.emplace_back(code(t.key()), t.value());
    }
    // QHash has no fixed order, so without sorting the same texts could give different bytes.
    std::sort(texts.begin(), texts.end());
    // A bfchar block may hold at most 100 entries, so 250 texts go out as blocks of 100, 100 and
    // 50.
    for (size_t first = 0; first < texts.size(); first += 100) {
        const size_t last = std::min(texts.size(), first + 100);
        appendInt(c, qint64(last - first));
        c += " beginbfchar\n";
        for (size_t i = first; i < last; ++i) {
            c += '<';
            appendHex(c, texts[i].first, 4);
            c += "> <";
            // Goes by UTF-16 units, as the format wants: a ligature gives several units and a
            // character beyond 0xFFFF its surrogate pair.
            for (const QChar ch : texts[i].second)
                appendHex(c, ch.unicode(), 4);
            c += ">\n";
        }
        c += "endbfchar\n";
    }
    c += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return c;
}

} // namespace korvane::pdf
