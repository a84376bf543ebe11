#include "CellTexts.h"

#include "Worksheet.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// Calibri 11, the default font, has a maximum digit width of 7 pixels; a column of width w
// characters is w * 7 + 5 pixels wide.
constexpr double MaxDigitPixels = 7;
constexpr double ColumnPaddingPixels = 5;
constexpr double MaxColumnWidth = 255;
constexpr double PointsPerPixel = 72.0 / 96.0;
// A line of wrapped text takes the font's line spacing (Calibri's is 1.22 of its size, rounded
// up); the row adds a pixel above and below.
constexpr double WrappedLineSpacing = 1.25;
constexpr double WrappedRowPadding = 2 * PointsPerPixel;

double charUnits(QChar c) {
    if (c.isSpace())
        return 3.5;
    if (c.isDigit())
        return MaxDigitPixels;
    if (c.isUpper())
        return 8.5;
    if (c.isLetter())
        return 7;
    return 4.5;
}

} // namespace

QString CellShownText(const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return QString::number(value.toDouble(), 'g', 11);
}

double TextUnits(const QString& text) {
    double pixels = 0;
    for (const QChar c : text)
        pixels += charUnits(c);
    return pixels;
}

double ScaledTextPixels(double units, const TCellStyle& style) {
    double pixels = units * (style.fontSize / 11.0);
    if (style.bold)
        pixels *= 1.08;
    return pixels;
}

double TextPixels(const QString& text, const TCellStyle& style) {
    return ScaledTextPixels(TextUnits(text), style);
}

double FittedColumnWidth(double pixels) {
    return std::min(MaxColumnWidth,
                    std::ceil((pixels + MaxDigitPixels) / MaxDigitPixels * 100) / 100);
}

double ColumnPixels(double width) {
    if (width < 1)
        return std::floor(width * (MaxDigitPixels + ColumnPaddingPixels) + 0.5);
    return std::floor(width * MaxDigitPixels + ColumnPaddingPixels);
}

double ColumnTextPixels(double width) {
    return std::max(1.0, ColumnPixels(width) - ColumnPaddingPixels - MaxDigitPixels);
}

int WrappedLines(const QString& text, const TCellStyle& style, double pixels) {
    const double room = std::max(1.0, pixels);
    const double scale = ScaledTextPixels(1, style);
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
