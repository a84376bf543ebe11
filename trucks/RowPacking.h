#pragma once

#include <vector>

namespace korvane {

// A row of pallets across the truck, as the packing into trucks sees it.
struct TRowSize {
    int depth = 0;     // mm of the truck's length
    double weight = 0; // kg
    int colour = 0;
};

// Packs rows into trucks of that length and payload, each truck filled in turn: its largest
// remaining row first (the larger of its shares of length and payload), then the rows whose
// depths fill the length left the most closely (a subset sum over the depths, the heavier rows
// of a depth first while the payload takes them), then any row that still fits. Where colours
// are kept, the rows of the first row's colour fill the truck before any other. Returns the
// trucks as lists of indexes into `rows`, taken from `pending`; deterministic.
std::vector<std::vector<int>> PackRowsClosely(const std::vector<TRowSize>& rows,
                                              const std::vector<int>& pending, int length,
                                              double payload, bool keepColours);

} // namespace korvane
