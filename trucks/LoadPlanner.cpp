/*
 * Loads pallets into trucks of one type by several greedy packings and keeps the best result.
 * Pallets that cannot travel even alone are set aside with a reason; the others become units,
 * units fill lanes inside rows, rows are dealt to trucks, and the rows of a truck are ordered and
 * shifted until its axles hold. Rows that upset a truck return for another round. The stages hand
 * on indexes, units into the sorted pallets, pieces into the units and trucks into the rows, so
 * those vectors may grow but must not be reordered once indexed.
 */
#include "LoadPlanner.h"
#include "RowPacking.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace korvane {

namespace {

// The open list runs oldest first, so later rows wait until older ones close; this bounds the
// search for each unit.
constexpr int OpenRowsScanned = 256; // rows still open that a new pallet is tried in
constexpr int StackCandidates = 256; // lower pallets tried for each upper one

// What stands on one place of the floor: a pallet, with another on it where stacking is allowed.
struct TUnit {
    // Both index FPallets as run() has sorted it; an upper of -1 means that nothing stands on top.
    int lower = -1, upper = -1; // indexes of the pallets
    int length = 0, width = 0;  // the lower pallet's footprint
    double weight = 0;
    int colour = 0;
};

// A unit where a row puts it: `offset` mm behind the front of its lane.
struct TPiece {
    int unit = 0;
    // Depth runs along the truck and across over its width, as the pallet is placed: a 1200 × 800
    // pallet that is turned has depth 800 and across 1200.
    int depth = 0, across = 0;
    bool turned = false;
    int offset = 0;
};

// A lane of a row: pallets one behind the other, none wider than the first.
struct TLane {
    // The first pallet fixes across; used is the depth filled so far and so the offset of the next
    // pallet.
    int across = 0, used = 0;
    std::vector<TPiece> pieces;
};

// Pallets across the width of the truck, as deep as the deepest.
struct TRow {
    // The first piece fixes depth, and usedAcross is the sum of the lanes' widths. buildRows keeps
    // usedAcross within the truck's width and the used depth of each lane within the row's depth.
    int depth = 0, usedAcross = 0;
    // Taken from the row's own front, so a row can move without being summed again: at x mm its
    // moment about the front wall is moment + weight × x.
    double weight = 0, moment = 0; // moment: kg × mm from the row's front
    double area = 0;               // mm² under its pallets
    int colour = 0;
    std::vector<TLane> lanes;
};

// Rows dealt to one truck, as indexes into the vector of rows, with their summed depth and weight.
// Their place on the floor is settled later by arrange.
struct TTruck {
    std::vector<int> rows;
    int usedLength = 0;
    double weight = 0;
};

// One way to stand a unit on the floor; turned means that its width lies along the truck.
struct TOrientation {
    int depth, across;
    bool turned;
};

class TPlanner {
public:
    TPlanner(const std::vector<TLoadPallet>& pallets, const TTruckType& truck)
        : FPallets(pallets), FTruck(truck) {}

    TLoadPlan run();

private:
    std::vector<TOrientation> orientations(const TUnit& unit) const;
    QString unfitReason(const TLoadPallet& pallet) const;
    bool balancesAlone(double weight, int depth) const;
    void makeUnits(const std::vector<int>& accepted);
    std::vector<TRow> buildRows(bool keepColours, bool widestFirst, bool tightest,
                                bool shortNewRows) const;
    void placeIn(TRow& row, int lane, const TPiece& piece) const;
    int startRow(std::vector<TRow>& rows, const TPiece& piece, int colour) const;
    std::vector<TTruck> assign(const std::vector<TRow>& rows, std::vector<int> order,
                               bool keepColours) const;
    std::vector<TTruck> assignBest(const std::vector<TRow>& rows, const std::vector<int>& pending,
                                   bool keepColours) const;
    // An order of rows from the front wall back, with shift mm left empty ahead of the first. The
    // centre is in mm from the front wall with that shift included.
    struct TArrangement {
        std::vector<int> rows;
        int shift = 0;
        double centre = 0;
        bool feasible = false;
    };
    TArrangement arrange(const std::vector<TRow>& rows, const TTruck& truck) const;
    std::vector<TTruckLoad> fit(std::vector<TRow> rows, bool keepColours,
                                std::vector<TUnplacedPallet>& unplaced) const;
    TTruckLoad truckLoad(const std::vector<TRow>& rows, const TArrangement& arrangement) const;
    int colourSplits(const std::vector<TTruckLoad>& trucks) const;

