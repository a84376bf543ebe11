#pragma once

#include "CalculationFrame.h"

namespace korvane::test {

// What the two statement forms of the calculation share beyond the shipped frame: reads of one
// value or one row, and the statements of the last stage that work on the tables at once.
class TStatementFrame : public TCalculationFrame {
protected:
    using TCalculationFrame::TCalculationFrame;

    double QueryFloat(const QString& ASql, double ADefault = 0);
    // The first row of a result (empty when there is none), after a cancel check.
    QVariantList QueryValues(const QString& ASql);

    // Stored length, width and limits of every pallet that holds rows.
    void UpdatePalletSizes();
    // Appends the turning note to every row that is wider than its sheets are long.
    void MarkRowsToTurn();
};

} // namespace korvane::test
