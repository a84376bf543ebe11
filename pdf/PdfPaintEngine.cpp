/*
 * Translates a painter's calls into the operators of a PDF page. begin() resets the state and
 * opens a page, updateState() stores what the painter changed, and the drawing methods call
 * prepare() before they write, so that the clip is in force. Coordinates are mapped through
 * FMatrix here instead of by the page, which keeps pen widths apart from the transform. FDrawn
 * remembers what the page's graphics state already holds, so that colours, pens and fonts are
 * written only when they change. endPage() deflates the contents, and take() hands them over.
 */
#include "PdfPaintEngine.h"

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace korvane {

using namespace pdf;

namespace {

// Points: the thinnest line drawn, a thin line as print shows it.
constexpr double ThinnestLine = 0.25;

// Whether a path in page coordinates is an upright rectangle; which.
bool isUprightRectangle(const QPainterPath& path, QRectF& rect) {
    // Four elements are an open outline and five one that returns to its start. The rectangle is
    // meant for use only when the result is true.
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
        // Every point is a corner by now; this refuses a step that changes both coordinates, such
        // as the diagonal from (0,0) to (10,10) in a bow tie.
        if (i > 0 && !near(e.x, previous.x()) && !near(e.y, previous.y()))
            return false;
        previous = QPointF(e.x, e.y);
    }
    return true;
}

} // namespace

