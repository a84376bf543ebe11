/*
 * Turns a load plan and a truck type into ready Russian texts, one list of strings per row, for
 * whatever table or file shows them. A heading is tied to its cell only by position, so each pair
 * of column and row functions must list the same things in the same order. The functions keep no
 * state and only read their arguments, and the weights they write pass through WholeKg.
 */
#include "LoadPlanTexts.h"

#include "LoadPlanJson.h"

namespace korvane {

// Twelve headings, matched by the twelve cells of both kinds of row in LoadPlanRows; a column
// added here needs a cell at the same place in both.
QStringList LoadPlanColumns() {
    return {
        QStringLiteral("Машина"),    QStringLiteral("Погрузка"),   QStringLiteral("Поддон"),
        QStringLiteral("Цвет"),      QStringLiteral("X, мм"),      QStringLiteral("Y, мм"),
        QStringLiteral("Длина, мм"), QStringLiteral("Ширина, мм"), QStringLiteral("Высота, мм"),
        QStringLiteral("Вес, кг"),   QStringLiteral("Ярус"),       QStringLiteral("Примечание")};
}

QList<QStringList> LoadPlanRows(const TLoadPlan& plan) {
    QList<QStringList> rows;
    for (const TTruckLoad& truck : plan.trucks) {
        // Length and width come from the placement, so a turned pallet shows them swapped and they
        // agree with its X and Y; height and weight are the pallet's own.
        for (const TPlacedPallet& p : truck.pallets)
            rows << QStringList{QString::number(truck.number),
                                QString::number(p.loadOrder),
                                QString::number(p.pallet.number),
                                p.pallet.colourCode,
                                QString::number(p.x),
                                QString::number(p.y),
                                QString::number(p.length),
                                QString::number(p.width),
                                QString::number(p.pallet.height),
                                WholeKg(p.pallet.weight),
                                QString::number(p.level),
                                QString()};
    }
    // These pallets have no truck, order, position or level, so those cells stay empty to keep the
    // rest under their headings. Length and width are the pallet's own here.
    for (const TUnplacedPallet& u : plan.unplaced)
        rows << QStringList{QString(),
                            QString(),
                            QString::number(u.pallet.number),
                            u.pallet.colourCode,
                            QString(),
                            QString(),
                            QString::number(u.pallet.length),
                            QString::number(u.pallet.width),
                            QString::number(u.pallet.height),
                            WholeKg(u.pallet.weight),
                            QString(),
                            QStringLiteral("не помещается: ") + u.reason};
    return rows;
}

QStringList TruckSummaryLines(const TLoadPlan& plan) {
    QStringList lines;
    for (const TTruckLoad& truck : plan.trucks) {
        QStringList parts{QStringLiteral("Машина %1: %2 кг из %3 кг, поддонов %4")
                              .arg(truck.number)
                              .arg(WholeKg(truck.weight), WholeKg(plan.truck.payload))
                              .arg(truck.pallets.size())};
        // With no axle loads the line ends after the pallet count. The name and both weights go
        // into a single arg call, so a percent sign in the name is not taken for a marker.
        for (const TAxleLoad& axle : truck.axles)
            parts << QStringLiteral("%1 %2 кг из %3 кг")
                         .arg(axle.name, WholeKg(axle.load), WholeKg(axle.limit));
        lines << parts.join(QStringLiteral("; "));
    }
    return lines;
}

QStringList TruckTypeColumns() {
    return {QStringLiteral("Машина"),
            QStringLiteral("Длина, мм"),
            QStringLiteral("Ширина, мм"),
            QStringLiteral("Высота, мм"),
            QStringLiteral("Грузоподъёмность, кг"),
            QStringLiteral("В два яруса"),
            QStringLiteral("Оси: положение (без груза/предел)")};
}

QStringList TruckTypeRow(const TTruckType& type) {
    QString axles;
    // Without axles the cell stays empty. Each arg call fills the lowest markers still left, so
    // the calls must follow the order of the text: name, position, then empty load and limit,
    // front before rear.
    if (type.axles != TAxleKind::None)
        axles = QStringLiteral("%1 %2 мм (%3/%4 кг), %5 %6 мм (%7/%8 кг)")
                    .arg(FrontAxleName(type.axles))
                    .arg(type.front)
                    .arg(WholeKg(type.frontEmpty), WholeKg(type.frontLimit))
                    .arg(RearAxleName(type.axles))
                    .arg(type.rear)
                    .arg(WholeKg(type.rearEmpty), WholeKg(type.rearLimit));
    return {type.name,
            QString::number(type.length),
            QString::number(type.width),
            QString::number(type.height),
            WholeKg(type.payload),
            type.stacking ? QStringLiteral("да") : QStringLiteral("нет"),
            axles};
}

} // namespace korvane
