#pragma once

#include <QString>
#include <QStringList>

namespace korvane {
class TDbConnection;
}

namespace korvane::bench {

// The forms of the calculation the benchmark compares, by name.
QStringList FormNames();
// One whole calculation run of the named form on the connection.
void RunForm(const QString& name, TDbConnection& connection);

} // namespace korvane::bench
