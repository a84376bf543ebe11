// korvane calculate: one pallet calculation over all working rows, with its progress on stderr.
#include "CmdCalculate.h"

#include "CalculationEngine.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace korvane::cli {

namespace {

volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void onInterrupt(int) {
    interruptRequested = 1;
}

// While a run is on, Ctrl-C only asks the engine to stop at its next cancel check, so that the
// run can roll back; the previous handler comes back afterwards.
class InterruptToCancel {
public:
    InterruptToCancel() {
        interruptRequested = 0;
        struct sigaction action {};
        action.sa_handler = &onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &FPrevious);
    }
    ~InterruptToCancel() { sigaction(SIGINT, &FPrevious, nullptr); }
    InterruptToCancel(const InterruptToCancel&) = delete;
    InterruptToCancel& operator=(const InterruptToCancel&) = delete;

    static bool requested() { return interruptRequested != 0; }

private:
    struct sigaction FPrevious {};
};

// A bar redrawn in place on a terminal; one plain line per notification anywhere else.
class ProgressPrinter {
public:
    ProgressPrinter(QTextStream& err, bool quiet)
        : FErr(err), FQuiet(quiet), FTerminal(isatty(STDERR_FILENO) != 0) {}

    void show(const QString& stage, int position, int max) {
        if (FQuiet)
            return;
        if (!FTerminal) {
            FErr << QStringLiteral("[%1/%2] %3\n").arg(position).arg(max).arg(stage);
            FErr.flush();
            return;
        }
        constexpr int Width = 24;
        const int done = max > 0 ? std::clamp(position * Width / max, 0, Width) : 0;
        FErr << QStringLiteral("\r\033[K[%1%2] %3/%4 %5")
                    .arg(QString(done, QLatin1Char('#')), QString(Width - done, QLatin1Char('-')))
                    .arg(position)
                    .arg(max)
                    .arg(stage);
        FErr.flush();
        FOpenLine = true;
    }

    // Ends the bar's line before any other text.
    void finish() {
        if (FOpenLine)
            FErr << '\n';
        FErr.flush();
        FOpenLine = false;
    }

private:
    QTextStream& FErr;
    bool FQuiet;
    bool FTerminal;
    bool FOpenLine = false;
};

int runCalculate(CliContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Print only errors."));
    parser.addOption(quiet);
    context.parse(parser, QStringLiteral("Distributes the sheets of all working orders onto "
                                         "pallets. Ctrl-C stops the run and rolls it back."));
    return RunPalletCalculation(context, parser.isSet(quiet));
}

const CommandRegistration calculate("calculate",
                                    "distribute all working positions onto pallets (--quiet)",
                                    &runCalculate);

} // namespace

int RunPalletCalculation(CliContext& context, bool quiet) {
    TDataModule1& dm = context.dataModule();
    ProgressPrinter printer(context.err(), quiet);
    InterruptToCancel interrupt;
    try {
        printer.show(QStringLiteral("Подготовка расчета"), 0, TCalculationFrame::StageCount);
        TPalletCalculationEngine engine(dm.ADOConnection1);
        engine.OnProgress = [&](const QString& stage, int position, int max) {
            printer.show(stage, position, max);
        };
        engine.OnCancel = &InterruptToCancel::requested;
        engine.Execute();
        printer.finish();
        return 0;
    } catch (const ECalculationCanceled&) {
        printer.finish();
        context.err() << QStringLiteral("Расчет прерван\n");
    } catch (const Exception& e) {
        printer.finish();
        // One line: the server's message may span several (statement excerpt, caret).
        context.err() << QStringLiteral("Ошибка расчета: ") << e.message().simplified() << '\n';
    }
    context.err().flush();
    return 1;
}

} // namespace korvane::cli
