#pragma once

#include "CalculationFrame.h"

namespace korvane {

// Distributes the sheets of all working order positions onto pallets by colour, stack height and
// weight. All its state lives in the working tables; it borrows the connection it is given and
// runs the whole calculation in one transaction on it.
class TPalletCalculationEngine : public TCalculationFrame {
public:
    explicit TPalletCalculationEngine(TDbConnection& AConnection);

    // Raises ECalculationCanceled or the database's error after rolling everything back.
    void Execute();

protected:
    // The five stages, in the order Execute runs them.
    void SplitLargePositions();
    void DistributeInitial();
    void SplitPallets();
    void TransferWholePallets();
    void RefinePalletSizes();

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

} // namespace korvane
