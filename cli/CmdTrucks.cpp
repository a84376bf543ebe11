// korvane trucks: the loading plan of an order's pallets on trucks of one type, and the truck
// types of the dictionary.
#include "Cli.h"
#include "LoadPlanJson.h"
#include "LoadPlanPdf.h"
#include "LoadPlanTexts.h"
#include "LoadPlanner.h"
#include "OrderPallets.h"
#include "RegularFile.h"
#include "TruckTypes.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace korvane::cli {

namespace {

// QJsonDocument is built from an array or an object, not from a general value, hence the two
// branches. Anything that is neither would come out as an empty object.
void printJson(CliContext& context, const QJsonValue& value) {
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    context.out() << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    context.out().flush();
}

// JSON gets an array of objects, and an empty dictionary still gives a valid empty array. The
// other formats share the rows, and printTable tells table from csv.
void printTypes(CliContext& context, const QList<TTruckType>& types) {
    if (context.format() == QLatin1String("json")) {
        QJsonArray array;
        for (const TTruckType& type : types)
            array.append(TruckTypeJson(type));
        printJson(context, array);
        return;
    }
    QList<QStringList> rows;
    for (const TTruckType& type : types)
        rows << TruckTypeRow(type);
    context.printTable(TruckTypeColumns(), rows);
}

// JSON carries the whole plan in one document, csv the rows alone, and table the rows followed by
// the totals.
void printPlan(CliContext& context, const TLoadPlan& plan) {
    if (context.format() == QLatin1String("json")) {
        printJson(context, LoadPlanJson(plan));
        return;
    }
    context.printTable(LoadPlanColumns(), LoadPlanRows(plan));
    // The csv output ends with its rows: free text after them would be read as further records by
    // whatever parses it.
    if (context.format() != QLatin1String("table"))
        return;
    context.out() << '\n';
    for (const QString& line : TruckSummaryLines(plan))
        context.out() << line << '\n';
    // The count is put in first and the name last, so a percent sign with a digit inside a type's
    // name is not taken for a place marker. Three trucks of type X give "Машин: 3 (X)".
    context.out() << QStringLiteral("Машин: %1 (%2)").arg(plan.trucks.size()).arg(plan.truck.name)
                  << '\n';
    context.out().flush();
}

// Works in two modes, the list of types or the plan of one order, and both need the dictionary
// from the database. The plan is worked out completely, and the PDF written, before anything is
// printed.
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
    // The list stands alone: an order key, --truck or --out beside --types is refused rather than
    // silently ignored.
    if (parser.isSet(types)) {
        if (!args.isEmpty() || parser.isSet(truck) || parser.isSet(out))
            throw EUsage(QStringLiteral("usage: trucks --types"));
        printTypes(context, dictionary.all());
        return 0;
    }
    // Here --out may be left out, but once given it must not be blank.
    if (args.size() != 1 || (parser.isSet(out) && parser.value(out).trimmed().isEmpty()))
        throw EUsage(QStringLiteral("usage: trucks ORDER [--truck NAME] [--out FILE.pdf] "
                                    "[--format table|csv|json] | trucks --types"));
    const int order = intArgument(args[0], QStringLiteral("ORDER"));
    // Stays empty without --out, which later means that no PDF is written. A given target is
    // checked here, ahead of reading the pallets and planning.
    QString fileName;
    if (parser.isSet(out)) {
        fileName = QFileInfo(parser.value(out)).absoluteFilePath();
        RegularWriteTarget(fileName);
    }
    // Without --truck the parser hands over an empty string, and choosing the default type is left
    // to the dictionary.
    const TTruckType type = dictionary.choose(parser.value(truck));
    const TOrderPallets pallets = ReadOrderPallets(dm.ADOConnection1, order);
    // The arguments were right and only the data is lacking, so this is a plain Exception: exit
    // code 1 and no usage text.
    if (pallets.pallets.empty())
        throw Exception(
            QStringLiteral("У заявки %1 нет поддонов: сначала выполните расчет").arg(order));
    const TLoadPlan plan = TLoadPlanner::Plan(pallets.pallets, type);
    // Written before the plan is printed, so a failure to write leaves stdout empty instead of
    // showing a plan that looks like success.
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
