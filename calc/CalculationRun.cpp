/*
 * Turns one engine run into an outcome value. Execute sends the preparation notice, passes its own
 * two events to the engine, and catches a cancel or an Exception, keeping the exception object so
 * that ThrowUnlessDone can raise it again.
 */
#include "CalculationRun.h"

#include "CalculationEngine.h"

namespace korvane {

namespace {

const QString ErrorPrefix = QStringLiteral("Ошибка расчета: ");

} // namespace

QString TCalcOutcome::StatusText() const {
    switch (FKind) {
    case Kind::Done:
        return QStringLiteral("Расчет завершен");
    case Kind::Canceled:
        return QStringLiteral("Расчет прерван");
    case Kind::Failed:
        break;
    }
    return QStringLiteral("Ошибка расчета");
}

QString TCalcOutcome::ErrorText() const {
    return ErrorPrefix + FMessage;
}

QString TCalcOutcome::ErrorLine() const {
    return ErrorPrefix + FMessage.simplified();
}

void TCalcOutcome::ThrowUnlessDone() const {
    if (FError)
        std::rethrow_exception(FError);
}

// FEngine refers to the engine owned by FOwnEngine, so FOwnEngine must stay declared first.
TCalculationRun::TCalculationRun(TDbConnection& AConnection)
    : FOwnEngine(std::make_unique<TPalletCalculationEngine>(AConnection)), FEngine(*FOwnEngine) {}

TCalculationRun::TCalculationRun(TCalculationFrame& AEngine) : FEngine(AEngine) {}

TCalculationRun::~TCalculationRun() = default;

TCalcOutcome TCalculationRun::Execute() {
    try {
        if (OnProgress)
            OnProgress(QString::fromUtf8(PreparationStage), 0, TCalculationFrame::StageCount);
        FEngine.OnProgress = OnProgress;
        FEngine.OnCancel = OnCancel;
        FEngine.Execute();
        return TCalcOutcome::Done();
    } catch (const ECalculationCanceled&) {
        // This handler has to come before the general one, because ECalculationCanceled is itself
        // an Exception and would be reported as a failure.
        return TCalcOutcome::Canceled(std::current_exception());
    } catch (const Exception& error) {
        return TCalcOutcome::Failed(error.message(), std::current_exception());
    }
}

} // namespace korvane