    // A copy of the caller's list, because run() sorts it.
    std::vector<TLoadPallet> FPallets;
    TTruckType FTruck;
    // makeUnits appends here without clearing, so a planner object serves a single run().
    std::vector<TUnit> FUnits;
    int FSmallestSide = 0;
};

// The way that is not turned comes first, and a square unit has only that one. The result is empty
// if neither way fits, which unfitReason has ruled out before buildRows calls front() on it.
std::vector<TOrientation> TPlanner::orientations(const TUnit& unit) const {
    std::vector<TOrientation> result;
    if (unit.length <= FTruck.length && unit.width <= FTruck.width)
        result.push_back({unit.length, unit.width, false});
    if (unit.length != unit.width && unit.width <= FTruck.length && unit.length <= FTruck.width)
        result.push_back({unit.width, unit.length, true});
    return result;
}

// Whether a load of that weight and depth can stand somewhere on the floor with every axle
// within its limit.
bool TPlanner::balancesAlone(double weight, int depth) const {
    // The centre cannot come nearer to either end than half the depth: 1200 mm deep in a 13600 mm
    // truck, it can lie from 600 to 13000 mm. The load balances if that span meets the allowed
    // one.
    const auto [low, high] = AllowedCentre(FTruck, weight);
    return std::max(low, depth / 2.0) <= std::min(high, FTruck.length - depth / 2.0);
}

// Tests footprint, height, weight and axles in that order and words the first failure; an empty
// string means that the pallet is accepted.
QString TPlanner::unfitReason(const TLoadPallet& p) const {
    const bool along = p.length <= FTruck.length && p.width <= FTruck.width;
    const bool across = p.width <= FTruck.length && p.length <= FTruck.width;
    if (!along && !across) {
        // If the shorter side is wider than the floor, both ways fail on width. Otherwise the way
        // that lays the shorter side across can fail only on length, so the longer side is
        // reported.
        if (std::min(p.length, p.width) > FTruck.width)
            return QStringLiteral("шире кузова: %1 мм при ширине кузова %2 мм")
                .arg(std::min(p.length, p.width))
                .arg(FTruck.width);
        return QStringLiteral("длиннее кузова: %1 мм при длине кузова %2 мм")
            .arg(std::max(p.length, p.width))
            .arg(FTruck.length);
    }
    if (p.height > FTruck.height)
        return QStringLiteral("выше кузова: %1 мм при высоте кузова %2 мм")
            .arg(p.height)
            .arg(FTruck.height);
    if (p.weight > FTruck.payload)
        return QStringLiteral("тяжелее грузоподъёмности: %1 кг при грузоподъёмности %2 кг")
            .arg(qRound64(p.weight))
            .arg(qRound64(FTruck.payload));
    // The depths of the ways that fit; if only one fits, both variables hold the same side. The
    // shallower depth is tested because it leaves the centre the widest range.
    const int depth = along ? p.length : p.width;
    const int other = across ? p.width : p.length;
    if (!balancesAlone(p.weight, std::min(depth, other)))
        return QStringLiteral("перегружает оси при любом положении в кузове");
    return QString();
}

// Fills FUnits from the accepted pallets: pairs them where the truck allows stacking, then makes a
// unit of each pair and of each pallet left single.
void TPlanner::makeUnits(const std::vector<int>& accepted) {
    QHash<QString, int> colours;
    // Colours are numbered 0, 1, 2 in the order in which the pallets first show them. When colours
    // are kept, these numbers set the order in which rows are built and dealt out.
    for (int i : accepted) {
        if (!colours.contains(FPallets[size_t(i)].colourCode))
            colours.insert(FPallets[size_t(i)].colourCode, int(colours.size()));
    }
    // Largest first: a lower pallet comes before every pallet that may stand on it.
    std::vector<int> bySize = accepted;
    std::stable_sort(bySize.begin(), bySize.end(), [&](int a, int b) {
        const TLoadPallet &x = FPallets[size_t(a)], &y = FPallets[size_t(b)];
        if (x.length != y.length)
            return x.length > y.length;
        if (x.width != y.width)
            return x.width > y.width;
        return x.weight > y.weight;
    });
    // upperOf gives the pallet standing on a lower one, or -1. Both halves of a pair are marked
    // used, so no pallet is paired twice and no stack gets a third level.
    std::vector<int> upperOf(FPallets.size(), -1);
    std::vector<bool> used(FPallets.size(), false);
    if (FTruck.stacking) {
        // The smallest pallets look for a lower one first, among the smallest that will carry them.
        for (int k = int(bySize.size()) - 1; k > 0; --k) {
            const int up = bySize[size_t(k)];
            if (used[size_t(up)])
                continue;
            const TLoadPallet& u = FPallets[size_t(up)];
            // Walking back from k meets larger pallets step by step, so the search stops at the
            // closest one that will do and leaves the big ones for others. Pallets already paired
            // do not count towards the limit.
            for (int j = k - 1, tried = 0; j >= 0 && tried < StackCandidates; --j) {
                const int low = bySize[size_t(j)];
                if (used[size_t(low)])
                    continue;
                ++tried;
                const TLoadPallet& l = FPallets[size_t(low)];
                // The sort compares width only among equal lengths, so every side is checked
                // again. In a truck 2000 mm high, an 800 × 600 pallet of 300 kg and 900 mm may
                // stand on a 1200 × 800 one of 500 kg and 1000 mm: 1900 mm in all. The pair must
                // also balance as one load.
                if (u.length <= l.length && u.width <= l.width && u.weight <= l.weight &&
                    u.height + l.height <= FTruck.height &&
                    balancesAlone(u.weight + l.weight, std::min(l.length, l.width))) {
                    upperOf[size_t(low)] = up;
                    used[size_t(low)] = used[size_t(up)] = true;
                    break;
                }
            }
        }
    }
    std::vector<bool> isUpper(FPallets.size(), false);
    for (int low : bySize) {
        if (upperOf[size_t(low)] >= 0)
            isUpper[size_t(upperOf[size_t(low)])] = true;
    }
    // A pallet on top of another is skipped here, since it travels inside the unit of its lower
    // pallet.
    for (int low : bySize) {
        if (isUpper[size_t(low)])
            continue;
        TUnit unit;
        unit.lower = low;
        unit.upper = upperOf[size_t(low)];
        unit.length = FPallets[size_t(low)].length;
        unit.width = FPallets[size_t(low)].width;
        unit.weight = FPallets[size_t(low)].weight +
                      (unit.upper >= 0 ? FPallets[size_t(unit.upper)].weight : 0);
        // The lower pallet's colour stands for the whole unit; pairing does not compare colours.
        unit.colour = colours.value(FPallets[size_t(low)].colourCode);
        FUnits.push_back(unit);
    }
    // The shortest side of any unit, by which buildRows tells that a row has no room left for
    // anything.
    FSmallestSide = FTruck.length;
    for (const TUnit& unit : FUnits)
        FSmallestSide = std::min({FSmallestSide, unit.length, unit.width});
}

// Adds a piece to the given lane, or to a new lane of its own if lane is negative, and brings the
// row's totals up to date. It checks no room: the caller must have done so.
void TPlanner::placeIn(TRow& row, int lane, const TPiece& piece) const {
    TPiece placed = piece;
    if (lane < 0) {
        row.lanes.push_back({piece.across, 0, {}});
        row.usedAcross += piece.across;
        lane = int(row.lanes.size()) - 1;
    }
    TLane& target = row.lanes[size_t(lane)];
    // The offset is read before used grows, so it is the depth of the pieces already ahead; an
    // offset that the piece brought along is overwritten.
    placed.offset = target.used;
    target.used += piece.depth;
    target.pieces.push_back(placed);
    const TUnit& unit = FUnits[size_t(piece.unit)];
    row.weight += unit.weight;
    row.area += double(piece.depth) * piece.across;
    // The weight acts at the middle of the piece: 300 kg on a piece 600 mm deep behind another of
    // 600 mm adds 300 × (600 + 300) = 270000.
    row.moment += unit.weight * (placed.offset + piece.depth / 2.0);
}

// A new row of the piece's depth holding the piece alone, added at the end: its index.
int TPlanner::startRow(std::vector<TRow>& rows, const TPiece& piece, int colour) const {
    TRow row;
    row.depth = piece.depth;
    row.colour = colour;
    placeIn(row, -1, piece);
    rows.push_back(std::move(row));
    return int(rows.size()) - 1;
}

// Places the units one by one, each where it wastes the least floor among the open rows, or in a
// new row if none takes it. The flags change the order of the units, the measure of waste and the
// way a new row starts.
std::vector<TRow> TPlanner::buildRows(bool keepColours, bool widestFirst, bool tightest,
                                      bool shortNewRows) const {
    std::vector<int> order(FUnits.size());
    std::iota(order.begin(), order.end(), 0);
    auto depthOf = [&](int u) { return orientations(FUnits[size_t(u)]).front().depth; };
    auto acrossOf = [&](int u) { return orientations(FUnits[size_t(u)]).front().across; };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const TUnit &x = FUnits[size_t(a)], &y = FUnits[size_t(b)];
        if (keepColours && x.colour != y.colour)
            return x.colour < y.colour;
        if (widestFirst && acrossOf(a) != acrossOf(b))
            return acrossOf(a) > acrossOf(b);
        // Deep units come first because the first piece fixes the row's depth, and a deeper one
        // could not join later.
        const int dx = depthOf(a), dy = depthOf(b);
        if (dx != dy)
            return dx > dy;
        return x.weight > y.weight;
    });
    // The floor of the row that stays free with the pallet in it.
    auto rowFreeAfter = [&](const TRow& row, const TOrientation& way) {
        return double(row.depth) * FTruck.width - row.area - double(way.depth) * way.across;
    };
    std::vector<TRow> rows;
    std::vector<int> open; // rows that may still take a pallet, oldest first
    int colour = -1;
    for (int u : order) {
        const TUnit& unit = FUnits[size_t(u)];
        // The units are sorted by colour here, so closing the open rows at each change keeps a row
        // to one unit colour.
        if (keepColours && unit.colour != colour) {
            open.clear();
            colour = unit.colour;
        }
        const std::vector<TOrientation> ways = orientations(unit);
        double bestWaste = 0;
        int bestRow = -1, bestLane = -1;
        TOrientation bestWay = ways.front();
        const int scanned = std::min<int>(int(open.size()), OpenRowsScanned);
        for (int k = 0; k < scanned; ++k) {
            const TRow& row = rows[size_t(open[size_t(k)])];
            for (const TOrientation& way : ways) {
                if (way.depth > row.depth)
                    continue;
                for (size_t l = 0; l < row.lanes.size(); ++l) {
                    const TLane& lane = row.lanes[l];
                    // A piece behind others must be no wider than the lane's first and must end
                    // within the row's depth.
                    if (way.across > lane.across || lane.used + way.depth > row.depth)
                        continue;
                    // The default measure is the strip left beside the piece in its lane. The
                    // tight measure is the floor left free in the whole row, so it favours rows
                    // that are nearly full.
                    const double waste = tightest ? rowFreeAfter(row, way)
                                                  : double(lane.across - way.across) * way.depth;
                    // Only a smaller waste replaces the choice, so a tie stays with the older row,
                    // then the earlier way, then a lane already begun.
                    if (bestRow < 0 || waste < bestWaste) {
                        bestWaste = waste, bestRow = open[size_t(k)], bestLane = int(l);
                        bestWay = way;
                    }
                }
                if (row.usedAcross + way.across <= FTruck.width) {
                    // For a new lane the loss is the floor behind the piece: in a row 1200 mm
                    // deep, a 1200 × 800 pallet with its 800 mm side along the truck wastes 400 ×
                    // 1200 mm², and with its 1200 mm side along it nothing.
                    const double waste = tightest ? rowFreeAfter(row, way)
                                                  : double(row.depth - way.depth) * way.across;
                    if (bestRow < 0 || waste < bestWaste) {
                        bestWaste = waste, bestRow = open[size_t(k)], bestLane = -1;
                        bestWay = way;
                    }
                }
            }
        }
        TPiece piece{u, bestWay.depth, bestWay.across, bestWay.turned, 0};
        if (bestRow < 0 && shortNewRows) {
            // A pallet that no open row takes starts one where it takes the least length.
            for (const TOrientation& way : ways) {
                if (way.depth < bestWay.depth)
                    bestWay = way;
            }
            piece = TPiece{u, bestWay.depth, bestWay.across, bestWay.turned, 0};
        }
        // With no row found, bestWay is still the unit's first way unless shortNewRows has picked
        // a shallower one.
        if (bestRow < 0) {
            bestRow = startRow(rows, piece, unit.colour);
            open.push_back(bestRow);
        } else {
            placeIn(rows[size_t(bestRow)], bestLane, piece);
        }
        // A row that no pallet's side fits into any more is closed.
        const TRow& row = rows[size_t(bestRow)];
        // Room is sought beside the lanes and behind each of them. With 2000 of 2450 mm taken
        // across, lanes filled to the row's depth and a smallest side of 600 mm, the 450 mm left
        // serve nobody and the row closes.
        bool room = FTruck.width - row.usedAcross >= FSmallestSide;
        for (const TLane& lane : row.lanes)
            room = room || row.depth - lane.used >= FSmallestSide;
        if (!room)
            open.erase(std::find(open.begin(), open.end(), bestRow));
    }
    return rows;
}

