/*
 * Fills trucks one after another from a sorted list of rows, using a bit set of reachable sums to
 * choose the depths that go into the remaining length. The packer keeps the untaken rows twice, as
 * flags over the sorted order and grouped by colour and depth, and take() updates both together.
 * Each truck starts with the first untaken row, gets the closest fill by depth alone, and only
 * then is the payload applied to the rows chosen. A last pass in sorted order uses what room and
 * payload are left.
 */
#include "RowPacking.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>

namespace korvane {

namespace {

// Which sums of the items' sizes up to a limit can be made: a bit per sum, one set of bits kept
// after each item so that the items of the best sum can be read back.
class TSubsetSums {
public:
    explicit TSubsetSums(int limit) : FLimit(limit), FWords(size_t(limit) / 64 + 1) {
        std::vector<uint64_t> none(FWords, 0);
        // Bit 0 is the empty choice; every other sum grows from it.
        none[0] = 1;
        FStates.push_back(std::move(none));
    }

    void add(int size) {
        // Shifting the old set by the item's size gives the sums that include it, and the copy
        // keeps those that do not. Reading from the old state means an item counts once.
        const std::vector<uint64_t>& last = FStates.back();
        std::vector<uint64_t> next = last;
        const size_t words = size_t(size) / 64, bits = size_t(size) % 64;
        for (size_t w = FWords; w-- > words;) {
            uint64_t shifted = last[w - words] << bits;
            // A shift by 64 is undefined, so whole-word moves skip the carry from the word below.
            if (bits != 0 && w > words)
                shifted |= last[w - words - 1] >> (64 - bits);
            next[w] |= shifted;
        }
        // Clears sums above the limit in the last word, or best() could exceed it: for a limit of
        // 70 the second word keeps 7 bits, sums 64 to 70.
        const size_t tail = size_t(FLimit) % 64 + 1;
        if (tail < 64)
            next.back() &= (uint64_t(1) << tail) - 1;
        FStates.push_back(std::move(next));
        FSizes.push_back(size);
    }

    int best() const {
        const std::vector<uint64_t>& last = FStates.back();
        for (size_t w = FWords; w-- > 0;) {
            // The zero test is also needed because __builtin_clzll is undefined for 0.
            if (last[w] != 0)
                return int(w * 64 + 63 - size_t(__builtin_clzll(last[w])));
        }
        return 0;
    }

    bool full() const { return best() == FLimit; }

    // The items (by the order they were added) that make `sum`.
    std::vector<int> itemsOf(int sum) const {
        // Walks back from the last item; FStates[k] is the set before item k, so a sum not
        // reachable there needs that item. With sizes 3, 5, 4 and sum 9, item 2 is taken (9 is not
        // in 0, 3, 5, 8), then item 1 for the remaining 5. The sum must be reachable in the last
        // state.
        std::vector<int> items;
        for (size_t k = FSizes.size(); k-- > 0 && sum > 0;) {
            if (!reachable(FStates[k], sum)) {
                items.push_back(int(k));
                sum -= FSizes[k];
            }
        }
        return items;
    }

private:
    static bool reachable(const std::vector<uint64_t>& state, int sum) {
        return (state[size_t(sum) / 64] >> (size_t(sum) % 64)) & 1;
    }

    int FLimit;
    size_t FWords;
    std::vector<std::vector<uint64_t>> FStates;
    std::vector<int> FSizes;
};

class TPacker {
public:
    TPacker(const std::vector<TRowSize>& rows, int length, double payload, bool keepColours)
        : FRows(rows), FLength(length), FPayload(payload), FKeepColours(keepColours) {}

    std::vector<std::vector<int>> run(const std::vector<int>& pending);

private:
    double share(int r) const {
        return std::max(double(FRows[size_t(r)].depth) / FLength,
                        FRows[size_t(r)].weight / FPayload);
    }
    void take(int r, std::vector<int>& truck, int& used, double& weight);
    void fillClosely(bool ownColour, int colour, std::vector<int>& truck, int& used,
                     double& weight);

