/*
 * Holds the two sets of table and function names an order can be read through, and the join text
 * that works with either. A caller picks a set and passes it to PalletJoins(), so one query text
 * serves working and archived orders.
 */
#include "OrderTables.h"

namespace korvane {

// Filled by position: the order of the strings must follow the fields of TOrderTables.
const TOrderTables WorkingTables{QStringLiteral("Applicates"), QStringLiteral("ApplicatePositions"),
                                 QStringLiteral("Palletes"),   QStringLiteral("Solutions"),
                                 QStringLiteral("pw"),         QStringLiteral("ph")};
const TOrderTables ArchiveTables{QStringLiteral("Applicates_archive"),
                                 QStringLiteral("ApplicatePositions_archive"),
                                 QStringLiteral("Palletes_archive"),
                                 QStringLiteral("Solutions_archive"),
                                 QStringLiteral("pwa"),
                                 QStringLiteral("pha")};

QString PalletJoins(const TOrderTables& t) {
    // Inner joins drop a pallet that has no assignment. The trailing space lets a caller append
    // its "where" directly.
    return QStringLiteral("from %1 p inner join Colors c on c.ID = p.ColorID "
                          "inner join %2 s on s.PalleteID = p.ID "
                          "inner join %3 a on a.ID = s.ApplicateID "
                          "inner join %4 ap on ap.ID = s.PosID "
                          "inner join Materials m on m.ID = a.MatID ")
        .arg(t.pallets, t.solutions, t.orders, t.positions);
}

} // namespace korvane
