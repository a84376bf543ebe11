#pragma once

#include "LoadPlan.h"

#include <QString>
#include <vector>

namespace korvane {

class TDbConnection;

// The height of the wooden pallet under a stack of sheets, mm.
constexpr int PalletBaseHeight = 150;

// An order's pallets as the calculation left them, for the truck plan.
struct TOrderPallets {
    int order = 0;
    QString number, customer;
    std::vector<TLoadPallet> pallets;
};

// Reads the order and its pallets in one snapshot, numbered as the order's pallet list numbers
// them: length and width as stored, the weight as the list shows it, the height the pallet's rows
// of sheets times the material's thickness on the pallet's base. Throws when the order is missing.
TOrderPallets ReadOrderPallets(TDbConnection& connection, int order);

} // namespace korvane
