#include "WorkingRows.h"

#include "QuantityInRow.h"

#include <algorithm>

namespace korvane {

namespace {

int asInt(const TNullInt& AValue) {
    // A value read from a row as a 32-bit integer; NULL reads as 0.
    return int(AValue.value_or(0));
}

template <class T> void keepMax(std::optional<T>& ACurrent, const std::optional<T>& AValue) {
    if (AValue && (!ACurrent || *AValue > *ACurrent))
        ACurrent = AValue;
}

} // namespace

const TCalcOrder* TWorkingRows::orderOf(const TCalcPosition& APosition) const {
    return APosition.order < 0 ? nullptr : &orders[APosition.order];
}

const TCalcOrder* TWorkingRows::linkedOrder(const TCalcPosition& APosition) const {
    const TCalcOrder* order = orderOf(APosition);
    return order && order->hasMaterial ? order : nullptr;
}

bool TWorkingRows::PositionNeedsSplit(const TCalcPosition& APosition) const {
    // Both position tests join the position's order and material: without either, the position
    // is neither too high nor too heavy.
    const TCalcOrder* order = linkedOrder(APosition);
    if (!order)
        return false;
    // As the height test: Quantity divided by the sheets per row, integer division, above the
    // material's MaxH, a missing MaxH counting as 0.
    const qint64 quantity = APosition.quantity.value_or(0);
    if (quantity / CalcQuantityInRow(asInt(APosition.height), int(quantity)) >
        order->maxH.value_or(0))
        return true;
    // As the weight test "Width*Height*Quantity*Weight1m2*1e-6 > MaxW": the integer product
    // first, then in floating point from left to right; any NULL makes the comparison not true.
    if (!APosition.width || !APosition.height || !APosition.quantity || !order->weight1m2 ||
        !order->maxW)
        return false;
    return double(*APosition.width * *APosition.height * *APosition.quantity) * *order->weight1m2 *
               1e-6 >
           *order->maxW;
}

void TWorkingRows::Measure(TCalcPallet& APallet) const {
    // As the weight statement "isnull(sum(ap.Width*ap.Height*s.Quantity*m.Weight1m2)*1e-6,0)"
    // over the rows whose position, order and material exist: the terms are added in the order
    // in which the databases read the pallet's rows, which is key order, and only the sum is
    // multiplied by 1e-6. Without any term the sum is NULL and the weight 0.
    double sum = 0;
    bool anyTerm = false;
    // As "sum(s.Quantity / nullif(s.QuantityInRow,0))": integer division per row.
    qint64 rows = 0;
    // As "isnull(max(m.MaxH),0)" and "isnull(max(a.MaxW),0)" over the order named on the row.
    TNullInt limitH;
    TNullFloat limitW;
    for (int index : APallet.solutions) {
        const TCalcSolution& solution = solutions[index];
        if (solution.quantity && solution.quantityInRow && *solution.quantityInRow != 0)
            rows += *solution.quantity / *solution.quantityInRow;
        if (solution.order >= 0) {
            const TCalcOrder& order = orders[solution.order];
            keepMax(limitW, order.maxW);
            if (order.hasMaterial)
                keepMax(limitH, order.maxH);
        }
        if (solution.position < 0)
            continue;
        const TCalcPosition& position = positions[solution.position];
        const TCalcOrder* order = linkedOrder(position);
        if (!order || !position.width || !position.height || !solution.quantity ||
            !order->weight1m2)
            continue;
        sum += double(*position.width * *position.height * *solution.quantity) * *order->weight1m2;
        anyTerm = true;
    }
    APallet.weight = anyTerm ? sum * 1e-6 : 0;
    APallet.rows = rows;
    APallet.limitH = limitH.value_or(0);
    APallet.limitW = limitW.value_or(0);
}

void TWorkingRows::RebuildPallets() {
    for (TCalcPallet& pallet : pallets)
        pallet.solutions.clear();
    for (int i = 0; i < int(solutions.size()); ++i) {
        if (solutions[i].pallet >= 0)
            pallets[solutions[i].pallet].solutions.push_back(i);
    }
    for (TCalcPallet& pallet : pallets)
        Measure(pallet);
}

void TWorkingRows::UpdatePalletSizes() {
    // As the statement that stores the sizes: for the rows whose position, the position's order
    // and its material exist, Length = max(ap.Width), Width = max(ap.Height*sol.QuantityInRow),
    // MaxH = max(m.MaxH), MaxW = max(a.MaxW); a pallet without such rows keeps its values, and a
    // maximum over NULL values only stores NULL.
    for (TCalcPallet& pallet : pallets) {
        if (pallet.removed)
            continue;
        bool any = false;
        TNullInt length, width, maxH;
        TNullFloat maxW;
        for (int index : pallet.solutions) {
            const TCalcSolution& solution = solutions[index];
            if (solution.position < 0)
                continue;
            const TCalcPosition& position = positions[solution.position];
            const TCalcOrder* order = linkedOrder(position);
            if (!order)
                continue;
            any = true;
            keepMax(length, position.width);
            if (position.height && solution.quantityInRow)
                keepMax(width, TNullInt(*position.height * *solution.quantityInRow));
            keepMax(maxH, order->maxH);
            keepMax(maxW, order->maxW);
        }
        if (!any)
            continue;
        if (pallet.length != length || pallet.width != width || pallet.maxH != maxH ||
            pallet.maxW != maxW) {
            pallet.length = length;
            pallet.width = width;
            pallet.maxH = maxH;
            pallet.maxW = maxW;
            pallet.changed = true;
        }
    }
}

} // namespace korvane
