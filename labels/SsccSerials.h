#pragma once

#include <QString>
#include <QtGlobal>

namespace korvane {

class TDbConnection;

// The counter the serial references of the pallets' SSCCs come from (table SsccSerials, one row),
// so that no two labels printed from one database carry the same SSCC.

// Takes the next `count` serials in one writer transaction and returns the first; the others
// follow it. A database made before the counter existed gets its table here.
qint64 TakeSsccSerials(TDbConnection& connection, int count);

// The SSCC of a serial under a GS1 company prefix: extension digit 0, the prefix, the serial
// filled with zeros to 16 digits in all, the check digit. Throws when the prefix is not 6 to 12
// digits or the serial does not fit beside it.
QString ComposeSscc(const QString& companyPrefix, qint64 serial);

} // namespace korvane
