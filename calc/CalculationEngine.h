#pragma once

#include "CalculationFrame.h"
#include "WorkingRows.h"

#include <memory>

namespace korvane {

// Distributes the sheets of all working order positions onto pallets by colour, stack height and
// weight, in one transaction on the connection it borrows.
//
// A run reads the working rows it needs once (positions with their orders and materials, and,
// when a stage starts from them, the pallets and their rows), makes every decision of the five
// stages on them in memory, and writes the result back in a few statements of many rows each.
// The tables it leaves, keys included, are those that the stages' statements leave when they
// run on the tables themselves; each rule below names the statement it reproduces.
class TPalletCalculationEngine : public TCalculationFrame {
public:
    explicit TPalletCalculationEngine(TDbConnection& AConnection);
    ~TPalletCalculationEngine() override;

protected:
    void RunStages() override;
    // Each stage called on its own reads the rows, runs, and writes them back.
    void SplitLargePositions() override;
    void DistributeInitial() override;
    void SplitPallets() override;
    void TransferWholePallets() override;
    void RefinePalletSizes() override;

private:
    template <class Stage> void InStage(Stage AStage);
    // The rows, read on first use: positions with their orders, and pallets with their rows
    // unless stage 2 has thrown them away.
    TWorkingRows& Positions();
    TWorkingRows& Pallets();
    void ReadPositions();
    void ReadPallets();
    void WriteBack();
    void WritePositions();
    void WritePallets();
    void WriteSolutions();
    // Runs an insert of many rows that returns the new keys; the keys in ascending order are those
    // of the rows in the order they were listed.
    std::vector<qint64> InsertReturningKeys(const QString& AInsert, const QStringList& ARows);
    // The run fails here as the statements do: what has been decided so far is written, then the
    // statement that a missing value makes invalid is run and raises the database's error.
    [[noreturn]] void Fail(const std::function<QString()>& ARowsSql,
                           const std::function<QString(const TQuery&)>& AStatement);

    void HalvePositions();
    void SplitPalletsPass();
    void DealOutRows();
    std::pair<int, int> SpareTotals() const;
    int FindSourcePallet() const;
    int FindTargetPallet(int ASource) const;

    std::unique_ptr<TWorkingRows> FRows;
};

} // namespace korvane
