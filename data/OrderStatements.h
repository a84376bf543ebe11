#pragma once

#include "SqlDialect.h"

#include <QString>
#include <functional>

namespace korvane {

// The tables an order lives in, working or archived, with the functions that measure a pallet
// in them (weight and height in sheets).
struct TOrderTables {
    QString orders, positions, pallets, solutions, weight, height;
};

extern const TOrderTables WorkingTables;
extern const TOrderTables ArchiveTables;

// The statements that read orders, positions, pallets and pallet contents, for the grids, the
// command line and the layout report alike. Each is one query over the working tables, "union
// all", and the same query over the archive twins; an ordering at the end orders the whole union.
class TOrderStatements {
public:
    explicit TOrderStatements(const SqlDialect& dialect) : FDialect(dialect) {}

    // The order list for a condition over the order alias "a"; no condition lists every order.
    // The material's name is the column "Name_1".
    QString OrderList(const QString& uslovie) const;
    // The positions of an order with their colour's code and name; parameter apid.
    QString Positions() const;
    // The pallets that carry sheets of an order, numbered from 1 by colour code, length and width;
    // the order's key is the parameter of the given name.
    QString Pallets(const QString& parameter) const;
    // What lies on a pallet for an order, as the contents grid shows it; parameters apid, pdid.
    QString PalletContents() const;

    // The layout report's reads. Pieces and area of an order as one text ("120 шт./ 45.6 м2")
    // in the column "stroka", one row per half; parameter apno.
    QString OrderTotals() const;
    // The pallet's size, colour, customer ("Name2") and order number ("NoZayavki"); parameters
    // apno (order) and ptno (pallet).
    QString ReportPalletHeader() const;
    // What lies on the pallet as the report lists it, smallest length x width x pieces per row
    // first: "QtyInRow" is the area of the position, "QtyInRow2" the pieces per row and "Height"
    // the thickness; parameters apno and ptno.
    QString ReportPalletContents() const;

    // The newest order (the highest key) with its date.
    static QString NewestOrder();

private:
    // The working half, "union all", the archive half.
    static QString bothHalves(const std::function<QString(const TOrderTables&)>& half);
    // One half of a pallet list: the pallet's columns, then the extra ones, from the pallet joins
    // and the extra joins, under the condition, one row per pallet.
    QString palletsHalf(const TOrderTables& t, const QString& columns, const QString& joins,
                        const QString& condition, const QString& grouping) const;

    // A half of an order's pallet list with the measures joined in.
    QString measuredPalletsHalf(const TOrderTables& t, const QString& measures,
                                const QString& condition) const;

    SqlDialect FDialect;
};

} // namespace korvane
