#pragma once

namespace korvane {

// What the programs take from a dialog, the command line or an order sheet: values the
// calculation handles on both engines without overflow, and texts that the database, the grids
// and a workbook cell all hold. Checked where the values enter; nothing outside is stored.
struct TValueLimits {
    // Length and width of a sheet, whole millimetres.
    static constexpr int MinSheetSize = 1;
    static constexpr int MaxSheetSize = 10'000;
    // Sheets of one order position.
    static constexpr int MinQuantity = 1;
    static constexpr int MaxQuantity = 100'000;
    // Weight limit of a pallet, kilograms: above 0, at most this.
    static constexpr double MaxPalletWeight = 10'000;
    // Order number, customer, colour code and colour name.
    static constexpr int MaxNameLength = 255;
    // Order comment and position comment.
    static constexpr int MaxCommentLength = 1'000;
};

} // namespace korvane
