#pragma once

#include <QSqlDatabase>
#include <QString>

namespace korvane::bench {

struct TBaselineResult {
    double seconds = 0;
    int positions = 0;
};

// Imports a ";"-separated CSV order sheet of the benchmark's kind in the least work it takes (see
// ImportBaseline.cpp) into the database of the open connection: the yardstick of the import.
TBaselineResult RunBaseline(QSqlDatabase& db, const QString& file);

} // namespace korvane::bench
