#include "SheetPagePainter.h"

#include "Exception.h"
#include "TextRules.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <array>

namespace korvane {

namespace {

constexpr double PointsPerInch = 72;
constexpr double HeaderFontSize = 11;  // as the spreadsheet programs print headers and footers
constexpr double NarrowestShare = 0.5; // a text too wide for its room is narrowed down to half

// The document's unit is a point, so a font's point is one of the painter's.
QFont pointFont(const QString& family, double size, bool bold) {
    QFont font(family);
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The left, centre and right parts of a header or footer with the page numbers put in: "&L",
// "&C" and "&R" start the parts, "&P" is the page, "&N" the number of pages, "&&" an ampersand.
std::array<QString, 3> headerParts(const QString& codes, int page, int pages) {
    std::array<QString, 3> parts;
    int part = 1; // text before any "&L", "&C" or "&R" is centred
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (codes[i] != QLatin1Char('&') || i + 1 == codes.size()) {
            parts[size_t(part)] += codes[i];
            continue;
        }
        const QChar code = codes[++i];
        if (code == QLatin1Char('L'))
            part = 0;
        else if (code == QLatin1Char('C'))
            part = 1;
        else if (code == QLatin1Char('R'))
            part = 2;
        else if (code == QLatin1Char('P'))
            parts[size_t(part)] += QString::number(page);
        else if (code == QLatin1Char('N'))
            parts[size_t(part)] += QString::number(pages);
        else if (code == QLatin1Char('&'))
            parts[size_t(part)] += QLatin1Char('&');
    }
    return parts;
}

// Whether the painter draws a text as one line of its characters as they are: not empty, no line
// breaks, tabs or length variants to change first, and no trailing space, which a single line of
// the painter's counts.
bool drawnAsItIs(const QString& text) {
    if (text.isEmpty() || text.endsWith(QLatin1Char(' ')))
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == u'\t' || u == 0x9c || u == QChar::LineSeparator)
            return false;
    }
    return true;
}

} // namespace

TPdfPaintedPage TPagePainter::paint(const TPageJob& job) {
    QPainter painter;
    if (!painter.begin(&FDevice))
        throw Exception(QStringLiteral("Не удалось начать документ PDF"));
    FPainter = &painter;
    paintMargins(job.number);
    // The page's cells and pictures are drawn within its margins, scaled, from its first
    // row; pictures over the cells.
    painter.save();
    painter.setClipRect(FPages.body);
    painter.translate(FPages.body.topLeft());
    painter.scale(FPages.scale, FPages.scale);
    painter.translate(0, -job.top);
    for (const TPageJob::TCell& cell : job.cells)
        paintCell(cell);
    for (const TPageJob::TPicture& picture : job.pictures)
        paintPicture(picture);
    painter.restore();
    painter.end();
    return FDevice.take();
}

