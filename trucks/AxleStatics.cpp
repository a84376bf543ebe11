#include "LoadPlan.h"

#include <algorithm>

namespace korvane {

std::vector<TAxleLoad> AxleLoads(const TTruckType& truck, double weight, double centre) {
    if (truck.axles == TAxleKind::None)
        return {};
    // A beam on two supports: the rear one takes the share of the load by its lever from the
    // front one, the front one the rest.
    const double span = truck.rear - truck.front;
    const double rear = weight * (centre - truck.front) / span;
    const double front = weight - rear;
    return {{FrontAxleName(truck.axles), truck.frontEmpty + front, truck.frontLimit},
            {RearAxleName(truck.axles), truck.rearEmpty + rear, truck.rearLimit}};
}

std::pair<double, double> AllowedCentre(const TTruckType& truck, double weight) {
    double low = 0, high = truck.length;
    if (truck.axles != TAxleKind::None && weight > 0) {
        const double span = truck.rear - truck.front;
        // rear: rearEmpty + weight (c - front) / span <= rearLimit
        high = std::min(high, truck.front + (truck.rearLimit - truck.rearEmpty) * span / weight);
        // front: frontEmpty + weight (rear - c) / span <= frontLimit
        low = std::max(low, truck.rear - (truck.frontLimit - truck.frontEmpty) * span / weight);
    }
    return {low, high};
}

} // namespace korvane
