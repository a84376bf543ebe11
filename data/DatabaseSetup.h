#pragma once

#include "DbConnection.h"

#include <QString>
#include <functional>

namespace korvane {

class TDataModule1;

// Creates the database the parameters name and fills it from the engine's schema script found in
// scriptFolder. Fails, changing nothing, when the database exists already.
void CreateKorvaneDatabase(const ConnectionParams& params, const QString& scriptFolder);

// Adds a few customers and orders dated today with their positions: two archived, one working.
// When given, calculateOrder runs right after each order is written, before it is archived.
void AddDemoOrders(TDataModule1& dataModule, const std::function<void()>& calculateOrder = {});

} // namespace korvane
