#include "CellTexts.h"

#include "SheetMeasures.h"

#include <algorithm>
#include <cmath>

namespace korvane {

using namespace sheet_measures;

namespace {

// A line of wrapped text takes the font's height (Calibri's is 1.22 of its size, rounded up);
// the row adds a pixel above and below.
constexpr double WrappedLineSpacing = 1.25;
constexpr double WrappedRowPadding = 2 * PointsPerPixel;

double charUnits(QChar c) {
    return textUnits(QString(c));
}

} // namespace

double ColumnTextPixels(double width) {
    return std::max(1.0, columnPixels(width) - ColumnPaddingPixels - MaxDigitPixels);
}

int WrappedLines(const QString& text, const TCellStyle& style, double pixels) {
    const double room = std::max(1.0, pixels);
    const double scale = scaledPixels(1, style);
    int lines = 1;
    double line = 0; // pixels of the line so far, its trailing spaces not counted
    double spaces = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('\n')) {
            ++lines, line = 0, spaces = 0, ++i;
            continue;
        }
        if (text[i].isSpace()) {
            spaces += charUnits(text[i]) * scale;
            ++i;
            continue;
        }
        qsizetype end = i;
        double word = 0;
        while (end < text.size() && !text[end].isSpace())
            word += charUnits(text[end++]) * scale;
        if (line > 0 && line + spaces + word > room) {
            ++lines;
            line = 0;
        } else if (line > 0) {
            line += spaces;
        }
        spaces = 0;
        // A word wider than a line is broken where the line ends.
        for (; i < end; ++i) {
            const double c = charUnits(text[i]) * scale;
            if (line > 0 && line + c > room) {
                ++lines;
                line = 0;
            }
            line += c;
        }
    }
    return lines;
}

double WrappedRowHeight(int lines, double fontSize) {
    const double points = lines * fontSize * WrappedLineSpacing + WrappedRowPadding;
    return std::ceil(points / PointsPerPixel - 0.01) * PointsPerPixel;
}

} // namespace korvane
