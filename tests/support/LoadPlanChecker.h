#pragma once

#include "LoadPlan.h"

#include <QStringList>
#include <vector>

namespace korvane::test {

// Checks a loading plan against the pallets it was made for, with geometry and statics of its
// own: every pallet on exactly one truck or named as unplaced; on the floor inside the load
// space, as long and wide as the pallet (turned or not) and within the inner height; no two on one
// level overlapping; an upper pallet only where the type allows it, wholly on one lower pallet at
// least as long, as wide and as heavy; each truck within its payload and each axle within its
// limit (worked out again from the pallets' weights and centres); the loading order numbering
// every pallet of a truck once, a lower pallet before the one on it. Returns the faults found.
QStringList CheckLoadPlan(const TLoadPlan& plan, const std::vector<TLoadPallet>& pallets);

// The fewest trucks any plan can do with, for a type without stacking: the largest of the total
// weight over the payload and the floor the pallets need over the floor, rounded up, and what the
// pallets that cannot share a row (wider than half the load space however they stand) need of the
// truck's length one behind another. The floor needed is the pallets' area, or more where wide
// pallets leave room beside them that too few narrow ones can fill. Pallets that fit no truck are
// left out.
int LowerBoundOfTrucks(const std::vector<TLoadPallet>& pallets, const TTruckType& truck);

} // namespace korvane::test