// First fit: the rows, most demanding first, each go to the first truck with length and payload to
// spare, or open a new one.
std::vector<TTruck> TPlanner::assign(const std::vector<TRow>& rows, std::vector<int> order,
                                     bool keepColours) const {
    auto share = [&](const TRow& row) {
        // The scarcer resource counts: a row 1360 mm deep in a 13600 mm truck takes 0.1 of the
        // length, but 3000 kg of a 20000 kg payload takes 0.15, so its share is 0.15.
        return std::max(double(row.depth) / FTruck.length, row.weight / FTruck.payload);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const TRow &x = rows[size_t(a)], &y = rows[size_t(b)];
        if (keepColours && x.colour != y.colour)
            return x.colour < y.colour;
        return share(x) > share(y);
    });
    std::vector<TTruck> trucks;
    int minDepth = FTruck.length;
    double minWeight = FTruck.payload;
    // The least depth and weight among the rows to be dealt; a truck that cannot take even these
    // is full.
    for (int r : order) {
        minDepth = std::min(minDepth, rows[size_t(r)].depth);
        minWeight = std::min(minWeight, rows[size_t(r)].weight);
    }
    size_t firstOpen = 0; // trucks before it take no row any more
    for (int r : order) {
        const TRow& row = rows[size_t(r)];
        size_t t = firstOpen;
        for (; t < trucks.size(); ++t) {
            if (trucks[t].usedLength + row.depth <= FTruck.length &&
                trucks[t].weight + row.weight <= FTruck.payload)
                break;
        }
        if (t == trucks.size())
            trucks.emplace_back();
        trucks[t].rows.push_back(r);
        trucks[t].usedLength += row.depth;
        trucks[t].weight += row.weight;
        // Moves past full trucks only from the front of the list, so a full truck behind an open
        // one is still looked at.
        while (firstOpen < trucks.size() &&
               (trucks[firstOpen].usedLength + minDepth > FTruck.length ||
                trucks[firstOpen].weight + minWeight > FTruck.payload))
            ++firstOpen;
    }
    return trucks;
}

