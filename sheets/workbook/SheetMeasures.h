#pragma once

#include "Worksheet.h"

#include <QString>
#include <QVariant>
#include <algorithm>
#include <cmath>

// How the sheet model measures what it holds as the spreadsheet application would: columns in
// characters of the default font, rows fitted to their fonts, texts estimated without font
// metrics.

namespace korvane::sheet_measures {

// Calibri 11, the default font, has a maximum digit width of 7 pixels; a column of width w
// characters is w * 7 + 5 pixels wide.
inline constexpr double MaxDigitPixels = 7;
inline constexpr double ColumnPaddingPixels = 5;
inline constexpr double PointsPerPixel = 72.0 / 96.0;
inline constexpr double MaxColumnWidth = 255;

inline double columnPixels(double width) {
    if (width < 1)
        return std::floor(width * (MaxDigitPixels + ColumnPaddingPixels) + 0.5);
    return std::floor(width * MaxDigitPixels + ColumnPaddingPixels);
}

// Height of a row that fits a font, in points, in steps of a pixel (0.75 pt): Calibri 11 gives
// the default 15, Calibri 14 gives 18.75.
inline double rowHeightForFont(double fontSize) {
    return std::ceil(fontSize * 4.0 / 3.0 / PointsPerPixel - 0.01) * PointsPerPixel;
}

// An estimate of a text's width in pixels at Calibri 11 (see textPixels).
inline double textUnits(const QString& text) {
    double pixels = 0;
    for (const QChar c : text) {
        if (c.isSpace())
            pixels += 3.5;
        else if (c.isDigit())
            pixels += MaxDigitPixels;
        else if (c.isUpper())
            pixels += 8.5;
        else if (c.isLetter())
            pixels += 7;
        else
            pixels += 4.5;
    }
    return pixels;
}

inline double scaledPixels(double units, const TCellStyle& style) {
    double pixels = units * (style.fontSize / 11.0);
    if (style.bold)
        pixels *= 1.08;
    return pixels;
}

// An estimate of a text's width in pixels; the writer has no font metrics of its own, and a
// column that comes out slightly wide is better than a text cut short.
inline double textPixels(const QString& text, const TCellStyle& style) {
    return scaledPixels(textUnits(text), style);
}

// The width in characters of a column fitted to a value this many pixels wide.
inline double fittedColumnWidth(double pixels) {
    return std::min(MaxColumnWidth,
                    std::ceil((pixels + MaxDigitPixels) / MaxDigitPixels * 100) / 100);
}

inline QString shownText(const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return QString::number(value.toDouble(), 'g', 11);
}

inline bool overlaps(const TWorksheetWriter::Area& a, const TWorksheetWriter::Area& b) {
    return a.firstRow <= b.lastRow && b.firstRow <= a.lastRow && a.firstColumn <= b.lastColumn &&
           b.firstColumn <= a.lastColumn;
}

} // namespace korvane::sheet_measures