bool TPdfPage::TEngine::begin(QPaintDevice*) {
    // One painter at a time, and none on a document already finished, whose trailer has been
    // written.
    if (FActive || (FStraight && FStraight->ended()))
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

// On a page device the painted page waits for take(). On a document painted straight the last page
// is added and the document finished at once, so the result tells whether all of it was written.
bool TPdfPage::TEngine::end() {
    endPage();
    FActive = false;
    if (!FStraight)
        return FError.isEmpty();
    FStraight->addPage(take());
    return FStraight->finish();
}

// Unlike begin(), keeps the matrix, pen, brush and clip, since the same painter goes on. FStraight
// is used without a check, so this is for a document painted straight.
void TPdfPage::TEngine::newPage() {
    if (!FActive)
        return;
    endPage();
    FStraight->addPage(take());
    beginPage();
}

TPdfPaintedPage TPdfPage::TEngine::take() {
    TPdfPaintedPage page = std::move(FPainted);
    // The error is copied, not moved, so pages taken after a failure carry it too. The page left
    // behind is empty.
    page.error = FError;
    FPainted = TPdfPaintedPage();
    return page;
}

void TPdfPage::TEngine::updateState(const QPaintEngineState& state) {
    const DirtyFlags flags = state.state();
    // The transform comes first because the clips below are mapped through it. They are kept in
    // page coordinates, so a later transform does not move them.
    if (flags & DirtyTransform) {
        FMatrix = state.transform();
        // A single factor for pen widths, the square root of the area's scale: scaling by 2 across
        // and 8 down gives 4.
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
    // Comes after the clips because clip() switches clipping on; a state that sets a clip and
    // disables it must end disabled.
    if (flags & DirtyClipEnabled && state.isClipEnabled() != FClipEnabled) {
        FClipEnabled = state.isClipEnabled();
        ++FClipVersion;
    }
}

void TPdfPage::TEngine::drawRects(const QRectF* rects, int count) {
    if (!prepare())
        return;
    // Both are called before the path is begun, as colour and pen operators may not stand between
    // a path and the operator that paints it.
    const bool stroke = setStroke(), fill = setFill(FBrush);
    if (!stroke && !fill)
        return;
    // Moving and scaling leave a rectangle upright, so "re" will do, and mapRect keeps its size
    // positive under a mirroring scale. Rotation or shear needs the four corners.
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
    // One operator paints all the rectangles. With the nonzero rule, overlapping ones, all drawn
    // the same way round, leave no holes.
    paintOperator(stroke, fill, false);
}

void TPdfPage::TEngine::drawLines(const QLineF* lines, int count) {
    if (!prepare() || !setStroke())
        return;
    for (int i = 0; i < count; ++i) {
        FContent.point(FMatrix.map(lines[i].p1())).op("m");
        FContent.point(FMatrix.map(lines[i].p2())).op("l");
    }
    FContent.op("S");
}

void TPdfPage::TEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) {
    if (count < 2 || !prepare())
        return;
    // A polyline is neither filled nor closed, so the brush is not even set for it.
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

void TPdfPage::TEngine::drawPath(const QPainterPath& path) {
    if (path.isEmpty() || !prepare())
        return;
    const bool stroke = setStroke(), fill = setFill(FBrush);
    if (!stroke && !fill)
        return;
    appendPath(FMatrix.map(path));
    paintOperator(stroke, fill, path.fillRule() == Qt::OddEvenFill);
}

void TPdfPage::TEngine::drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) {
    // The pixmap is converted only if paintImage finds the image new to the document; otherwise
    // its key is enough.
    paintImage(r, pixmap.cacheKey(), source, [&] { return pixmap.toImage(); });
}

void TPdfPage::TEngine::drawImage(const QRectF& r, const QImage& image, const QRectF& source,
                                  Qt::ImageConversionFlags) {
    paintImage(r, image.cacheKey(), source, [&] { return image; });
}

void TPdfPage::TEngine::drawTextItem(const QPointF& p, const QTextItem& item) {
    showText(p, item.font(), item.text(), item.renderFlags() & QTextItem::RightToLeft);
}

TPdfPage::TTextLine TPdfPage::TEngine::textLine(const QFont& font, const QString& text) {
    const TTextShape* shape = FError.isEmpty() ? FShaper.shapeOf(font, text) : nullptr;
    return shape ? shape->line : TPdfPage::TTextLine();
}

void TPdfPage::TEngine::showLine(const QPointF& p, const QFont& font, const QString& text) {
    // Without parts, the text goes to showText whole. Otherwise each part is shown on the same
    // baseline, moved right by its own x and in its own direction.
    const TTextShape* shape = FError.isEmpty() ? FShaper.shapeOf(font, text) : nullptr;
    if (!shape || shape->parts.empty()) {
        showText(p, font, text);
        return;
    }
    const std::vector<TTextPart> parts = shape->parts; // the shapes may be let go meanwhile
    for (const TTextPart& part : parts)
        showText(p + QPointF(part.x, 0), font, text.mid(part.from, part.length), part.rightToLeft);
}

void TPdfPage::TEngine::showText(const QPointF& p, const QFont& font, const QString& text,
                                 bool rightToLeft) {
    // prepare() has to come before BT, since it may write Q, q and clip paths, which are not
    // allowed inside a text object.
    if (text.isEmpty() || FPen.style() == Qt::NoPen || !prepare())
        return;
    const TTextShape* shape = FShaper.shapeOf(font, text, rightToLeft);
    // Glyphs are filled shapes, so the pen's colour is set as the fill colour. This goes through
    // FDrawn.fill, so the next brush fill sees that the colour has changed.
    if (!shape || shape->segments.empty() || !setFillColour(FPen.color()))
        return;
    FContent.op("BT");
    for (const TSegment& segment : shape->segments) {
        // The font outlives ET as part of the graphics state, so it is named again only when it or
        // its size changes, or after FDrawn is reset.
        if (segment.font != FDrawn.font || segment.size != FDrawn.fontSize) {
            FDrawn.font = segment.font;
            FDrawn.fontSize = segment.size;
            FContent.raw("/F");
            appendInt(FContent.bytes(), pageNumber(FPainted.fonts, segment.font));
            FContent.raw(" ").num(segment.size).op("Tf");
        }
        // Text space runs upwards; the page, as the painter's coordinates, downwards.
        const QPointF at = FMatrix.map(p + segment.origin);
        // Negating the second column turns the glyphs upright again after the page's flip: without
        // a transform the matrix is 1 0 0 -1 and the position. Tm replaces the matrix outright, so
        // no segment depends on the one before.
        FContent.num(FMatrix.m11()).num(FMatrix.m12()).num(-FMatrix.m21()).num(-FMatrix.m22());
        FContent.point(at).op("Tm").raw(segment.shown);
    }
    FContent.op("ET");
}

void TPdfPage::TEngine::beginPage() {
    FContent.bytes().clear();
    // The painter's coordinates: points from the page's top left, downwards.
    FContent.num(1).num(0).num(0).num(-1).num(0).num(FPaper.height()).op("cm").op("q");
    FDrawn = TDrawn();
    // The clip is set again before the page's first painting, where there is one.
    FDrawnClip = FClipEnabled && FClip.set ? 0 : FClipVersion;
}

void TPdfPage::TEngine::endPage() {
    // Closes the q left open by beginPage() or by the last prepare().
    FContent.op("Q");
    const Bytes& bytes = FContent.bytes();
    FPainted.contents = FDeflater.deflate(bytes.data(), bytes.size());
    if (FContent.bytes().capacity() > (8 << 20))
        FContent.bytes().shrink_to_fit();
}

// The index in the list is the number in the page's names: with {7, 3} listed, 3 gives 1, and 9 is
// appended and gives 2. Entries must therefore keep their places while the page is painted.
int TPdfPage::TEngine::pageNumber(std::vector<int>& shown, int number) {
    const auto found = std::find(shown.begin(), shown.end(), number);
    if (found != shown.end())
        return int(found - shown.begin());
    shown.push_back(number);
    return int(shown.size()) - 1;
}

void TPdfPage::TEngine::clip(Qt::ClipOperation operation, const QPainterPath& path) {
    // Each change takes a new version, which makes the next prepare() write the clip again.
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
        // Upright rectangles fold into one: (0,0) to (100,100) and (50,50) to (150,150) leave
        // (50,50) to (100,100). Whether there is one is told by hasRect, not by its size, so
        // rectangles that do not meet leave an empty clip instead of none.
        FClip.rect = FClip.hasRect ? FClip.rect.intersected(rect) : rect;
        FClip.hasRect = true;
    } else {
        // Other shapes are not intersected here; they are kept in a list, and prepare() applies
        // them one after another.
        FClip.paths.push_back(path);
    }
}

