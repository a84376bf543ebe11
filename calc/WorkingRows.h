#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace korvane {

// A column value that may be NULL.
using TNullInt = std::optional<qint64>;
using TNullFloat = std::optional<double>;

// An order with its material, as the measures join them: a missing material row leaves
// hasMaterial false.
struct TCalcOrder {
    qint64 id = 0;
    TNullFloat maxW; // Applicates.MaxW
    bool hasMaterial = false;
    TNullFloat weight1m2; // Materials.Weight1m2
    TNullInt maxH;        // Materials.MaxH
};

// A row of ApplicatePositions. Rows are kept in key order: the rows read, then the parts split
// off in the order they were made, which is the order in which the database hands out their keys.
struct TCalcPosition {
    qint64 key = 0;  // 0 for a part not written yet
    int parent = -1; // a part: the position it was split from
    TNullInt applicateId, width, height, colorId, quantity;
    int order = -1; // index of the position's order (ApplicateID), -1 when it has none
    bool quantityChanged = false;
};

// A row of Solutions, in key order like the positions.
struct TCalcSolution {
    qint64 key = 0; // 0 for a row not written yet
    TNullInt applicateId, posId, palleteId, quantityInRow, quantity;
    std::optional<QString> comment;
    int position = -1; // index of the position PosID names, -1 when there is none
    int pallet = -1;   // index of the pallet PalleteID names, -1 when there is none
    int order = -1;    // index of the order ApplicateID names, -1 when there is none
    bool changed = false;
};

// A row of Palletes, in key order like the positions, with its measures.
struct TCalcPallet {
    qint64 key = 0; // 0 for a pallet not written yet
    TNullInt colorId, length, width, maxH;
    TNullFloat maxW;
    std::optional<QString> number;
    int splitFrom = -1; // during a pass of stage 3: the pallet this one was made to split
    bool removed = false;
    bool changed = false;
    std::vector<int> solutions; // its rows, in key order

    // Measures of its rows (see TWorkingRows::Measure).
    double weight = 0;
    qint64 rows = 0;
    qint64 limitH = 0;
    double limitW = 0;

    double spareWeight() const { return limitW - weight; }
    qint64 spareRows() const { return limitH - rows; }
    bool overLimit() const { return rows > limitH || limitW < weight; }
};

// The working rows of one calculation, held in memory between reading them once and writing the
// result back.
struct TWorkingRows {
    std::vector<TCalcOrder> orders;
    std::vector<TCalcPosition> positions;
    std::vector<TCalcPallet> pallets;
    std::vector<TCalcSolution> solutions;
    bool positionsRead = false;
    bool palletsRead = false;
    // Stage 2 has emptied Palletes and Solutions: every row read from them is gone.
    bool palletsCleared = false;

    const TCalcOrder* orderOf(const TCalcPosition& APosition) const;
    // The order and material of a position, both present (the inner joins of every measure).
    const TCalcOrder* linkedOrder(const TCalcPosition& APosition) const;

    bool PositionNeedsSplit(const TCalcPosition& APosition) const;
    // Weight, full rows and limits of a pallet from its rows.
    void Measure(TCalcPallet& APallet) const;
    // Each pallet's list of rows and its measures, after rows have moved.
    void RebuildPallets();
    // Stored sizes of every pallet that holds rows.
    void UpdatePalletSizes();
};

} // namespace korvane
