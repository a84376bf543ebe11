#pragma once

namespace korvane {

// Sheets laid side by side in one row of a pallet, from the sheet width (mm) and the sheet count:
// 4 up to 300 mm, 3 up to 400, 2 up to 750, else 1; a smaller positive count is taken as it is.
constexpr int CalcQuantityInRow(int sheetWidth, int count) {
    int base = 1;
    if (sheetWidth <= 300)
        base = 4;
    else if (sheetWidth <= 400)
        base = 3;
    else if (sheetWidth <= 750)
        base = 2;
    const int result = (count > 0 && count < base) ? count : base;
    return result < 1 ? 1 : result;
}

} // namespace korvane
