#pragma once

#include <QString>
#include <QVector>

namespace korvane {

// A column of a shared query with the caption the operator reads: the main window's grids show
// some of them, the command line's table and CSV output name every column so.
struct TGridCaption {
    QString field;
    QString caption;
};
using TGridCaptions = QVector<TGridCaption>;

// The columns of the order list, positions, pallets, pallet contents and colour dictionary
// queries, in the order the queries give them.
const TGridCaptions& OrderListCaptions();
const TGridCaptions& PositionCaptions();
const TGridCaptions& PalletCaptions();
const TGridCaptions& PalletContentsCaptions();
const TGridCaptions& ColourCaptions();

// The caption of a field (its name compared without regard to case), or the field's own name.
QString CaptionOf(const TGridCaptions& captions, const QString& field);

} // namespace korvane
