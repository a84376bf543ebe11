/*
 * Runs the calculation's SQL as single statements: two reads that each check for cancellation and
 * then open a fresh query, and two updates that leave joining, grouping and filtering to the
 * database. Both updates pass one complete text to ExecSQLText, so no row is fetched here.
 */
#include "StatementFrame.h"

#include "TextRules.h"

namespace korvane::test {

// A null in the first column gives ADefault, so a max() over no rows does too.
double TStatementFrame::QueryFloat(const QString& ASql, double ADefault) {
    CheckCanceled();
    const auto query = CreateQuery();
    query->setSql(ASql);
    query->open();
    const QVariant value = query->value(0);
    return value.isNull() ? ADefault : value.toDouble();
}

QVariantList TStatementFrame::QueryValues(const QString& ASql) {
    CheckCanceled();
    const auto query = CreateQuery();
    query->setSql(ASql);
    query->open();
    QVariantList values;
    // With no rows the list stays empty, which a caller can tell from a row of nulls.
    if (!query->isEmpty()) {
        for (int column = 0; column < query->fieldCount(); ++column)
            values.append(query->value(column));
    }
    return values;
}

// The pallet's length comes from the sheet's Width and its width from Height times QuantityInRow:
// three sheets of Height 400 in a row give W = 1200. Each maximum is taken separately, so the four
// may come from different rows. Pallets without solutions keep their values.
void TStatementFrame::UpdatePalletSizes() {
    ExecSQLText(QStringLiteral(
        "update Palletes set Length = s.L, Width = s.W, MaxH = s.H, MaxW = s.MW from "
        "(select max(ap.Width) L, max(ap.Height*sol.QuantityInRow) W, max(m.MaxH) H, "
        "max(a.MaxW) MW, sol.PalleteID from Solutions sol "
        "inner join ApplicatePositions ap on ap.ID = sol.PosID "
        "inner join Applicates a on a.ID = ap.ApplicateID "
        "inner join Materials m on m.ID = a.MatID group by sol.PalleteID) s "
        "where s.PalleteID = Palletes.ID"));
}

// A null comment joined with a blank is null, so coalesce starts the note without a leading blank.
// Width 1000 with three sheets of Height 400 is marked, as 1000 < 1200.
void TStatementFrame::MarkRowsToTurn() {
    ExecSQLText(QStringLiteral("update Solutions set Comment = coalesce(Solutions.Comment || ' ', "
                               "'') || '") +
                TurnNote +
                QStringLiteral("' from ApplicatePositions ap where ap.ID = Solutions.PosID and "
                               "ap.Width < ap.Height * Solutions.QuantityInRow"));
}

} // namespace korvane::test
