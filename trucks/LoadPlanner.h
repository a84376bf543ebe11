#pragma once

#include "LoadPlan.h"

#include <vector>

namespace korvane {

// Plans the loading of an order's pallets onto trucks of one type; it knows no database and no
// window. The same pallets and type always give the same plan, whatever order they come in.
//
// How: pallets that no truck of the type can carry are set aside with the reason. Where the
// type allows stacking, a pallet goes onto one at least as long, as wide and as heavy when the
// two stay within the inner height. The floor units are then laid in rows across the width: the
// deepest first, each into the open row where it leaves the least floor unused (beside the row's
// pallets, or behind a narrower one in the same lane), a new row where none takes it. The rows go
// into trucks one truck at a time, the largest share of length or payload first and then the
// rows whose depths fill the length left most closely (or by first fit decreasing where that
// takes fewer trucks). In each truck the rows are ordered, front wall first, so that the centre
// of gravity keeps every axle within its limit; a truck where no order does that gives up its
// heaviest row to another truck. This is done for five ways of building rows, each keeping the
// rows of one colour together and not; the plan with fewer trucks wins, then the one that splits
// fewer colours.
class TLoadPlanner {
public:
    static TLoadPlan Plan(const std::vector<TLoadPallet>& pallets, const TTruckType& truck);
};

} // namespace korvane