// The rows packed closely by their depths, or by first fit where that takes fewer trucks.
std::vector<TTruck> TPlanner::assignBest(const std::vector<TRow>& rows,
                                         const std::vector<int>& pending, bool keepColours) const {
    std::vector<TRowSize> sizes;
    sizes.reserve(rows.size());
    // Sizes are listed for all rows, not just the pending ones, so that the indexes in pending
    // hold for both vectors.
    for (const TRow& row : rows)
        sizes.push_back({row.depth, row.weight, row.colour});
    std::vector<TTruck> close;
    for (std::vector<int>& packed :
         PackRowsClosely(sizes, pending, FTruck.length, FTruck.payload, keepColours)) {
        TTruck truck;
        truck.rows = std::move(packed);
        for (int r : truck.rows) {
            truck.usedLength += rows[size_t(r)].depth;
            truck.weight += rows[size_t(r)].weight;
        }
        close.push_back(std::move(truck));
    }
    std::vector<TTruck> first = assign(rows, pending, keepColours);
    // At an equal number of trucks the close packing is kept.
    return first.size() < close.size() ? first : close;
}

// Picks the order of a truck's rows and the gap at the front wall that bring the centre of gravity
// into the allowed span. The result may be infeasible, which the caller must check.
TPlanner::TArrangement TPlanner::arrange(const std::vector<TRow>& rows, const TTruck& truck) const {
    const auto [low, high] = AllowedCentre(FTruck, truck.weight);
    const int slack = FTruck.length - truck.usedLength;
    const double middle = (low + high) / 2;
    // Orders to try: as packed, the densest rows first, and the densest moved back one by one.
    std::vector<int> dense = truck.rows;
    std::stable_sort(dense.begin(), dense.end(), [&](int a, int b) {
        return rows[size_t(a)].weight / rows[size_t(a)].depth >
               rows[size_t(b)].weight / rows[size_t(b)].depth;
    });
    std::vector<std::vector<int>> candidates{truck.rows};
    if (FTruck.axles != TAxleKind::None) {
        // For rows A, B, C by falling density this tries A B C, then B C A, then C A B, so the
        // weight wanders towards the rear; the reversed order is added after the loop.
        for (size_t k = 0; k <= dense.size(); ++k) {
            std::vector<int> order(dense.begin() + long(k), dense.end());
            order.insert(order.end(), dense.begin(), dense.begin() + long(k));
            candidates.push_back(std::move(order));
        }
        candidates.emplace_back(dense.rbegin(), dense.rend());
    }
    TArrangement best;
    double bestScore = 0;
    for (const std::vector<int>& order : candidates) {
        double moment = 0;
        int x = 0;
        for (int r : order) {
            // Moves the row's moment from its own front to the front wall, with the rows standing
            // end to end from x = 0.
            moment += rows[size_t(r)].moment + rows[size_t(r)].weight * x;
            x += rows[size_t(r)].depth;
        }
        const double front = truck.weight > 0 ? moment / truck.weight : 0;
        // Against the front wall where that keeps the axles, else as little room ahead as needed.
        int shift = 0;
        // A gap can only move the load back, so it helps when the centre is too far forward. With
        // low at 5200.4 and front at 5000 it needs 201 mm; a slack of 150 gives only 150, and the
        // order stays infeasible.
        if (front < low)
            shift = std::min(slack, int(std::ceil(low - front)));
        const double centre = front + shift;
        // The small tolerance keeps rounding in the sums from rejecting a centre that lies right
        // on the limit.
        const bool feasible = centre >= low - 1e-6 && centre <= high + 1e-6;
        // One millimetre of gap outweighs any distance from the middle below a million: no gap and
        // 900 mm off scores 900, a gap of 1 mm and dead centre scores 1000000.
        const double score = double(shift) * 1e6 + std::abs(centre - middle);
        // A feasible order beats any infeasible one whatever the scores; among equals the lower
        // score wins, and a tie keeps the earlier candidate.
        if (best.rows.empty() || (feasible && !best.feasible) ||
            (feasible == best.feasible && score < bestScore)) {
            best = {order, shift, centre, feasible};
            bestScore = score;
        }
    }
    return best;
}

