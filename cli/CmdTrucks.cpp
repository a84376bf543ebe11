// korvane trucks: the loading plan of an order's pallets on trucks of one type, and the truck
// types of the dictionary.
#include "Cli.h"
#include "LoadPlanJson.h"
#include "LoadPlanPdf.h"
#include "LoadPlanner.h"
#include "OrderPallets.h"
#include "RegularFile.h"
#include "TruckTypes.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace korvane::cli {

namespace {

QString kgText(double kg) {
    return WholeKg(kg);
}

void printJson(CliContext& context, const QJsonValue& value) {
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    context.out() << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    context.out().flush();
}

void printTypes(CliContext& context, const QList<TTruckType>& types) {
    if (context.format() == QLatin1String("json")) {
        QJsonArray array;
        for (const TTruckType& type : types)
            array.append(TruckTypeJson(type));
        printJson(context, array);
        return;
    }
    QList<QStringList> rows;
    for (const TTruckType& type : types) {
        QString axles;
        if (type.axles != TAxleKind::None)
            axles = QStringLiteral("%1 %2 мм (%3/%4 кг), %5 %6 мм (%7/%8 кг)")
                        .arg(FrontAxleName(type.axles))
                        .arg(type.front)
                        .arg(kgText(type.frontEmpty), kgText(type.frontLimit))
                        .arg(RearAxleName(type.axles))
                        .arg(type.rear)
                        .arg(kgText(type.rearEmpty), kgText(type.rearLimit));
        rows << QStringList{type.name,
                            QString::number(type.length),
                            QString::number(type.width),
                            QString::number(type.height),
                            kgText(type.payload),
                            type.stacking ? QStringLiteral("да") : QStringLiteral("нет"),
                            axles};
    }
    context.printTable({QStringLiteral("Машина"), QStringLiteral("Длина, мм"),
                        QStringLiteral("Ширина, мм"), QStringLiteral("Высота, мм"),
                        QStringLiteral("Грузоподъёмность, кг"), QStringLiteral("В два яруса"),
                        QStringLiteral("Оси: положение (без груза/предел)")},
                       rows);
}

void printPlan(CliContext& context, const TLoadPlan& plan) {
    if (context.format() == QLatin1String("json")) {
        printJson(context, LoadPlanJson(plan));
        return;
    }
    QList<QStringList> rows;
    for (const TTruckLoad& truck : plan.trucks) {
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
                                kgText(p.pallet.weight),
                                QString::number(p.level),
                                QString()};
    }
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
                            kgText(u.pallet.weight),
                            QString(),
                            QStringLiteral("не размещён: ") + u.reason};
    context.printTable(
        {QStringLiteral("Машина"), QStringLiteral("Погрузка"), QStringLiteral("Поддон"),
         QStringLiteral("Цвет"), QStringLiteral("X, мм"), QStringLiteral("Y, мм"),
         QStringLiteral("Длина, мм"), QStringLiteral("Ширина, мм"), QStringLiteral("Высота, мм"),
         QStringLiteral("Вес, кг"), QStringLiteral("Ярус"), QStringLiteral("Примечание")},
        rows);
    if (context.format() != QLatin1String("table"))
        return;
    context.out() << '\n';
    for (const TTruckLoad& truck : plan.trucks) {
        QStringList parts{QStringLiteral("Машина %1: %2 кг из %3 кг, поддонов %4")
                              .arg(truck.number)
                              .arg(kgText(truck.weight), kgText(plan.truck.payload))
                              .arg(truck.pallets.size())};
        for (const TAxleLoad& axle : truck.axles)
            parts << QStringLiteral("%1 %2 кг из %3 кг")
                         .arg(axle.name, kgText(axle.load), kgText(axle.limit));
        context.out() << parts.join(QStringLiteral("; ")) << '\n';
    }
    context.out() << QStringLiteral("Машин: %1 (%2)").arg(plan.trucks.size()).arg(plan.truck.name)
                  << '\n';
    context.out().flush();
}

int runTrucks(CliContext& context) {
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("ORDER"), QStringLiteral("The order key."));
    const QCommandLineOption types(QStringLiteral("types"),
                                   QStringLiteral("List the truck types of the dictionary."));
    const QCommandLineOption truck(QStringLiteral("truck"),
                                   QStringLiteral("The truck type (its name); the first one of "
                                                  "the dictionary by default."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("Also print the plan into this PDF file."),
                                 QStringLiteral("FILE.pdf"));
    parser.addOptions({types, truck, out});
    context.parse(parser, QStringLiteral("Plans the loading of an order's pallets onto trucks."));
    const QStringList args = parser.positionalArguments();
    TDataModule1& dm = context.dataModule();
    TTruckTypes dictionary(dm.ADOConnection1);
    if (parser.isSet(types)) {
        if (!args.isEmpty() || parser.isSet(truck) || parser.isSet(out))
            throw EUsage(QStringLiteral("usage: trucks --types"));
        printTypes(context, dictionary.all());
        return 0;
    }
    if (args.size() != 1 || (parser.isSet(out) && parser.value(out).trimmed().isEmpty()))
        throw EUsage(QStringLiteral("usage: trucks ORDER [--truck NAME] [--out FILE.pdf] "
                                    "[--format table|csv|json] | trucks --types"));
    const int order = intArgument(args[0], QStringLiteral("ORDER"));
    QString fileName;
    if (parser.isSet(out)) {
        fileName = QFileInfo(parser.value(out)).absoluteFilePath();
        RegularWriteTarget(fileName);
    }
    const TTruckType type = dictionary.choose(parser.value(truck));
    const TOrderPallets pallets = ReadOrderPallets(dm.ADOConnection1, order);
    const TLoadPlan plan = TLoadPlanner::Plan(pallets.pallets, type);
    if (!fileName.isEmpty())
        WriteLoadPlanPdf(plan, pallets, fileName);
    printPlan(context, plan);
    return 0;
}

const CommandRegistration trucks("trucks",
                                 "loading plan of ORDER: [--truck NAME] [--out FILE.pdf]; "
                                 "trucks --types lists the truck types",
                                 &runTrucks);

} // namespace

} // namespace korvane::cli
