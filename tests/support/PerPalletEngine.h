#pragma once

#include "StatementFrame.h"

namespace korvane::test {

// The calculation in its straightforward form: every measure is one small query about one pallet
// or position, asked again each time it is needed. Slow, but plainly the rules; the shipped engine
// must give exactly its result tables, so the tests compare the two. It shares none of the rules
// with the other forms: the sheets per row, the stored pallet sizes, the turning notes and the
// statements that write one row (which fail on a missing value) are its own, written apart from
// the shared ones, so that a fault in those shows as a difference.
class TPerPalletCalculationEngine : public TStatementFrame {
public:
    explicit TPerPalletCalculationEngine(TDbConnection& AConnection);

    // The stages, callable one by one by tests that prepare the tables a stage starts from.
    void SplitLargePositions() override;
    void DistributeInitial() override;
    void SplitPallets() override;
    void TransferWholePallets() override;
    void RefinePalletSizes() override;

protected:
public:
    // Sheets side by side in a row of sheets of that width: four up to 300 mm, three up to 400,
    // two up to 750, one above; never more than there are.
    static int SheetsPerRow(int AWidth, int ACount);

protected:
    // Measures and tests; each reads the tables as the run has left them so far.
    bool PositionTooHigh(int APosition);
    bool PositionTooHeavy(int APosition);
    double PalletWeight(int APallet);
    int PalletRows(int APallet);
    int PalletMaxH(int APallet);
    double PalletMaxW(int APallet);
    double PalletSpareWeight(int APallet);
    int PalletSpareRows(int APallet);
    bool PalletTooHigh(int APallet);
    bool PalletTooHeavy(int APallet);
    bool AnyPositionNeedsSplit();
    bool AnyPalletNeedsSplit();
    int TotalSpareWeight();
    int TotalSpareRows();
    int FindSourcePallet();
    int FindTargetPallet(int ASource);

private:
    void SplitPosition(const TQuery& ARow);
    void DealOutRows();
    // Each pallet that holds rows: the longest sheet, the widest row, the material's and the
    // order's limits, each asked on its own.
    void StorePalletSizes();
    // The turning note on each row wider than its sheets are long, row by row.
    void NoteRowsToTurn();
    // One-row statements from a result row; a missing value leaves the statement invalid.
    static QString Literal(const QVariant& AValue);
    static QString PartInsert(const TQuery& APosition);
    static QString PlacementInsert(const TQuery& APosition, int APallet);
    static QString NewPalletInsert(const QVariant& AColor);
    static QString FirstPalletOf(const QVariant& AColor);
    static QString SplitOffInsert(const TQuery& APallet);
};

} // namespace korvane::test
