// The main window's calculation run: "Расчет поддонов", its progress panel and "Прервать".
#include "Sorter.h"

#include "CalculationRun.h"
#include "WidgetHelpers.h"

#include <QCoreApplication>
#include <QPushButton>
#include <optional>

namespace korvane {

void TForm1::Button3Click() {
    TQuery& orders = FDataModule.QApplicates;
    if (!orders.isOpen() || orders.isEmpty())
        return;
    // Taken before the run: CheckProgress processes events, so the current row may differ by the
    // time it returns.
    const QString id = orders.asString(QStringLiteral("ID"));
    CheckProgress();
    if (!id.isEmpty())
        RefreshApplications(TDataModule1::IdCondition(id.toInt()));
}

void TForm1::CheckProgress() {
    // A run started from within a run's message processing would share its transaction.
    if (FCalcRunning)
        return;
    // All three values are set before UpdateCommands, whose rule reads the two flags: calculating
    // without a cancel request turns Button4 on and the other commands off.
    FCalcCanceled = false;
    FCalcStartTime = QDateTime::currentDateTime();
    FCalcRunning = true;
    UpdateCommands();
    // Runs on every path, after the error box when there is one.
    struct TEpilogue {
        TForm1& form;
        // Optional so that the destructor can drop the cursor before it processes events; a plain
        // member would outlive the destructor's body.
        std::optional<TWaitCursor> wait{std::in_place};
        ~TEpilogue() {
            form.Panel17->hide();
            form.FCalcRunning = false;
            form.UpdateCommands();
            wait.reset();
            QCoreApplication::processEvents();
        }
    } epilogue{*this};
    TCalculationRun run(FDataModule.ADOConnection1);
    run.OnProgress = [this](const QString& AStage, int APosition, int AMax) {
        CalcProgress(AStage, APosition, AMax);
    };
    run.OnCancel = [this] { return CalcCanceled(); };
    const TCalcOutcome outcome = run.Execute();
    setStatus(outcome.StatusText());
    if (outcome.kind() == TCalcOutcome::Kind::Failed)
        FPrompts.message(outcome.ErrorText(), IPrompts::Icon::Error);
}

void TForm1::CalcProgress(const QString& AStage, int APosition, int AMax) {
    // Whole minutes: 119 seconds integer-divided by 60 show as 1.
    Panel17->ShowStage(AStage, APosition, AMax,
                       FCalcStartTime.secsTo(QDateTime::currentDateTime()) / 60);
    setStatus(AStage);
    // Delivers a waiting click on Button4 while Execute still holds the thread.
    QCoreApplication::processEvents();
}

// Runs inside the run's event processing and only raises the flag; Execute has yet to return, and
// the epilogue hides the panel then.
void TForm1::Button4Click() {
    const QString canceling = QStringLiteral("Прерывание расчета...");
    FCalcCanceled = true;
    UpdateCommands();
    Panel17->ShowCanceling(canceling);
    setStatus(canceling);
    // Draws at once instead of waiting for a paint event.
    Panel17->repaint();
    QCoreApplication::processEvents();
}

} // namespace korvane
