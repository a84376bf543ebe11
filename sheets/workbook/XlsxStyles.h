#pragma once

#include "Worksheet.h"

#include <QByteArray>
#include <QHash>
#include <vector>

namespace korvane {

// The cell formats of the whole workbook, each distinct one once, as the package's styles part
// lists them.
class TXlsxStyles {
public:
    TXlsxStyles();
    // The index of the format among the package's cell formats.
    int index(const TCellStyle& style);
    // The styles part.
    QByteArray xml() const;

private:
    int font(const TCellStyle& style);
    std::vector<TCellStyle> FFormats; // the first is the workbook's default
    QHash<TCellStyle, int> FFormatIndex;
    std::vector<TCellStyle> FFonts;
    QHash<TCellStyle, int> FFontIndex; // the fonts: formats of a font only
};

} // namespace korvane