// Makes the page ready for painting, or returns false once the page or its document has failed.
// Call it before setting colours, pens or fonts, as a changed clip discards them.
bool TPdfPage::TEngine::prepare() {
    if (!FError.isEmpty() || (FStraight && !FStraight->error().isEmpty()))
        return false;
    if (FDrawnClip == FClipVersion)
        return true;
    FDrawnClip = FClipVersion;
    // A PDF clip can only shrink, so a new one begins by going back to the saved state without
    // any. That also drops colours, pen and font, hence the fresh FDrawn.
    FContent.op("Q").op("q");
    FDrawn = TDrawn();
    if (!FClipEnabled || !FClip.set)
        return true;
    if (FClip.hasRect) {
        const QRectF& r = FClip.rect;
        FContent.point(r.topLeft()).num(r.width()).num(r.height()).op("re").op("W").op("n");
    }
    // Each W narrows the clip left by the one before, which gives the intersection; n ends the
    // path without painting it.
    for (const QPainterPath& path : FClip.paths) {
        appendPath(path);
        FContent.op(path.fillRule() == Qt::OddEvenFill ? "W*" : "W").op("n");
    }
    return true;
}

void TPdfPage::TEngine::appendPath(const QPainterPath& path) {
    QPointF start, last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A subpath that came back to its start is closed before the next begins, so that its
            // last corner gets a join and not two line caps.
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
            // A curve takes three elements, the first control point here and the other two points
            // after it; i skips those two.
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

// Callers return early when there is neither stroke nor fill, so the last branch means stroke
// alone.
void TPdfPage::TEngine::paintOperator(bool stroke, bool fill, bool evenOdd) {
    if (stroke && fill)
        FContent.op(evenOdd ? "B*" : "B");
    else if (fill)
        FContent.op(evenOdd ? "f*" : "f");
    else
        FContent.op("S");
}

void TPdfPage::TEngine::appendColour(const QColor& colour) {
    FContent.num(colour.redF()).num(colour.greenF()).num(colour.blueF());
}

bool TPdfPage::TEngine::setFillColour(const QColor& colour) {
    // A fully transparent colour paints nothing; any other is painted opaque, as only red, green
    // and blue are written.
    if (colour.alpha() == 0)
        return false;
    const QRgb rgb = colour.rgb();
    // fillSet is needed because no colour value could mark that none has been written yet.
    if (!FDrawn.fillSet || FDrawn.fill != rgb) {
        appendColour(colour);
        FContent.op("rg");
        FDrawn.fill = rgb;
        FDrawn.fillSet = true;
    }
    return true;
}

bool TPdfPage::TEngine::setFill(const QBrush& brush) {
    if (brush.style() == Qt::NoBrush)
        return false;
    // A gradient fills flat with the colour of its first stop.
    if (brush.gradient() && !brush.gradient()->stops().isEmpty())
        return setFillColour(brush.gradient()->stops().constFirst().second);
    return setFillColour(brush.color());
}

// Brings the page's pen in line with FPen, writing only what differs from FDrawn. False means
// there is nothing to stroke, and callers then leave the stroke out.
bool TPdfPage::TEngine::setStroke() {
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
    const double penWidth = FPen.isCosmetic() ? FPen.widthF() : FPen.widthF() * FScale;
    // No line is thinner than ThinnestLine: a printer would make the thinnest line it can
    // (a hundredth of a millimetre and less) of a pen of width 0.
    const double width = std::max(penWidth, ThinnestLine);
    if (width != FDrawn.width) {
        FContent.num(width).op("w");
        FDrawn.width = width;
    }
    const int cap = FPen.capStyle() == Qt::FlatCap ? 0 : FPen.capStyle() == Qt::RoundCap ? 1 : 2;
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
    // The limit matters only to mitred joins. PDF takes none below 1, but the pen's own value is
    // remembered, so that the comparison holds next time.
    if (join == 0 && FPen.miterLimit() != FDrawn.miter) {
        FContent.num(std::max(1.0, FPen.miterLimit())).op("M");
        FDrawn.miter = FPen.miterLimit();
    }
    Bytes dash = "[";
    if (FPen.style() != Qt::SolidLine) {
        // Dashes are measured in the pen's widths, a thinnest pen's in units of the page.
        const double unit = penWidth > 0 ? penWidth : 1;
        for (const double length : FPen.dashPattern()) {
            // The small minimum keeps a pattern of zeros from becoming an array of zeros, which
            // PDF forbids.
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

void TPdfPage::TEngine::paintImage(const QRectF& r, qint64 key, const QRectF& source,
                                   const std::function<QImage()>& image) {
    if (r.isEmpty() || !prepare())
        return;
    // Widened to whole pixels: a source 10 by 10 from (0.5, 0.5) becomes 11 by 11 from (0, 0). The
    // part belongs to the key, so two parts of one image are two images in the document.
    const QRect part = source.toAlignedRect();
    const TShared::ImageKey imageKey{key, part.x(), part.y(), part.width(), part.height()};
    int number = FShared.image(imageKey);
    if (number < 0) {
        QImage picture = image();
        if (part != picture.rect())
            picture = picture.copy(part);
        // Leaves before anything is registered or written, so an image that could not be had shows
        // as nothing.
        if (picture.isNull())
            return;
        number = FShared.addImage(imageKey, PreparedImage(picture, FDeflater));
    }
    // The image's square, upwards, onto the rectangle, downwards.
    const QPointF origin = FMatrix.map(QPointF(r.left(), r.bottom()));
    FContent.op("q");
    // An image fills the unit square. For a rectangle 100 by 50 at (10, 20) without a transform
    // the matrix is 100 0 0 -50 10 70, which puts the image's top at y = 20. The q and Q around it
    // keep this matrix from what is painted next, and FDrawn stays true.
    FContent.num(FMatrix.m11() * r.width()).num(FMatrix.m12() * r.width());
    FContent.num(-FMatrix.m21() * r.height()).num(-FMatrix.m22() * r.height());
    FContent.point(origin).op("cm");
    FContent.raw("/Im");
    appendInt(FContent.bytes(), pageNumber(FPainted.images, number));
    FContent.op(" Do").op("Q");
}

} // namespace korvane
