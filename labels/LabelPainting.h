#pragma once

#include <QFont>
#include <QStringList>

class QPainter;
class QPaintDevice;
class QRectF;

namespace korvane {

struct TPalletLabel;

// A text set to a width: the font size it takes and its lines, top down.
struct TFittedText {
    QFont font;
    QStringList lines;
    double lineHeight = 0, ascent = 0; // points
    double height() const { return double(lines.size()) * lineHeight; }
};

// How a text gives way to a narrow room: on one line as long as that keeps it at four fifths of
// its `largest` size or more, else at the largest size from `largest` down to `smallest` points at
// which it takes at most `maxLines` lines (broken between words, inside a word too long for a
// line); at the smallest size it takes as many lines as it needs, never cut. Texts that must stay
// whole (the order number, the customer) are set this way.
struct TTextFit {
    double largest = 0, smallest = 0;
    int maxLines = 1;
    bool bold = false;
};
TFittedText FitText(const QPaintDevice& device, const QString& text, double width,
                    const TTextFit& fit);

// The label's font, DejaVu Sans, of a size in points on a device of 72 dots to the inch.
QFont LabelFont(double points, bool bold);

// Paints one label into a rectangle of points (an A6 label, 105 x 148 mm, or 4 x 6 inches), laid
// out as a logistic label: the order, the customer and "Поддон N из M" at the top, the pallet's
// colour, sizes, sheets, weight and date beside its QR code, the SSCC's GS1-128 barcode with its
// human-readable line at the bottom. Throws when a code cannot be encoded.
void PaintPalletLabel(QPainter& painter, const QRectF& rect, const TPalletLabel& label);

} // namespace korvane
