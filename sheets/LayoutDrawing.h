#pragma once

#include "PalletDrawing.h"

namespace korvane {

class TQuery;
class TWorksheetWriter;

// The drawings of the layout sheets and of the main window, filled from the queries that show the
// order, its pallets and a pallet's contents.

// The limits every pallet of the current order is held to, from the order list's current row:
// the order's weight limit, its material's stack limit and sheet thickness.
TPalletLoad OrderLoad(const TQuery& orders);

// The pallet's colour, weight ("W") and full rows ("h") from its row in a pallet query; the
// colour's code and name under the names the query gives them.
void SetPalletFigures(TPalletLoad& load, const TQuery& pallet, const QString& codeField,
                      const QString& nameField);

// One assignment row from a row of a contents query: its length, sheet width, sheets per row and
// count under the names the query gives them; laid across when its comment says so.
TStackRow StackRow(const TQuery& contents, int row, const QString& widthField,
                   const QString& perRowField, const QString& commentField);

// The pallet the main window shows: the order's limits from the order list's current row, the
// pallet's figures from the pallet list's current row and its rows from the contents list, in the
// list's order. Empty when no pallet is current.
TPalletLoad ShownPalletLoad(const TQuery& orders, const TQuery& pallets, const TQuery& contents);

// Puts the drawing of a block's pallet right of the block's contents table, its top level with
// the block's first row, with the fill figures as its alternative text.
void AddBlockDrawing(TWorksheetWriter& sheet, int blockRow, int shownNumber,
                     const TPalletLoad& load);

// The column the drawings stand in: the first right of every cell of a block.
inline constexpr int DrawingColumn = 9;

} // namespace korvane