// Turns the chosen order into pallets with floor coordinates: x from the front wall, y from the
// left side, both in mm, then sums up the truck's figures.
TTruckLoad TPlanner::truckLoad(const std::vector<TRow>& rows,
                               const TArrangement& arrangement) const {
    TTruckLoad load;
    int x = arrangement.shift;
    double moment = 0;
    for (int r : arrangement.rows) {
        const TRow& row = rows[size_t(r)];
        // Half of the free width goes to the left: (2450 − 2400) / 2 = 25 mm. An odd remainder is
        // rounded down.
        int y = (FTruck.width - row.usedAcross) / 2; // the row centred across the floor
        for (const TLane& lane : row.lanes) {
            for (const TPiece& piece : lane.pieces) {
                const TUnit& unit = FUnits[size_t(piece.unit)];
                // Level 0 is the lower pallet and level 1 the one on it. Both share the corner and
                // the turn of their piece, but each keeps its own length and width.
                for (int level = 0; level < 2; ++level) {
                    const int index = level == 0 ? unit.lower : unit.upper;
                    if (index < 0)
                        continue;
                    TPlacedPallet placed;
                    placed.pallet = FPallets[size_t(index)];
                    placed.turned = piece.turned;
                    placed.length = piece.turned ? placed.pallet.width : placed.pallet.length;
                    placed.width = piece.turned ? placed.pallet.length : placed.pallet.width;
                    placed.x = x + piece.offset;
                    placed.y = y;
                    placed.level = level;
                    load.weight += placed.pallet.weight;
                    moment += placed.pallet.weight * (placed.x + placed.length / 2.0);
                    // Only pallets on the floor count, so a stack is not counted twice. The factor
                    // turns mm² into m²: 1200 × 800 gives 0.96.
                    if (level == 0)
                        load.floorUsed += double(placed.length) * placed.width * 1e-6;
                    load.pallets.push_back(placed);
                }
            }
            y += lane.across;
        }
        x += row.depth;
    }
    // The loaders work from the front wall back, across each row from the left, a pallet that
    // stands on another right after it.
    std::stable_sort(load.pallets.begin(), load.pallets.end(),
                     [](const TPlacedPallet& a, const TPlacedPallet& b) {
                         if (a.x != b.x)
                             return a.x < b.x;
                         if (a.y != b.y)
                             return a.y < b.y;
                         return a.level < b.level;
                     });
    // Numbering must follow the sort, as the loading order is the place in the sorted list,
    // counted from 1.
    for (size_t i = 0; i < load.pallets.size(); ++i)
        load.pallets[i].loadOrder = int(i) + 1;
    load.centre = load.weight > 0 ? moment / load.weight : 0;
    load.axles = AxleLoads(FTruck, load.weight, load.centre);
    std::tie(load.centreMin, load.centreMax) = AllowedCentre(FTruck, load.weight);
    return load;
}

