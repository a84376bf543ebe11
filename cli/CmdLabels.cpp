// korvane labels: a label for each pallet of an order, or for one, as a PDF document.
#include "Cli.h"
#include "PalletLabels.h"
#include "RegularFile.h"

#include <QFileInfo>

namespace korvane::cli {

namespace {

// Turns the option text into a layout. An unknown name becomes an EUsage, which runMain answers
// with the usage text and exit code 2. The option's default, a6, takes the same path, so it has to
// stay a name that LabelLayoutByName knows.
TLabelLayout layoutArgument(const QString& text) {
    if (const auto layout = LabelLayoutByName(text))
        return *layout;
    throw EUsage(QStringLiteral("--layout: a6 or a4x4"));
}

int runLabels(CliContext& context) {
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("ORDER"), QStringLiteral("The order key."));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The PDF file to write."),
                                 QStringLiteral("FILE.pdf"));
    const QCommandLineOption pallet(QStringLiteral("pallet"),
                                    QStringLiteral("Only this pallet (its key) of the order."),
                                    QStringLiteral("PALLET"));
    const QCommandLineOption layout(
        QStringLiteral("layout"),
        QStringLiteral("a6: a label a page (default); a4x4: four labels to an A4 sheet."),
        QStringLiteral("LAYOUT"), QStringLiteral("a6"));
    parser.addOptions({out, pallet, layout});
    context.parse(parser, QStringLiteral("Writes a label for each pallet of an order."));
    const QStringList args = parser.positionalArguments();
    // isSet alone would accept an --out given as an empty text or as blanks. The trimming serves
    // this test only; the path used below keeps the text as typed.
    if (args.size() != 1 || !parser.isSet(out) || parser.value(out).trimmed().isEmpty())
        throw EUsage(
            QStringLiteral("usage: labels ORDER [--pallet P] --out FILE.pdf [--layout a6|a4x4]"));
    const int order = intArgument(args[0], QStringLiteral("ORDER"));
    // Left empty, it means every pallet of the order.
    std::optional<int> palletKey;
    if (parser.isSet(pallet))
        palletKey = intArgument(parser.value(pallet), QStringLiteral("PALLET"));
    const TLabelLayout paper = layoutArgument(parser.value(layout));
    const QString fileName = QFileInfo(parser.value(out)).absoluteFilePath();
    // The check comes before dataModule(), so a refused target ends the command before it asks for
    // the database.
    RegularWriteTarget(fileName);

    TDataModule1& dm = context.dataModule();
    const QString prefix = context.settings().gs1CompanyPrefix();
    TPalletLabels(dm.ADOConnection1).print(order, palletKey, fileName, paper, prefix);
    // Reached only when print has not thrown, so a script that reads a path from stdout knows the
    // labels were made.
    context.out() << fileName << '\n';
    context.out().flush();
    return 0;
}

// The constructor of this constant enters the command in the table before main runs.
const CommandRegistration labels("labels",
                                 "pallet labels of ORDER: --out FILE.pdf [--pallet P] "
                                 "[--layout a6|a4x4]",
                                 &runLabels);

} // namespace

} // namespace korvane::cli
