// korvane labels: a label for each pallet of an order, or for one, as a PDF document.
#include "Cli.h"
#include "PalletLabels.h"
#include "RegularFile.h"

#include <QFileInfo>

namespace korvane::cli {

namespace {

const char Usage[] = "usage: labels ORDER [--pallet P] --out FILE.pdf [--layout a6|4x6in|a4x4] "
                     "[--copies N]";

// An unknown name comes back from the lookup as an empty optional and is turned into a usage
// error, so runMain prints the command list and ends with exit code 2.
TLabelLayout layoutArgument(const QString& text) {
    if (const auto layout = LabelLayoutByName(text))
        return *layout;
    throw EUsage(QStringLiteral("--layout: a6, 4x6in or a4x4"));
}

// Both ends of the range are allowed: 1 and MaxCopies pass, while 0, a negative number or
// MaxCopies + 1 is a usage error.
int copiesArgument(const QString& text) {
    const int copies = intArgument(text, QStringLiteral("--copies"));
    if (copies < 1 || copies > TLabelPrinting::MaxCopies)
        throw EUsage(QStringLiteral("--copies: 1 to %1").arg(TLabelPrinting::MaxCopies));
    return copies;
}

// The options are checked before the settings and the data module are asked for, so a mistyped
// argument is reported without any database work.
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
        QStringLiteral("a6: a label a page; 4x6in: a label a page of 4 x 6 inches; a4x4: four "
                       "labels to an A4 sheet. Default: LabelLayout of the settings, else a6."),
        QStringLiteral("LAYOUT"));
    const QCommandLineOption copies(
        QStringLiteral("copies"),
        QStringLiteral("Labels for each pallet, one after the other (2: for two sides). Default: "
                       "LabelCopies of the settings, else 1."),
        QStringLiteral("N"));
    parser.addOptions({out, pallet, layout, copies});
    context.parse(parser, QStringLiteral("Writes a label for each pallet of an order."));
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1 || !parser.isSet(out) || parser.value(out).trimmed().isEmpty())
        throw EUsage(QString::fromUtf8(Usage));
    const int order = intArgument(args[0], QStringLiteral("ORDER"));
    // Left empty, this stands for all pallets of the order; print gets the optional as it is.
    std::optional<int> palletKey;
    if (parser.isSet(pallet))
        palletKey = intArgument(parser.value(pallet), QStringLiteral("PALLET"));
    // Optionals keep "not given" apart from any given value, which lets the settings fill the gap
    // further down.
    std::optional<TLabelLayout> paper;
    if (parser.isSet(layout))
        paper = layoutArgument(parser.value(layout));
    std::optional<int> labelsEach;
    if (parser.isSet(copies))
        labelsEach = copiesArgument(parser.value(copies));
    // Made absolute once, so the check, the writing and the printed name all mean the same file.
    const QString fileName = QFileInfo(parser.value(out)).absoluteFilePath();
    RegularWriteTarget(fileName);

    const TSettingsFile settings = context.settings();
    TLabelPrinting printing;
    // Each option overrides its own setting independently: with --layout a4x4 and no --copies, the
    // layout comes from the command line and the number of copies from the settings.
    printing.layout = paper ? *paper : LabelLayoutSetting(settings.labelLayout());
    printing.copies = labelsEach ? *labelsEach : LabelCopiesSetting(settings.labelCopies());
    TDataModule1& dm = context.dataModule();
    TPalletLabels(dm.ADOConnection1)
        .print(order, palletKey, fileName, printing, settings.gs1CompanyPrefix());
    // Reached only when printing has not thrown, so a path on stdout tells a calling script that
    // the document was written.
    context.out() << fileName << '\n';
    context.out().flush();
    return 0;
}

// Constructing this static object enters runLabels in the command table before main looks the name
// up; no other code refers to it.
const CommandRegistration labels("labels",
                                 "pallet labels of ORDER: --out FILE.pdf [--pallet P] "
                                 "[--layout a6|4x6in|a4x4] [--copies N]",
                                 &runLabels);

} // namespace

} // namespace korvane::cli
