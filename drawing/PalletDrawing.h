#pragma once

// The drawing of a pallet's stack: a side view with one band per assignment row and a top view
// of each row's layer, with the pallet's fill figures above them. One renderer serves the main
// window, the layout workbook and the printed sheets: it paints with any QPainter, and the
// geometry it paints is computed apart, so it can be checked without looking at pixels.

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace korvane {

// One assignment row of a pallet, as the pallet's contents table lists it.
struct TStackRow {
    int length = 0;      // sheet length, mm
    int sheetWidth = 0;  // mm
    int perRow = 1;      // sheets side by side in one layer
    int quantity = 0;    // sheets
    bool turned = false; // laid across the pallet, as the calculation notes it

    // Layers the row takes, the last one perhaps not full.
    int layers() const;
    int rowWidth() const;
    // How far the row reaches along the pallet's length, and across it.
    int along() const { return turned ? rowWidth() : length; }
    int across() const { return turned ? length : rowWidth(); }
};

// A count of rows as the labels say it: "1 ряд", "3 ряда", "10 рядов".
QString RowsCountText(int rows);

// What the drawing of a pallet shows.
struct TPalletLoad {
    QString colourCode, colourName;
    double thickness = 0;              // of a sheet, mm
    std::vector<TStackRow> rows;       // bottom to top, in the order of the contents table
    double weight = 0;                 // kg
    std::optional<double> weightLimit; // the order's weight limit of a pallet, kg
    int fullRows = 0;                  // rows of sheets, as the pallet list counts them
    std::optional<int> rowLimit;       // the material's stack limit, rows
    // The pallet's size, mm; 0 where it is not known, and then the stack's own reach.
    int palletLength = 0, palletWidth = 0;
};

// A text that two loads have in common only when everything their drawings show is the same.
QString PalletLoadKey(const TPalletLoad& load);

// The fill figures of a pallet against its limits. A limit that is not given is not broken.
struct TPalletFill {
    double weight = 0;
    std::optional<double> weightLimit;
    int fullRows = 0;
    std::optional<int> rowLimit;
    int layers = 0;
    double stackHeight = 0; // mm

    bool overWeight() const { return weightLimit && weight > *weightLimit; }
    bool overRows() const { return rowLimit && fullRows > *rowLimit; }
    QString weightText() const; // "Вес: 820 кг из 1000 кг (82%)"
    QString rowsText() const;   // "Рядов: 45 из 50"
    QString heightText() const; // "Высота стопы: 360 мм"
    // Why the pallet is over a limit, one text per broken limit.
    QStringList reasons() const;
    // All of it in one line.
    QString summary() const;
};

TPalletFill PalletFill(const TPalletLoad& load);

// The colour sheets of a colour code are drawn in: the dictionary's RAL colours as they look,
// any other code in a colour of its own.
QColor SheetColour(const QString& colourCode);

// One band of the side view: the layers of one assignment row.
struct TDrawnBand {
    int row = 0; // index into the load's rows
    int layers = 0;
    QRectF rect;
    double layerHeight = 0;
    QString
        label; // "1) 3000×1200, 10 шт., 10 рядов"; on a page "1) 3000×1200 мм\n10 шт., 10 рядов"
    QRectF labelRect;
};

// A dimension line with its measure in mm.
struct TDimension {
    QLineF line;
    QString text;
    QRectF textRect;
};

// The top view of one row's layer on the pallet.
struct TDrawnTop {
    int row = 0;
    QRectF pallet; // the pallet's outline
    std::vector<QRectF> sheets;
    bool turned = false;
    QRectF number; // where the row's number stands: over the view on a page, left of it otherwise
};

// Where everything of a drawing goes, in the painter's units.
struct TPalletGeometry {
    QRectF figures;                     // the fill figures' lines
    double figureLineHeight = 0;        // of a line of the fill figures
    double lineHeight = 0;              // of a line of the other texts
    QRectF side;                        // the side view
    double mmAcross = 0;                // side view: units per mm along the pallet
    double mmUp = 0;                    // side view: units per mm of stack height
    QRectF base;                        // the pallet under the stack
    std::vector<TDrawnBand> bands;      // bottom to top
    std::optional<double> limitLine;    // height of the stack limit
    QRectF limitLabel;                  // "предел 50", above the limit line
    QRectF top;                         // the column of top views
    double mmTop = 0;                   // top views: units per mm
    std::vector<TDrawnTop> tops;        // bottom to top, as the bands
    std::vector<TDimension> dimensions; // pallet length and width, stack height
};

// How a drawing is laid out.
struct TDrawingLayout {
    double lineHeight = 12;       // a line of the labels, dimensions and top view numbers
    double figureLineHeight = 12; // a line of the fill figures
    // A printed page: the side view over the whole width with dimension lines, the top views in
    // rows below it. Otherwise (the window's pane) the top views stand in a column beside it.
    bool page = false;
    // On a page: the least a top view's pallet is drawn along, where the page has room.
    double leastTopView = 0;
    // The width of a text in the labels' font; estimated from the line height when not given.
    std::function<double(const QString&)> textWidth;
};

// Lays the drawing out in the area with lines of text of the given height.
TPalletGeometry PalletGeometry(const TPalletLoad& load, const QRectF& area, double lineHeight);
TPalletGeometry PalletGeometry(const TPalletLoad& load, const QRectF& area,
                               const TDrawingLayout& layout);

// The size of the drawing's texts in the painter's units (font pixel sizes).
struct TDrawingTextSizes {
    double text = 0;    // labels, dimensions, numbers
    double figures = 0; // the fill figures
    // The least a top view's pallet is drawn along, where the page has room.
    double leastTopView = 0;
};

// The least text of the drawing in the window's pane, in pixels.
inline constexpr int MinimumPaneTextPixels = 9;

// Paints the drawing into the area. Whether edges are smoothed is the painter's setting: a picture
// drawn without keeps its edges on whole pixels (crisp, and quick to paint and to store), the
// window smooths them as it scales.
void PaintPallet(QPainter& painter, const QRectF& area, const TPalletLoad& load);
// Paints the drawing as a printed page shows it, with texts of the given sizes.
void PaintPalletPage(QPainter& painter, const QRectF& area, const TPalletLoad& load,
                     const TDrawingTextSizes& sizes);

// Paints the drawing as a picture of the given size shows it: within a small margin, so that no
// frame is cut at the picture's edge.
void PaintPalletPicture(QPainter& painter, const QSize& pixels, const TPalletLoad& load);

// Paints horizontal lines in the painter's pen, the same pixels as drawLine paints for each. On a
// picture, a line one pixel wide and not smoothed covers the row of pixels its height falls in,
// from the column of its left end to the column of its right end: such lines are filled as those
// spans, where Qt's line drawing sets their pixels one at a time.
void PaintHorizontalLines(QPainter& painter, const std::vector<QLineF>& lines);

// The drawing as a picture of the given size on white.
QImage PalletImage(const TPalletLoad& load, const QSize& pixels);
// Where PalletImage paints everything, in the picture's pixels.
TPalletGeometry PalletPictureGeometry(const TPalletLoad& load, const QSize& pixels);

} // namespace korvane
