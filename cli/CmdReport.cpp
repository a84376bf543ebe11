// korvane report: the pallet layout workbook of an order, or of one of its pallets; or the same
// sheets as a PDF document, a pallet to a page, where no spreadsheet program is at hand.
#include "Cli.h"
#include "ConsoleProgress.h"
#include "Prompts.h"
#include "RegularFile.h"
#include "SaveExcel.h"

#include <QFileInfo>

namespace korvane::cli {

namespace {

int runReport(CliContext& context) {
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("ORDER"), QStringLiteral("The order key."));
    const QCommandLineOption out(
        QStringLiteral("out"),
        QStringLiteral("The workbook to write; a name ending in .pdf writes a PDF document."),
        QStringLiteral("FILE"));
    const QCommandLineOption pallet(QStringLiteral("pallet"),
                                    QStringLiteral("Only this pallet (its key) of the order."),
                                    QStringLiteral("PALLET"));
    parser.addOptions({out, pallet});
    context.parse(parser, QStringLiteral("Writes the pallet layout workbook of an order."));
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1 || !parser.isSet(out) || parser.value(out).trimmed().isEmpty())
        throw EUsage(QStringLiteral("usage: report ORDER --out FILE [--pallet PALLET]"));
    const int order = intArgument(args[0], QStringLiteral("ORDER"));
    const bool onePallet = parser.isSet(pallet);
    const std::optional<int> palletKey =
        onePallet ? std::optional(intArgument(parser.value(pallet), QStringLiteral("PALLET")))
                  : std::nullopt;
    const QString fileName = QFileInfo(parser.value(out)).absoluteFilePath();
    // Refused before any work: a target that is not a regular file is never replaced, nor a file
    // of the database, known once it is open.
    RegularWriteTarget(fileName);
    TDataModule1& dm = context.dataModule();
    RegularWriteTarget(fileName);
    const TLayoutReportRequest request = LayoutReportRequest(dm, order, palletKey);

    TConsoleProgress progress(context.err(), 40, QLatin1Char('.'), false,
                              QStringLiteral("поддонов"));
    // The command line prints its own outcome and opens nothing: it runs in scripts and batches.
    TSilentPrompts prompts;
    const TLayoutReportContext report{dm, prompts, progress, context.programFolder()};
    QString failure;
    if (!SaveLayoutReport(report, request, fileName, &failure))
        throw Exception(ReportFailedMessage + QStringLiteral(" ") + failure);
    context.out() << fileName << '\n';
    context.out().flush();
    return 0;
}

const CommandRegistration report("report", "layout workbook of ORDER: --out FILE [--pallet PALLET]",
                                 &runReport);

} // namespace

} // namespace korvane::cli
