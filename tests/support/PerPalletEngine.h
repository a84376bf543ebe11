#pragma once

#include "StatementFrame.h"

namespace korvane::test {

// The calculation in its straightforward form: every measure is one small query about one pallet
// or position, asked again each time it is needed. Slow, but plainly the rules; the shipped engine
// must give exactly its result tables, so the tests compare the two.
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
    // Measures and tests; each reads the tables as the run has left them so far.
    static int CalcQuantityInRow(int AWidth, int ACount);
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
};

} // namespace korvane::test
