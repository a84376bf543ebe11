#include "PdfText.h"
#include "PdfFonts.h"
#include "PdfShared.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>

namespace korvane::pdf {

namespace {

// Texts laid out per font before the font's texts are let go: the sheets' texts come again and
// again, and laying one out costs more than showing it.
constexpr qsizetype RememberedTexts = 4096;
// How far, in thousandths of its size, a glyph may stand from where the layout put it: a few
// hundredths of a point, not seen, where each glyph moved by itself took most of a page's bytes.
constexpr double GlyphDrift = 3;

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

// Which way a character of a laid out text runs: whether its glyphs run right to left.
bool runsRightToLeft(const QTextLayout& layout, qsizetype at, qsizetype length) {
    const QList<QGlyphRun> runs = layout.glyphRuns(int(at), int(length));
    return !runs.isEmpty() && runs.constFirst().isRightToLeft();
}

qsizetype characterLength(const QString& text, qsizetype at) {
    return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2
                                                                                               : 1;
}

// Where the painter draws a laid out text of one line in parts: at every change of script
// (its text layout's items), of direction, and of font (a fallback font's glyphs).
std::vector<qsizetype> partStarts(const QTextLayout& layout, const QString& text, qsizetype runs) {
    std::vector<qsizetype> starts = scriptRunStarts(text);
    if (runs < 2)
        return starts;
    QRawFont last;
    bool lastRightToLeft = false;
    bool first = true;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = characterLength(text, i);
        const QList<QGlyphRun> runs = layout.glyphRuns(int(i), int(length));
        if (!runs.isEmpty()) {
            const QRawFont font = runs.constFirst().rawFont();
            const bool rightToLeft = runs.constFirst().isRightToLeft();
            if (!first && (!(font == last) || rightToLeft != lastRightToLeft))
                starts.push_back(i);
            last = font;
            lastRightToLeft = rightToLeft;
            first = false;
        }
        i += length;
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

// How far right of the text's origin the line lays a part of it: its left end, which for a part
// running right to left is where its last character is drawn.
double partLeft(const QTextLayout& layout, const QTextLine& line, qsizetype from, qsizetype length,
                bool rightToLeft) {
    if (!rightToLeft)
        return line.cursorToX(int(from));
    double left = line.horizontalAdvance();
    for (const QGlyphRun& run : layout.glyphRuns(int(from), int(length)))
        for (const QPointF& position : run.positions())
            left = std::min(left, position.x());
    return left;
}

} // namespace

// The shape of a text in a font: laid out once, then taken from what the font remembers.
const TTextShape* TTextShaper::shapeOf(const QFont& font, const QString& text, bool rightToLeft) {
    if (FLastFont >= FTextFonts.size() || !(FTextFonts[FLastFont].font == font)) {
        FLastFont = 0;
        while (FLastFont < FTextFonts.size() && !(FTextFonts[FLastFont].font == font))
            ++FLastFont;
        if (FLastFont == FTextFonts.size())
            FTextFonts.push_back({font, {}});
    }
    QHash<QString, TTextShape>& shapes = FTextFonts[FLastFont].shapes[rightToLeft ? 1 : 0];
    const auto known = shapes.constFind(text);
    if (known != shapes.constEnd())
        return &*known;
    if (shapes.size() >= RememberedTexts)
        shapes.clear();
    TTextShape shape;
    if (!layOut(font, text, rightToLeft, shape))
        return nullptr;
    return &*shapes.insert(text, std::move(shape));
}

bool TTextShaper::layOut(const QFont& font, const QString& text, bool rightToLeft,
                         TTextShape& shape) {
    QTextLayout layout(text, font, &FDevice);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // From the left end of the text whichever way it runs.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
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
    for (size_t i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const bool backwards = runsRightToLeft(layout, starts[i], characterLength(text, starts[i]));
        shape.parts.push_back({starts[i], end - starts[i],
                               partLeft(layout, line, starts[i], end - starts[i], backwards),
                               backwards});
    }
    // The painter draws the parts from left to right, as they are seen.
    std::stable_sort(shape.parts.begin(), shape.parts.end(),
                     [](const TTextPart& a, const TTextPart& b) { return a.x < b.x; });
    // A text of one part left to right is shown as it is.
    if (shape.parts.size() == 1 && !shape.parts.front().rightToLeft)
        shape.parts.clear();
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
            const bool newLine = i == 0 || std::abs(positions[i].y() - positions[i - 1].y()) > 1e-3;
            if (newLine) {
                if (i > 0)
                    shape.segments.back().shown += ">] TJ\n";
                shape.segments.push_back(
                    {index, size, QPointF(positions[i].x(), positions[i].y() - baseline), "[<"});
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
            appendHex(segment.shown, embedded.code(glyph), 4);
            placed += embedded.width(glyph);
        }
        shape.segments.back().shown += ">] TJ\n";
    }
    return true;
}

// What text the glyphs of a font in a laid out text stand for: for each character (or pair
// of surrogates) the glyphs it was shaped into, a glyph standing for all the characters
// shaped into it at its place.
void TTextShaper::learnTexts(const QTextLayout& layout, const QString& text, const QRawFont& raw,
                             TEmbeddedFont& font) {
    std::map<std::pair<quint32, qint64>, QString> texts;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        for (const QGlyphRun& run : layout.glyphRuns(int(i), int(length))) {
            if (!(run.rawFont() == raw))
                continue;
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype g = 0; g < glyphs.size(); ++g)
                texts[{glyphs[g], std::llround(positions[g].x() * 1000)}] += text.mid(i, length);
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
TEmbeddedFont* TTextShaper::fontOf(const QRawFont& raw, int& number) {
    for (const TRawFont& known : FRawFonts) {
        if (known.raw == raw) {
            number = known.number;
            return known.font;
        }
    }
    const QByteArray key =
        raw.familyName().toUtf8() + '\n' + raw.styleName().toUtf8() + '\n' + raw.fontTable("head");
    TEmbeddedFont* font = FShared.font(raw, key, number, FError);
    if (!font)
        return nullptr;
    if (FRawFonts.size() >= 64)
        FRawFonts.clear();
    FRawFonts.push_back({raw, number, font});
    return font;
}

} // namespace korvane::pdf