// Deals the rows to trucks in rounds until none is pending. Each truck of a round is loaded,
// splits its last row or gives up a single unit, so the rounds come to an end. The rows are taken
// by value because splitting adds new ones.
std::vector<TTruckLoad> TPlanner::fit(std::vector<TRow> rows, bool keepColours,
                                      std::vector<TUnplacedPallet>& unplaced) const {
    std::vector<TTruckLoad> loads;
    std::vector<int> pending(rows.size());
    std::iota(pending.begin(), pending.end(), 0);
    while (!pending.empty()) {
        std::vector<int> evicted;
        for (TTruck& truck : assignBest(rows, pending, keepColours)) {
            TArrangement arrangement = arrange(rows, truck);
            // Taking rows out lowers the weight, which changes the allowed span, and frees length
            // for a larger gap, so the arrangement is worked out anew after each one.
            while (!arrangement.feasible && truck.rows.size() > 1) {
                // The heaviest row goes to another truck.
                auto heaviest =
                    std::max_element(truck.rows.begin(), truck.rows.end(), [&](int a, int b) {
                        return rows[size_t(a)].weight < rows[size_t(b)].weight;
                    });
                evicted.push_back(*heaviest);
                // The weight and length must drop before arrange runs again, since it reads both
                // from the truck; the iterator is used up to the erase and not after it.
                truck.weight -= rows[size_t(*heaviest)].weight;
                truck.usedLength -= rows[size_t(*heaviest)].depth;
                truck.rows.erase(heaviest);
                arrangement = arrange(rows, truck);
            }
            if (arrangement.feasible) {
                loads.push_back(truckLoad(rows, arrangement));
                continue;
            }
            // One row that no place balances: its pallets go on in rows of their own.
            const TRow row = rows[size_t(truck.rows.front())];
            // A row of one piece cannot be split any further, so its unit is given up as unplaced,
            // a stack as two pallets.
            const bool single = row.lanes.size() == 1 && row.lanes.front().pieces.size() == 1;
            for (const TLane& lane : row.lanes) {
                for (const TPiece& piece : lane.pieces) {
                    if (single) {
                        const TUnit& unit = FUnits[size_t(piece.unit)];
                        for (int index : {unit.lower, unit.upper}) {
                            if (index >= 0)
                                unplaced.push_back({FPallets[size_t(index)],
                                                    QStringLiteral("перегружает оси при любом "
                                                                   "положении в кузове")});
                        }
                        continue;
                    }
                    // startRow appends to rows, which may move its elements, so the loop walks a
                    // copy of the row. The split row stays in the vector, but nothing pending
                    // points to it any more.
                    evicted.push_back(startRow(rows, piece, row.colour));
                }
            }
        }
        // Evicted and split rows are packed afresh among themselves; trucks already loaded are not
        // opened again.
        pending = std::move(evicted);
    }
    // Trucks are numbered from 1 in the order in which they were loaded, across all rounds.
    for (size_t i = 0; i < loads.size(); ++i)
        loads[i].number = int(i) + 1;
    return loads;
}

