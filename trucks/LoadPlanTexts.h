#pragma once

#include "LoadPlan.h"

#include <QList>
#include <QStringList>

namespace korvane {

// The plan and the truck types as rows of texts, as the command line's table and CSV and the
// window's grids show them.

// "Машина", "Погрузка", "Поддон", "Цвет", "X, мм", "Y, мм", "Длина, мм", "Ширина, мм",
// "Высота, мм", "Вес, кг", "Ярус", "Примечание".
QStringList LoadPlanColumns();
// A row per pallet in loading order, truck by truck, then one per pallet that fits no truck,
// with "не помещается: " and the reason in the last column.
QList<QStringList> LoadPlanRows(const TLoadPlan& plan);
// A line per truck: "Машина N: W кг из P кг, поддонов K" and each axle's load against its limit.
QStringList TruckSummaryLines(const TLoadPlan& plan);

// "Машина", "Длина, мм", "Ширина, мм", "Высота, мм", "Грузоподъёмность, кг", "В два яруса",
// "Оси: положение (без груза/предел)".
QStringList TruckTypeColumns();
QStringList TruckTypeRow(const TTruckType& type);

} // namespace korvane
