#include "LoadPlanChecker.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <map>

namespace korvane::test {

namespace {

struct Box {
    double x0, y0, x1, y1;
};

Box boxOf(const TPlacedPallet& p) {
    return {double(p.x), double(p.y), double(p.x) + p.length, double(p.y) + p.width};
}

bool overlap(const Box& a, const Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool inside(const Box& inner, const Box& outer) {
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 &&
           inner.y1 <= outer.y1;
}

// The sides of a pallet that can lie along and across the truck.
bool fitsFloor(int a, int b, const TTruckType& t) {
    return (a <= t.length && b <= t.width) || (b <= t.length && a <= t.width);
}

bool fitsAtAll(const TLoadPallet& p, const TTruckType& t) {
    return fitsFloor(p.length, p.width, t) && p.height <= t.height && p.weight <= t.payload;
}

// The truck's length a pallet takes at least when it stands alone across the width.
int leastDepth(const TLoadPallet& p, const TTruckType& t) {
    int depth = INT_MAX;
    if (p.length <= t.length && p.width <= t.width)
        depth = std::min(depth, p.length);
    if (p.width <= t.length && p.length <= t.width)
        depth = std::min(depth, p.width);
    return depth;
}

int leastAcross(const TLoadPallet& p, const TTruckType& t) {
    int across = INT_MAX;
    if (p.length <= t.length && p.width <= t.width)
        across = std::min(across, p.width);
    if (p.width <= t.length && p.length <= t.width)
        across = std::min(across, p.length);
    return across;
}

QString name(const TLoadPallet& p) {
    return QStringLiteral("pallet %1 (key %2)").arg(p.number).arg(p.id);
}

void checkTruck(const TLoadPlan& plan, const TTruckLoad& truck, QStringList& faults) {
    const TTruckType& t = plan.truck;
    const QString where = QStringLiteral("truck %1: ").arg(truck.number);
    const Box floor{0, 0, double(t.length), double(t.width)};
    double weight = 0, moment = 0;
    std::vector<int> orders;
    for (const TPlacedPallet& p : truck.pallets) {
        weight += p.pallet.weight;
        moment += p.pallet.weight * (p.x + p.length / 2.0);
        orders.push_back(p.loadOrder);
        const bool straight = p.length == p.pallet.length && p.width == p.pallet.width;
        const bool turned = p.length == p.pallet.width && p.width == p.pallet.length;
        if (!straight && !turned)
            faults << where + name(p.pallet) + QStringLiteral(" has other measures than its own");
        if (!inside(boxOf(p), floor))
            faults << where + name(p.pallet) + QStringLiteral(" is outside the floor");
        if (p.level == 0 && p.pallet.height > t.height)
            faults << where + name(p.pallet) + QStringLiteral(" is higher than the load space");
        if (p.level != 0 && p.level != 1)
            faults << where + name(p.pallet) + QStringLiteral(" on level %1").arg(p.level);
    }
    for (size_t i = 0; i < truck.pallets.size(); ++i) {
        for (size_t j = i + 1; j < truck.pallets.size(); ++j) {
            const TPlacedPallet &a = truck.pallets[i], &b = truck.pallets[j];
            if (a.level == b.level && overlap(boxOf(a), boxOf(b)))
                faults << where + name(a.pallet) + QStringLiteral(" overlaps ") + name(b.pallet);
        }
    }
    for (const TPlacedPallet& upper : truck.pallets) {
        if (upper.level != 1)
            continue;
        if (!t.stacking)
            faults << where + name(upper.pallet) +
                          QStringLiteral(" stacked on a type without stacking");
        const TPlacedPallet* lower = nullptr;
        for (const TPlacedPallet& p : truck.pallets) {
            if (p.level == 0 && overlap(boxOf(p), boxOf(upper)))
                lower = lower ? nullptr : &p; // more than one under it is no support either
        }
        if (!lower || !inside(boxOf(upper), boxOf(*lower))) {
            faults << where + name(upper.pallet) + QStringLiteral(" does not stand on one pallet");
            continue;
        }
        if (upper.pallet.length > lower->pallet.length ||
            upper.pallet.width > lower->pallet.width || upper.pallet.weight > lower->pallet.weight)
            faults << where + name(upper.pallet) + QStringLiteral(" is larger or heavier than ") +
                          name(lower->pallet);
        if (upper.pallet.height + lower->pallet.height > t.height)
            faults << where + name(upper.pallet) +
                          QStringLiteral(" with the one under it is too high");
        if (upper.loadOrder < lower->loadOrder)
            faults << where + name(upper.pallet) +
                          QStringLiteral(" is loaded before the one under it");
    }
    if (weight > t.payload + 1e-6)
        faults << where + QStringLiteral("%1 kg over the payload %2 kg").arg(weight).arg(t.payload);
    if (std::abs(weight - truck.weight) > 0.01)
        faults << where + QStringLiteral("weight given %1, pallets weigh %2")
                              .arg(truck.weight)
                              .arg(weight);
    if (t.axles != TAxleKind::None && weight > 0) {
        // Two supports: moments about each give the other's share.
        const double span = t.rear - t.front;
        const double rear = t.rearEmpty + (moment - weight * t.front) / span;
        const double front = t.frontEmpty + (weight * t.rear - moment) / span;
        if (front > t.frontLimit + 0.01)
            faults << where + QStringLiteral("front support %1 kg over its limit %2 kg")
                                  .arg(front)
                                  .arg(t.frontLimit);
        if (rear > t.rearLimit + 0.01)
            faults << where + QStringLiteral("rear support %1 kg over its limit %2 kg")
                                  .arg(rear)
                                  .arg(t.rearLimit);
        if (truck.axles.size() != 2 || std::abs(truck.axles[0].load - front) > 0.5 ||
            std::abs(truck.axles[1].load - rear) > 0.5)
            faults << where + QStringLiteral("axle loads given differ from %1 and %2 kg")
                                  .arg(front)
                                  .arg(rear);
    }
    std::sort(orders.begin(), orders.end());
    for (size_t i = 0; i < orders.size(); ++i) {
        if (orders[i] != int(i) + 1) {
            faults << where + QStringLiteral(
                                  "the loading order does not number its pallets 1 to %1 once each")
                                  .arg(orders.size());
            break;
        }
    }
}

} // namespace

QStringList CheckLoadPlan(const TLoadPlan& plan, const std::vector<TLoadPallet>& pallets) {
    QStringList faults;
    QHash<int, int> seen;
    for (const TTruckLoad& truck : plan.trucks) {
        if (truck.pallets.empty())
            faults << QStringLiteral("truck %1 is empty").arg(truck.number);
        for (const TPlacedPallet& p : truck.pallets)
            ++seen[p.pallet.id];
        checkTruck(plan, truck, faults);
    }
    for (const TUnplacedPallet& u : plan.unplaced) {
        ++seen[u.pallet.id];
        if (u.reason.isEmpty())
            faults << name(u.pallet) + QStringLiteral(" unplaced without a reason");
    }
    for (const TLoadPallet& p : pallets) {
        if (seen.value(p.id) != 1)
            faults << name(p) +
                          QStringLiteral(" appears %1 times in the plan").arg(seen.value(p.id));
        seen.remove(p.id);
    }
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        faults << QStringLiteral("key %1 in the plan is no pallet of the order").arg(it.key());
    return faults;
}

namespace {

// Dual feasible functions on a side of `capacity`: whatever sizes fit along it together, their
// images fit together in 1. Their products over the two sides of the floor bound the number of
// trucks of any packing, a pallet counted in the way it stands that weighs least (Fekete and
// Schepers' conservative scales).
struct TScale {
    int k = 0;   // u(k): (k+1)x/C rounded down over k, where (k+1)x/C is no whole number
    int cut = 0; // with it, sizes under `cut` count nothing and over C - cut the whole
    double of(int size, int capacity) const {
        if (cut > 0) {
            if (size < cut)
                return 0;
            if (size > capacity - cut)
                return 1;
        }
        if (k == 0)
            return double(size) / capacity;
        const long long scaled = (long long)(k + 1) * size;
        if (scaled % capacity == 0)
            return double(size) / capacity;
        return double(scaled / capacity) / k;
    }
};

std::vector<TScale> scalesFor(const std::vector<int>& sizes, int capacity) {
    std::vector<int> cuts{0};
    for (int size : sizes) {
        for (int cut : {size, capacity - size + 1}) {
            if (cut > 0 && 2 * cut <= capacity)
                cuts.push_back(cut);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // A few dozen cuts at most, spread over the sizes there are.
    std::vector<int> picked;
    const size_t step = std::max<size_t>(1, cuts.size() / 24);
    for (size_t i = 0; i < cuts.size(); i += step)
        picked.push_back(cuts[i]);
    std::vector<TScale> scales;
    for (int cut : picked) {
        for (int k = 0; k <= 6; ++k)
            scales.push_back({k, cut});
    }
    return scales;
}

// The best bound of the products of two scales, one along the truck and one across.
int scaledBound(const std::vector<const TLoadPallet*>& fitting, const TTruckType& truck) {
    std::vector<int> lengths, widths;
    for (const TLoadPallet* p : fitting) {
        for (const auto& [depth, across] :
             {std::pair{p->length, p->width}, {p->width, p->length}}) {
            if (depth <= truck.length && across <= truck.width) {
                lengths.push_back(depth);
                widths.push_back(across);
            }
        }
    }
    const std::vector<TScale> along = scalesFor(lengths, truck.length);
    const std::vector<TScale> across = scalesFor(widths, truck.width);
    // Pallets of one size count alike: each size once, with how many there are.
    std::map<std::pair<int, int>, int> sizes;
    for (const TLoadPallet* p : fitting)
        ++sizes[{p->length, p->width}];
    double best = 0;
    for (const TScale& f : along) {
        for (const TScale& g : across) {
            double sum = 0;
            for (const auto& [size, count] : sizes) {
                const auto [length, width] = size;
                double least = 2;
                if (length <= truck.length && width <= truck.width)
                    least = f.of(length, truck.length) * g.of(width, truck.width);
                if (width <= truck.length && length <= truck.width)
                    least = std::min(least, f.of(width, truck.length) * g.of(length, truck.width));
                sum += least * count;
            }
            best = std::max(best, sum);
        }
    }
    return int(std::ceil(best - 1e-9));
}

} // namespace

int LowerBoundOfTrucks(const std::vector<TLoadPallet>& pallets, const TTruckType& truck) {
    std::vector<const TLoadPallet*> fitting;
    for (const TLoadPallet& p : pallets) {
        if (fitsAtAll(p, truck))
            fitting.push_back(&p);
    }
    if (fitting.empty())
        return 0;
    double weight = 0, area = 0;
    for (const TLoadPallet* p : fitting) {
        weight += p->weight;
        area += double(p->length) * p->width;
    }
    // Pallets wider than half the load space in every position cannot share a row with each
    // other: they stand one behind another, each taking at least its shorter fitting side of the
    // length. Their sum bounds the trucks, and so does their count by size: of those longer than
    // a (k+1)-th of the truck at most k go into one.
    std::vector<int> depths;
    for (const TLoadPallet* p : fitting) {
        if (2 * leastAcross(*p, truck) > truck.width)
            depths.push_back(leastDepth(*p, truck));
    }
    double soloLength = 0;
    for (int depth : depths)
        soloLength += depth;
    int byCount = 0;
    for (int k = 1; k <= 12; ++k) {
        const auto longer = std::count_if(depths.begin(), depths.end(), [&](int depth) {
            return double(depth) * (k + 1) > truck.length;
        });
        byCount = std::max(byCount, int((longer + k - 1) / k));
    }
    // The floor a plan needs at least: beside a pallet at least t wide only pallets at most W - t
    // wide fit, so the strips of the wide ones take their whole width less what the narrow ones
    // can fill of it; the rest of the pallets need their own area besides.
    double floorNeeded = area;
    std::vector<int> wideSizes;
    for (const TLoadPallet* p : fitting) {
        if (2 * leastAcross(*p, truck) > truck.width)
            wideSizes.push_back(leastAcross(*p, truck));
    }
    std::sort(wideSizes.begin(), wideSizes.end());
    wideSizes.erase(std::unique(wideSizes.begin(), wideSizes.end()), wideSizes.end());
    for (const int t : wideSizes) {
        double strips = 0, beside = 0, narrow = 0, rest = 0;
        for (const TLoadPallet* p : fitting) {
            const int across = leastAcross(*p, truck);
            const double own = double(p->length) * p->width;
            if (across >= t) {
                strips += double(leastDepth(*p, truck)) * truck.width;
                beside += double(truck.width - across) * leastDepth(*p, truck);
            } else {
                rest += own;
            }
            if (across <= truck.width - t)
                narrow += own;
        }
        floorNeeded = std::max(floorNeeded, strips + rest - std::min(narrow, beside));
    }
    const auto up = [](double value) { return int(std::ceil(value - 1e-9)); };
    const int scaled = truck.stacking ? 0 : scaledBound(fitting, truck);
    return std::max({up(weight / truck.payload),
                     up(floorNeeded / (double(truck.length) * truck.width)),
                     up(soloLength / truck.length), byCount, scaled});
}

} // namespace korvane::test
