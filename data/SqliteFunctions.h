#pragma once

struct sqlite3;

namespace korvane {

// Registers the schema's server functions (pw, ph, pwa, pha, QtyInRow) on an embedded connection.
// They must be registered on every connection that reads pallets.
void registerSqliteFunctions(sqlite3* db);

} // namespace korvane