    const std::vector<TRowSize>& FRows;
    int FLength;
    double FPayload;
    bool FKeepColours;
    int FUnit = 1; // every depth is a multiple of it
    int FShortest = 0;
    std::vector<int> FOrder;
    std::vector<bool> FTaken;
    // Rows not yet taken by colour (0 where colours are not kept) and depth, in packing order.
    std::map<std::pair<int, int>, std::vector<int>> FByDepth;
};

// The row must still be untaken, since its group is looked up without a check. Emptied groups are
// removed, so the fill sees only depths still to be had.
void TPacker::take(int r, std::vector<int>& truck, int& used, double& weight) {
    FTaken[size_t(r)] = true;
    truck.push_back(r);
    used += FRows[size_t(r)].depth;
    weight += FRows[size_t(r)].weight;
    const int colour = FKeepColours ? FRows[size_t(r)].colour : 0;
    auto group = FByDepth.find({colour, FRows[size_t(r)].depth});
    group->second.erase(std::find(group->second.begin(), group->second.end(), r));
    if (group->second.empty())
        FByDepth.erase(group);
}

void TPacker::fillClosely(bool ownColour, int colour, std::vector<int>& truck, int& used,
                          double& weight) {
    // Counting in units keeps the bit sets short: depths of 800 and 1200 give a unit of 400, and
    // 12400 mm of room becomes 31 units.
    const int room = (FLength - used) / FUnit;
    if (room <= 0)
        return;
    TSubsetSums sums(room);
    std::vector<std::pair<const std::vector<int>*, int>> items; // a group and how many of it
    for (const auto& [key, group] : FByDepth) {
        if ((key.first == colour) != ownColour)
            continue;
        const int size = key.second / FUnit;
        if (size > room)
            continue;
        // As many of the depth as could go in, added in parts of 1, 2, 4... rows.
        int count = std::min<int>(int(group.size()), room / size);
        // Parts let a few items stand for many equal rows: a count of 5 becomes 1, 2 and 2, from
        // which every number from 0 to 5 can be made.
        for (int part = 1; count > 0 && !sums.full(); part *= 2) {
            const int n = std::min(part, count);
            sums.add(n * size);
            items.emplace_back(&group, n);
            count -= n;
        }
        if (sums.full())
            break;
    }
    // Counted per group in the order the groups were added, so the choice is the same each run.
    std::vector<std::pair<const std::vector<int>*, int>> wanted;
    std::vector<int> picked = sums.itemsOf(sums.best());
    // Sorting puts the parts of one group side by side, so comparing with the last entry is enough
    // to merge them.
    std::sort(picked.begin(), picked.end());
    for (int item : picked) {
        if (!wanted.empty() && wanted.back().first == items[size_t(item)].first)
            wanted.back().second += items[size_t(item)].second;
        else
            wanted.push_back(items[size_t(item)]);
    }
    std::vector<int> chosen;
    for (const auto& [group, count] : wanted) {
        int left = count;
        double extra = 0;
        for (int r : *group) {
            if (left == 0)
                break;
            // The sums ignored weight. A row over the payload is passed over for a later one of
            // the same depth, so fewer than the wanted count may go in.
            if (weight + extra + FRows[size_t(r)].weight <= FPayload) {
                chosen.push_back(r);
                extra += FRows[size_t(r)].weight;
                --left;
            }
        }
        weight += extra;
    }
    // Taken after the search: taking empties the groups the items point into.
    for (int r : chosen) {
        // The weight was already added while choosing, so that later groups saw it; take() adds it
        // again.
        weight -= FRows[size_t(r)].weight;
        take(r, truck, used, weight);
    }
}

std::vector<std::vector<int>> TPacker::run(const std::vector<int>& pending) {
    FOrder = pending;
    // Stable, so that rows of equal share keep their order in `pending`.
    std::stable_sort(FOrder.begin(), FOrder.end(), [&](int a, int b) {
        if (FKeepColours && FRows[size_t(a)].colour != FRows[size_t(b)].colour)
            return FRows[size_t(a)].colour < FRows[size_t(b)].colour;
        return share(a) > share(b);
    });
    FTaken.assign(FRows.size(), false);
    // gcd(0, d) is d, so the first depth sets the unit; without rows it stays 0 and is raised to 1
    // below.
    FUnit = 0;
    for (int r : FOrder) {
        FUnit = std::gcd(FUnit, FRows[size_t(r)].depth);
        FByDepth[{FKeepColours ? FRows[size_t(r)].colour : 0, FRows[size_t(r)].depth}].push_back(r);
    }
    FUnit = std::max(FUnit, 1);
    FShortest = FLength;
    for (int r : FOrder)
        FShortest = std::min(FShortest, FRows[size_t(r)].depth);
    std::vector<std::vector<int>> trucks;
    size_t next = 0;
    for (;;) {
        // Everything before `next` is taken, so it never has to move back.
        while (next < FOrder.size() && FTaken[size_t(FOrder[next])])
            ++next;
        if (next == FOrder.size())
            break;
        std::vector<int> truck;
        int used = 0;
        double weight = 0;
        const int first = FOrder[next];
        const int colour = FKeepColours ? FRows[size_t(first)].colour : 0;
        // Taken without a check of length or payload: each pass thus uses up at least one row and
        // the loop ends, but a row must fit a truck by itself beforehand.
        take(first, truck, used, weight);
        fillClosely(true, colour, truck, used, weight);
        // Without kept colours every group has key 0, and the first call has already considered
        // them all.
        if (FKeepColours)
            fillClosely(false, colour, truck, used, weight);
        // What the payload left out of the closest fill: any row that still goes in.
        for (size_t k = next; k < FOrder.size() && used + FShortest <= FLength; ++k) {
            const int r = FOrder[k];
            if (!FTaken[size_t(r)] && used + FRows[size_t(r)].depth <= FLength &&
                weight + FRows[size_t(r)].weight <= FPayload)
                take(r, truck, used, weight);
        }
        trucks.push_back(std::move(truck));
    }
    return trucks;
}

} // namespace

std::vector<std::vector<int>> PackRowsClosely(const std::vector<TRowSize>& rows,
                                              const std::vector<int>& pending, int length,
                                              double payload, bool keepColours) {
    // A new packer for each call, because run() fills the depth groups without clearing them
    // first.
    return TPacker(rows, length, payload, keepColours).run(pending);
}

} // namespace korvane
