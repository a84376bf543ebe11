#pragma once

#include "LoadPlan.h"

#include <QJsonObject>

namespace korvane {

// A truck type as the command line gives it: name, inner measures (mm), payload (kg), stacking,
// and the axle figures where the type has them.
QJsonObject TruckTypeJson(const TTruckType& type);

// The plan as `korvane trucks --format json` prints it:
// {"truck": {type}, "trucks": [{"number", "weight", "axles": [{"name", "load", "limit"}],
//  "pallets": [{"id", "number", "x", "y", "length", "width", "height", "weight", "level",
//  "load_order"}]}], "unplaced": [{"id", "number", "reason"}]}
QJsonObject LoadPlanJson(const TLoadPlan& plan);

// Whole kilograms of a weight as the JSON form gives it (to a tenth), so that the table, the
// printed plan and the JSON agree.
QString WholeKg(double kg);

} // namespace korvane
