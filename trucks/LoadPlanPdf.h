#pragma once

#include "LoadPlan.h"
#include "OrderPallets.h"

#include <QString>

namespace korvane {

// The printed loading plan: an A4 landscape page for each truck (more where its loading order
// runs on), with the floor to scale seen from above, each pallet's number, colour code and
// weight, the centre of gravity and the span where it may lie, each axle's load against its
// limit, the truck's totals and the loading order; a page of the pallets that fit no truck.
// Replaces the file only once the document is whole; refuses a target that is not a regular
// file or is one of the open database's files, and a plan without pallets.
void WriteLoadPlanPdf(const TLoadPlan& plan, const TOrderPallets& order, const QString& fileName);

} // namespace korvane
