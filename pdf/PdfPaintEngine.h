#pragma once

#include "PdfDocument.h"
#include "PdfShared.h"
#include "PdfSyntax.h"
#include "PdfText.h"

#include <QBrush>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <functional>
#include <vector>

namespace korvane {

using pdf::Bytes;
using pdf::TContent;
using pdf::TDeflater;
using pdf::TShared;
using pdf::TTextShaper;

// The paint engine of a page of a TPdfDocument: what the painter paints, as the page's contents.
class TPdfPage::TEngine : public QPaintEngine {
public:
    // device: the page's or, painted straight, the document's; straight: the document then.
    TEngine(QPaintDevice& device, TShared& shared, const QSizeF& paper, TPdfDocument* straight)
        : QPaintEngine(AllFeatures), FDevice(device), FShared(shared), FPaper(paper),
          FStraight(straight), FShaper(device, shared, FError) {}

    // Why the page failed (a font that cannot be embedded); nothing more is painted after it.
    QString FError;
    bool begin(QPaintDevice*) override;
    bool end() override;

    // Painted straight on the document: the page painted goes into it, and the next begins.
    void newPage();
    TPdfPaintedPage take();

    Type type() const override { return User; }

    void updateState(const QPaintEngineState& state) override;
    using QPaintEngine::drawLines;
    using QPaintEngine::drawPolygon;
    using QPaintEngine::drawRects;
    void drawRects(const QRectF* rects, int count) override;
    void drawLines(const QLineF* lines, int count) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawPath(const QPainterPath& path) override;
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override;

    void drawImage(const QRectF& r, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override;
    void drawTextItem(const QPointF& p, const QTextItem& item) override;

    // A text's line as the page lays it out; nothing after a failure.
    TPdfPage::TTextLine textLine(const QFont& font, const QString& text);

    // A text of one line shown from the left end of its baseline as a painter shows it: each
    // part in one script and font by itself, where the line lays it.
    void showLine(const QPointF& p, const QFont& font, const QString& text);

    // A text shown in a font from the left end of its baseline, laid out as a line of its
    // direction.
    void showText(const QPointF& p, const QFont& font, const QString& text,
                  bool rightToLeft = false);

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
    struct TClip {
        bool set = false, hasRect = false;
        QRectF rect;                     // page coordinates
        std::vector<QPainterPath> paths; // page coordinates, each intersected
    };
    void beginPage();

    // The page's contents are deflated on the thread that painted them.
    void endPage();

    // The page's number of a document's font or image (shown: the page's list of them): the
    // order the page first showed it in. A page shows a few.
    static int pageNumber(std::vector<int>& shown, int number);
    void clip(Qt::ClipOperation operation, const QPainterPath& path);

    // Before painting: nothing after a failure; the clip, where it changed since the page last
    // set it.
    bool prepare();
    void appendPath(const QPainterPath& path);
    void paintOperator(bool stroke, bool fill, bool evenOdd);
    void appendColour(const QColor& colour);
    bool setFillColour(const QColor& colour);
    bool setFill(const QBrush& brush);

    // The pen's colour, width, ends, joins and dashes; false for a pen that draws nothing.
    bool setStroke();

    // An image goes into the document once, and is shown wherever it is painted.
    void paintImage(const QRectF& r, qint64 key, const QRectF& source,
                    const std::function<QImage()>& image);

    QPaintDevice& FDevice;
    TShared& FShared;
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

    TTextShaper FShaper;
};

} // namespace korvane
