#pragma once

#include "PalletDrawing.h"

#include <QSizeF>
#include <vector>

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

// A block's pallet and where its drawing goes.
struct TBlockDrawing {
    int blockRow = 0;   // the block's first row
    int drawingRow = 0; // its empty last row, which the drawing fills
    int shownNumber = 0;
    TPalletLoad load;
};

// How the blocks' drawings are sized on a sheet: as wide as the block's cells (at least half a
// page), and the scale the sheet prints at, which their texts are sized for.
struct TDrawingFrame {
    double width = 0; // points
    double printScale = 1;
};

// The frame on a sheet whose columns have their final widths.
TDrawingFrame BlockDrawingFrame(TWorksheetWriter& sheet);

// The height of a block's drawing row: as tall as the rest of the block's page leaves below the
// rows above it (rowsAbove, points), and at least what a drawing of so many bands needs, within a
// row's greatest height.
double BlockDrawingRowHeight(const TDrawingFrame& frame, double rowsAbove, int bands);

// Puts the block's drawing into its empty last row, at the left, as wide as the frame and as tall
// as the rest of the block's page leaves (within a row's greatest height), and makes the row that
// tall; the rows above it must have their heights. Its texts print at least 10 pt (the figures
// 11 pt) at the frame's scale; the fill figures are its alternative text.
void AddBlockDrawing(TWorksheetWriter& sheet, const TDrawingFrame& frame,
                     const TBlockDrawing& block);

} // namespace korvane