// Counts the extra trucks that colours are spread over: red in three trucks and blue in one give
// (3 − 1) + (1 − 1) = 2.
int TPlanner::colourSplits(const std::vector<TTruckLoad>& trucks) const {
    QHash<QString, int> seen;
    for (const TTruckLoad& truck : trucks) {
        // One entry per colour in this truck, however many pallets carry it, upper ones included.
        QHash<QString, bool> here;
        for (const TPlacedPallet& placed : truck.pallets)
            here.insert(placed.pallet.colourCode, true);
        for (auto it = here.cbegin(); it != here.cend(); ++it)
            ++seen[it.key()];
    }
    int splits = 0;
    for (int count : seen)
        splits += count - 1;
    return splits;
}

// Runs the whole plan: sorts, sets aside what cannot fit, builds the units once, then packs them
// each way and keeps the best.
TLoadPlan TPlanner::run() {
    // Ordering by number and then by id makes the plan independent of the order of the input where
    // these differ. It must come before any index into FPallets is taken.
    std::stable_sort(FPallets.begin(), FPallets.end(),
                     [](const TLoadPallet& a, const TLoadPallet& b) {
                         return a.number != b.number ? a.number < b.number : a.id < b.id;
                     });
    TLoadPlan plan;
    plan.truck = FTruck;
    std::vector<int> accepted;
    for (size_t i = 0; i < FPallets.size(); ++i) {
        const QString reason = unfitReason(FPallets[i]);
        if (reason.isEmpty())
            accepted.push_back(int(i));
        else
            plan.unplaced.push_back({FPallets[i], reason});
    }
    // Nothing is left to pack; this also covers an empty list, whose plan holds just the truck
    // type.
    if (accepted.empty())
        return plan;
    makeUnits(accepted);
    // Four ways, the rows built deepest or widest first, colours kept or mixed: the fewest
    // trucks win, then the fewest colours split, then the earlier way.
    std::vector<TTruckLoad> best;
    std::vector<TUnplacedPallet> bestUnplaced;
    int bestSplits = 0;
    struct TWay {
        bool widestFirst, tightest, shortNewRows;
    };
    for (const TWay way :
         {TWay{false, false, false}, TWay{true, false, false}, TWay{false, true, false},
          TWay{false, false, true}, TWay{false, true, true}}) {
        // Kept colours are tried first, so they win when mixing them gains nothing.
        for (const bool keepColours : {true, false}) {
            std::vector<TUnplacedPallet> unplaced;
            std::vector<TTruckLoad> trucks =
                fit(buildRows(keepColours, way.widestFirst, way.tightest, way.shortNewRows),
                    keepColours, unplaced);
            const int splits = colourSplits(trucks);
            const size_t left = unplaced.size(), bestLeft = bestUnplaced.size();
            // Fewer pallets left behind count before fewer trucks, and trucks before split
            // colours. A full tie keeps the earlier result.
            if (best.empty() || left < bestLeft ||
                (left == bestLeft && (trucks.size() < best.size() ||
                                      (trucks.size() == best.size() && splits < bestSplits)))) {
                best = std::move(trucks);
                bestUnplaced = std::move(unplaced);
                bestSplits = splits;
            }
        }
    }
    plan.trucks = std::move(best);
    // These follow the pallets refused at the start, so the list of unplaced pallets holds both
    // kinds.
    for (TUnplacedPallet& pallet : bestUnplaced)
        plan.unplaced.push_back(std::move(pallet));
    return plan;
}

} // namespace

// Makes a fresh planner for each call, so one plan leaves nothing behind for the next.
TLoadPlan TLoadPlanner::Plan(const std::vector<TLoadPallet>& pallets, const TTruckType& truck) {
    return TPlanner(pallets, truck).run();
}

} // namespace korvane
