// korvane calculate: one pallet calculation over all working rows, with its progress on stderr.
#include "CmdCalculate.h"

#include "CalculationRun.h"
#include "ConsoleProgress.h"

#include <csignal>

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

int runCalculate(CliContext& context) {
    const bool quiet = context.parseFlag(
        QStringLiteral("quiet"), QStringLiteral("Print only errors."),
        QStringLiteral(
            "Distributes the sheets of all working orders onto pallets. Ctrl-C stops the "
            "run and rolls it back."));
    return RunPalletCalculation(context, quiet);
}

const CommandRegistration calculate("calculate",
                                    "distribute all working positions onto pallets (--quiet)",
                                    &runCalculate);

} // namespace

int RunPalletCalculation(CliContext& context, bool quiet) {
    TDataModule1& dm = context.dataModule();
    TConsoleProgress progress(context.err(), 24, QLatin1Char('-'), quiet);
    InterruptToCancel interrupt;
    TCalculationRun run(dm.ADOConnection1);
    run.OnProgress = [&](const QString& stage, int position, int max) {
        progress.stage(stage, position, max);
    };
    run.OnCancel = &InterruptToCancel::requested;
    const TCalcOutcome outcome = run.Execute();
    progress.end();
    switch (outcome.kind()) {
    case TCalcOutcome::Kind::Done:
        return 0;
    case TCalcOutcome::Kind::Canceled:
        context.err() << outcome.StatusText() << '\n';
        break;
    case TCalcOutcome::Kind::Failed:
        context.err() << outcome.ErrorLine() << '\n';
        break;
    }
    context.err().flush();
    return 1;
}

} // namespace korvane::cli
