#pragma once

#include <QString>

namespace korvane {

// The tables an order lives in, working or archived, with the functions that measure a pallet
// in them (weight and height in sheets).
struct TOrderTables {
    QString orders, positions, pallets, solutions, weight, height;
};

extern const TOrderTables WorkingTables;
extern const TOrderTables ArchiveTables;

// Joins of a pallet ("p") with its colour ("c"), assignments ("s"), order ("a"), positions ("ap")
// and material ("m").
QString PalletJoins(const TOrderTables& t);

} // namespace korvane
