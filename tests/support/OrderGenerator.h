#pragma once

#include <QtGlobal>

namespace korvane {
class TDbConnection;
}

namespace korvane::bench {

// What kind of order to make. The same recipe always gives the same rows.
struct OrderRecipe {
    int positions = 100;
    quint32 seed = 1;
    int colors = 6; // distinct colours of the dictionary used, 1 to 12
    // Few distinct sizes and quantities, so that weights and footprints tie everywhere.
    bool repeatedSizes = false;
    // A second order holding one sheet heavier than its own weight limit, on a colour the first
    // order uses lightly: the sheet cannot be split, so splitting positions runs to its pass limit,
    // while the pallet it lies on stays within the first order's limits.
    bool overweightSheet = false;
    // Working orders the positions are dealt to, each of its own material and weight limit.
    int orders = 1;
    // Orders in the archive tables, which a calculation leaves alone.
    int archivedOrders = 0;
    // False: every second working order has no weight limit (the first one among them).
    bool weightLimits = true;
    // Of a hundred positions, how many miss their length or width (null), and how many their
    // sheet count (which fails a calculation).
    int missingSizes = 0;
    int missingCounts = 0;
    // Sizes of one footprint: rows of 1,200 mm across the pallet made of one, two, three or four
    // sheets side by side.
    bool equalFootprints = false;
};

struct GeneratedOrder {
    int order = 0;
    int material = 0;
    double maxWeight = 0;
    int positions = 0; // rows written, the second order's included
};

// Writes a customer, the orders with a material and a weight limit of 800 to 1,500 kg each, and
// their positions (sheets 190 to 1,500 mm wide and 900 to 3,600 mm long, 1 to 150 sheets each)
// straight into the working tables, in statements of many rows; archived orders into the archive
// tables. `order` is the first working order.
GeneratedOrder LoadGeneratedOrder(TDbConnection& connection, const OrderRecipe& recipe);

} // namespace korvane::bench
