#pragma once

#include "CalculationFrame.h"

#include <utility>

namespace korvane {

// Distributes the sheets of all working order positions onto pallets by colour, stack height and
// weight. All its state lives in the working tables; it borrows the connection it is given and
// runs the whole calculation in one transaction on it.
//
// Every test, total and choice is one statement over all positions or all pallets at once, so a
// run issues a few statements per pass whatever the size of the order.
class TPalletCalculationEngine : public TCalculationFrame {
public:
    explicit TPalletCalculationEngine(TDbConnection& AConnection);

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
    // Runs the statement that writes one row for the first row of a query, if it has one: used
    // where a value missing from that row would make the statement invalid, so that the run fails
    // with the database's own error.
    void FailOnFirstRow(const QString& ARowsSql,
                        const std::function<QString(const TQuery&)>& AStatement);
};

} // namespace korvane
