#pragma once

#include "StatementFrame.h"

#include <utility>

namespace korvane::test {

// The calculation in its set-based form: all its state lives in the working tables, and every test,
// total and choice is one statement over all positions or all pallets at once, so a run issues a
// few statements per pass whatever the size of the order. An oracle for the shipped engine, which
// must leave exactly its tables, and a figure for the benchmark.
class TSetBasedCalculationEngine : public TStatementFrame {
public:
    explicit TSetBasedCalculationEngine(TDbConnection& AConnection);

protected:
    void SplitLargePositions() override;
    void DistributeInitial() override;
    void SplitPallets() override;
    void TransferWholePallets() override;
    void RefinePalletSizes() override;

private:
    bool AnyPositionNeedsSplit();
    void HalvePositions();
    void CreatePalletPerColor();
    void PlacePositions();
    void DealOutRows();
    // Spare weight (each pallet's truncated) and spare rows over all pallets.
    std::pair<int, int> SpareTotals();
    // The unmarked pallet with most weight to spare and the heaviest pallet that fits on it;
    // 0 for either when there is none.
    std::pair<int, int> FindSourceAndTarget();
};

} // namespace korvane::test
