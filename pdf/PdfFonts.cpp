#include "PdfFonts.h"
#include "PdfObjects.h"

#include <QRawFont>
#include <algorithm>

namespace korvane::pdf {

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

TEmbeddedFont::~TEmbeddedFont() = default;

namespace {

QString fullName(const QRawFont& raw) {
    return raw.familyName() +
           (raw.styleName().isEmpty() ? QString() : QLatin1Char(' ') + raw.styleName());
}

} // namespace

std::unique_ptr<TEmbeddedFont> TEmbeddedFont::from(const QRawFont& raw, QString& error) {
    std::unique_ptr<TEmbeddedFont> font = TrueTypeFont(raw);
    if (!font) {
        error = QStringLiteral("Шрифт «%1» нельзя встроить в документ PDF: в нём нет контуров "
                               "TrueType. Выберите для листа другой шрифт.")
                    .arg(fullName(raw));
        return nullptr;
    }
    font->setName(raw);
    return font;
}

void TEmbeddedFont::setMetrics(const TMetrics& metrics) {
    FMetrics = metrics;
    FUnitsPerEm = metrics.unitsPerEm;
    FGlyphs = metrics.glyphs;
    FUsed.assign(size_t(FGlyphs), false);
    FUsed[0] = true;
}

void TEmbeddedFont::setName(const QRawFont& raw) {
    for (const QChar c : fullName(raw)) {
        if (c.unicode() < 0x80 && c.isLetterOrNumber())
            FName += char(c.unicode());
        else if (c == QLatin1Char(' ') && !FName.empty() && FName.back() != '-')
            FName += '-';
    }
}

void TEmbeddedFont::setText(quint32 glyph, const QString& text) {
    const auto known = FTexts.find(glyph);
    if (known == FTexts.end())
        FTexts.insert(glyph, text);
    else if (std::make_pair(text.size(), text) < std::make_pair(known->size(), *known))
        *known = text;
}

void TEmbeddedFont::write(TObjects& objects, int fontObject, int index) {
    // A subset's name begins with a tag of six capitals of its own.
    Bytes name;
    for (int i = 0, rest = index; i < 6; ++i, rest /= 26)
        name += char('A' + rest % 26);
    name += '+' + FName;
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
    d += " 0 R /CIDToGIDMap /Identity /DW 0 /W [";
    appendWidths(d);
    d += "] >>";
    objects.writeObject(cidFont, d);

    const auto units = [&](double value) { return value * 1000 / FUnitsPerEm; };
    d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [";
    for (const int edge : FMetrics.box) {
        appendNumber(d, units(edge));
        d += ' ';
    }
    d += "] /ItalicAngle 0 /Ascent ";
    appendNumber(d, units(FMetrics.ascent));
    d += " /Descent ";
    appendNumber(d, units(FMetrics.descent));
    d += " /CapHeight ";
    appendNumber(d, units(FMetrics.ascent));
    d += " /StemV 80 /";
    d += fontFileKey();
    d += ' ';
    appendInt(d, file);
    d += " 0 R >>";
    objects.writeObject(descriptor, d);

    Bytes dictionary;
    const QByteArray bytes = fontFile(dictionary);
    objects.writeStream(file, dictionary, bytes.constData(), size_t(bytes.size()));
    const Bytes cmap = toUnicode();
    objects.writeStream(texts, Bytes(), cmap.data(), cmap.size());
}

// The widths of the glyphs shown, runs of neighbours together.
void TEmbeddedFont::appendWidths(Bytes& d) const {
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
Bytes TEmbeddedFont::toUnicode() const {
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

} // namespace korvane::pdf
