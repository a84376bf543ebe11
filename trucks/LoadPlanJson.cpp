/*
 * Turns a load plan and its truck type into JSON objects. LoadPlanJson() walks the trucks, then
 * the pallets left over, and embeds the truck type through TruckTypeJson(). Weights pass through
 * one rounding step to a tenth of a kilogram, which WholeKg() also applies first, so a whole
 * figure derives from the number the JSON shows. Lengths and positions go out unrounded.
 */
#include "LoadPlanJson.h"

#include <QJsonArray>
#include <cmath>

namespace korvane {

namespace {

double kg(double value) {
    return std::round(value * 10) / 10;
}

} // namespace

// The value is rounded twice: 1049.46 becomes 1049.5 and then 1050, where rounding once would give
// 1049.
QString WholeKg(double value) {
    return QString::number(qRound64(kg(value)));
}

QJsonObject TruckTypeJson(const TTruckType& type) {
    QJsonObject json{{"id", type.id},
                     {"name", type.name},
                     {"length", type.length},
                     {"width", type.width},
                     {"height", type.height},
                     {"payload", kg(type.payload)},
                     {"stacking", type.stacking}};
    // Without axle figures the object ends here with a null, so the keys below are absent and a
    // consumer has to test "axles" first.
    if (type.axles == TAxleKind::None) {
        json.insert("axles", QJsonValue::Null);
        return json;
    }
    json.insert("axles", AxleKindText(type.axles));
    json.insert("front_axle", type.front);
    json.insert("rear_axle", type.rear);
    json.insert("front_empty", kg(type.frontEmpty));
    json.insert("rear_empty", kg(type.rearEmpty));
    json.insert("front_limit", kg(type.frontLimit));
    json.insert("rear_limit", kg(type.rearLimit));
    return json;
}

QJsonObject LoadPlanJson(const TLoadPlan& plan) {
    QJsonArray trucks;
    for (const TTruckLoad& truck : plan.trucks) {
        QJsonArray axles, pallets;
        for (const TAxleLoad& axle : truck.axles)
            axles.append(QJsonObject{
                {"name", axle.name}, {"load", kg(axle.load)}, {"limit", kg(axle.limit)}});
        // Length and width are taken as placed, so they already reflect a turn, while the height
        // is the pallet's own.
        for (const TPlacedPallet& placed : truck.pallets)
            pallets.append(QJsonObject{{"id", placed.pallet.id},
                                       {"number", placed.pallet.number},
                                       {"x", placed.x},
                                       {"y", placed.y},
                                       {"length", placed.length},
                                       {"width", placed.width},
                                       {"height", placed.pallet.height},
                                       {"weight", kg(placed.pallet.weight)},
                                       {"level", placed.level},
                                       {"load_order", placed.loadOrder}});
        trucks.append(QJsonObject{{"number", truck.number},
                                  {"weight", kg(truck.weight)},
                                  {"axles", axles},
                                  {"pallets", pallets}});
    }
    QJsonArray unplaced;
    for (const TUnplacedPallet& pallet : plan.unplaced)
        unplaced.append(QJsonObject{
            {"id", pallet.pallet.id}, {"number", pallet.pallet.number}, {"reason", pallet.reason}});
    return QJsonObject{
        {"truck", TruckTypeJson(plan.truck)}, {"trucks", trucks}, {"unplaced", unplaced}};
}

} // namespace korvane