void TPagePainter::paintMargins(int page) {
    QPainter& p = *FPainter;
    const TPageSetup& setup = FPages.setup;
    const double side = setup.marginLeft * PointsPerInch;
    const double width = FPages.paper.width() - side - setup.marginRight * PointsPerInch;
    static const TFontName headerFont{QStringLiteral("Calibri"), HeaderFontSize, false, 0};
    TFontTexts& font = this->font(headerFont);
    const double line = HeaderFontSize * 1.4;
    const Qt::Alignment sides[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    p.setPen(Qt::black);
    const struct {
        const QString& codes;
        double top;
    } bands[] = {
        {setup.header, setup.marginHeader * PointsPerInch},
        {setup.footer, FPages.paper.height() - setup.marginFooter * PointsPerInch - line},
    };
    for (const auto& band : bands) {
        const std::array<QString, 3> parts = headerParts(band.codes, page, FPages.pages);
        for (size_t i = 0; i < parts.size(); ++i)
            drawFitted(font, QRectF(side, band.top, width, line), sides[i], parts[i]);
    }
}

void TPagePainter::paintCell(const TPageJob::TCell& cell) {
    QPainter& p = *FPainter;
    if (cell.border) {
        p.setPen(QPen(Qt::black, 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell.rect);
    }
    if (cell.value.isNull())
        return;
    const QString text = cell.value.typeId() != QMetaType::QString
                             ? NumberText(cell.value.toDouble())
                             : cell.value.toString();
    p.setPen(Qt::black);
    if (cell.wrap)
        drawWrapped(font(*cell.font), cell.textRect, cell.alignment, text);
    else
        drawFitted(font(*cell.font), cell.textRect, cell.alignment, text);
}

void TPagePainter::paintPicture(const TPageJob::TPicture& shown) {
    QPainter& p = *FPainter;
    const QRectF& place = shown.place;
    if (!shown.picture.drawing) {
        p.drawImage(place, shown.image);
        return;
    }
    const QSizeF pixels = shown.picture.drawing->pixels();
    p.save();
    p.setClipRect(place, Qt::IntersectClip);
    p.translate(place.topLeft());
    p.scale(place.width() / pixels.width(), place.height() / pixels.height());
    // The drawing starts from the font a picture of its own would have.
    p.setFont(QFont());
    shown.picture.drawing->paint(p);
    p.restore();
}

TPagePainter::TFontTexts& TPagePainter::font(const TFontName& name) {
    if (name.number >= FFonts.size())
        FFonts.resize(name.number + 1);
    std::unique_ptr<TFontTexts>& font = FFonts[name.number];
    if (!font)
        font.reset(new TFontTexts{pointFont(name.family, name.size, name.bold), {}});
    return *font;
}

void TPagePainter::drawFitted(TFontTexts& font, const QRectF& rect, Qt::Alignment alignment,
                              const QString& text) {
    if (text.isEmpty())
        return; // the empty parts of headers and footers
    QPainter& p = *FPainter;
    p.setFont(font.font);
    // A text drawn as it is is laid out once, by the page, which keeps it for the next time.
    const bool asItIs = drawnAsItIs(text);
    const TPdfPage::TTextLine line =
        asItIs ? FDevice.textLine(p.font(), text) : TPdfPage::TTextLine();
    const double width = asItIs ? line.advance : textWidth(font, text);
    if (width <= rect.width() || width <= 0) {
        drawLine(asItIs ? &line : nullptr, rect, alignment, text);
        return;
    }
    const double narrowing = std::max(NarrowestShare, rect.width() / width);
    p.save();
    p.translate(rect.left(), rect.top());
    p.scale(narrowing, 1);
    drawLine(asItIs ? &line : nullptr, QRectF(0, 0, rect.width() / narrowing, rect.height()),
             alignment, text);
    p.restore();
}

void TPagePainter::drawWrapped(TFontTexts& font, const QRectF& rect, Qt::Alignment alignment,
                               const QString& text) {
    QTextLayout layout(text, font.font, &FDevice);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> lines; // start, length
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // Lines follow each other at the font's height, without its leading, as in the spreadsheet
    // programs' cells.
    const double spacing = QFontMetricsF(font.font, &FDevice).height();
    double top = rect.top() + std::max(0.0, (rect.height() - lines.size() * spacing) / 2);
    for (const auto& [start, length] : lines) {
        if (top + spacing > rect.bottom() + 0.01)
            break;
        const QString shown = text.mid(start, length).trimmed();
        drawFitted(font, QRectF(rect.left(), top, rect.width(), spacing), alignment, shown);
        top += spacing;
    }
}

double TPagePainter::textWidth(TFontTexts& font, const QString& text) {
    auto known = font.widths.constFind(text);
    if (known != font.widths.constEnd())
        return *known;
    if (font.widths.size() >= RememberedTexts)
        font.widths.clear();
    const double width = QFontMetricsF(font.font, &FDevice).horizontalAdvance(text);
    font.widths.insert(text, width);
    return width;
}

void TPagePainter::drawLine(const TPdfPage::TTextLine* line, const QRectF& rect,
                            Qt::Alignment alignment, const QString& text) {
    if (!line) {
        const int flags = int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip;
        FPainter->drawText(rect, flags, text);
        return;
    }
    double left = 0;
    if (alignment & Qt::AlignRight)
        left = rect.width() - line->advance;
    else if (alignment & Qt::AlignHCenter)
        left = (rect.width() - line->advance) / 2;
    const double top = (rect.height() - (line->ascent + line->descent)) / 2;
    const auto sixtyFourths = [](double points) { return int(points * 64) / 64.0; };
    FDevice.drawTextLine(
        *FPainter,
        QPointF(sixtyFourths(rect.x() + left), sixtyFourths(rect.y() + top) + line->ascent), text);
}

} // namespace korvane
