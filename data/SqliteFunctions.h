#pragma once

#include <array>

struct sqlite3;

namespace korvane {

struct PalletMeasure;

// The schema's server functions (pw, ph, pwa, pha, QtyInRow, like) registered on one embedded
// connection; they must be registered on every connection that reads pallets. The measure
// functions keep their statements prepared from one call to the next. SQLite does not close a
// connection while it has statements, so finalizeStatements() must run before every close of the
// connection (a later call prepares again). What the functions keep lives as long as the
// connection; this object only reaches it, and must not be used once the connection closed.
class TSqliteFunctions {
public:
    explicit TSqliteFunctions(sqlite3* db);
    void finalizeStatements();

private:
    std::array<PalletMeasure*, 4> FMeasures{};
};

} // namespace korvane
