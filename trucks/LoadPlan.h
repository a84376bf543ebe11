#pragma once

#include "TruckTypes.h"

#include <QString>
#include <utility>
#include <vector>

namespace korvane {

// A pallet as the plan takes it: its key and number in the order's pallet list, its colour code,
// its measures (mm: length, width, height from the floor to the top of the stack) and weight (kg).
struct TLoadPallet {
    int id = 0;
    int number = 0;
    QString colourCode;
    int length = 0, width = 0, height = 0;
    double weight = 0;
};

// A pallet where the plan puts it: `x` mm from the front wall to its front edge, `y` mm from the
// left wall to its left edge, `length` along the truck and `width` across (turned when the
// pallet's own length lies across); level 0 on the floor, level 1 on another pallet.
struct TPlacedPallet {
    TLoadPallet pallet;
    int x = 0, y = 0;
    int length = 0, width = 0;
    bool turned = false;
    int level = 0;
    int loadOrder = 0; // 1, 2, ... in the order the loaders put the pallets in
};

// The load one support carries, the empty vehicle's share included, and its limit.
struct TAxleLoad {
    QString name;
    double load = 0, limit = 0;
};

// One truck of the plan.
struct TTruckLoad {
    int number = 0;
    double weight = 0;                   // kg of pallets
    std::vector<TAxleLoad> axles;        // none for a type without axle figures
    double centre = 0;                   // the load's centre of gravity, mm from the front wall
    double centreMin = 0, centreMax = 0; // where it may lie with every axle within its limit
    double floorUsed = 0;                // m² of floor under pallets
    std::vector<TPlacedPallet> pallets;  // in loading order
};

// A pallet that no truck of the type can carry, and why.
struct TUnplacedPallet {
    TLoadPallet pallet;
    QString reason;
};

struct TLoadPlan {
    TTruckType truck;
    std::vector<TTruckLoad> trucks;
    std::vector<TUnplacedPallet> unplaced;
};

// The statics of a truck type: what each support carries for a load of `weight` kg whose centre
// of gravity lies `centre` mm from the front wall, and the span of centres that keeps every
// support within its limit (the whole floor for a type without axle figures; empty, first above
// second, where none does).
std::vector<TAxleLoad> AxleLoads(const TTruckType& truck, double weight, double centre);
std::pair<double, double> AllowedCentre(const TTruckType& truck, double weight);

} // namespace korvane
