#pragma once

#include "CalculationFrame.h"

#include <exception>
#include <memory>

namespace korvane {

class TPalletCalculationEngine;

// How a calculation run ended. A cancel and a failure leave the tables as they were before it.
class TCalcOutcome {
public:
    enum class Kind { Done, Canceled, Failed };

    static TCalcOutcome Done() { return TCalcOutcome(Kind::Done, QString(), nullptr); }
    static TCalcOutcome Canceled(std::exception_ptr AError) {
        return TCalcOutcome(Kind::Canceled, QString(), std::move(AError));
    }
    static TCalcOutcome Failed(const QString& AMessage, std::exception_ptr AError) {
        return TCalcOutcome(Kind::Failed, AMessage, std::move(AError));
    }

    Kind kind() const { return FKind; }
    // The failure's own message (the database's, as a rule); empty for the other outcomes.
    const QString& message() const { return FMessage; }
    // What the status line shows afterwards: "Расчет завершен", "Расчет прерван" or
    // "Ошибка расчета".
    QString StatusText() const;
    // The failure as the operator reads it: "Ошибка расчета: " and the message.
    QString ErrorText() const;
    // The same on one line, for a console: a server's message may span several.
    QString ErrorLine() const;
    // For callers to whom a run that did not finish is an error: raises the cancel or the
    // failure again, the very object the engine raised.
    void ThrowUnlessDone() const;

private:
    TCalcOutcome(Kind AKind, QString AMessage, std::exception_ptr AError)
        : FKind(AKind), FMessage(std::move(AMessage)), FError(std::move(AError)) {}

    Kind FKind;
    QString FMessage;
    std::exception_ptr FError;
};

// One calculation run as every caller makes it: the first notification "Подготовка расчета"
// (0 of 6, with no cancel check after it), then the engine's five stages in their transaction,
// then the outcome. A cancel and an error of the common exception class become the outcome;
// anything else passes on to the caller.
class TCalculationRun {
public:
    static constexpr const char* PreparationStage = "Подготовка расчета";

    // A run of the shipped engine over the connection.
    explicit TCalculationRun(TDbConnection& AConnection);
    // A run of another form of the calculation (the per-pallet one of the benchmark).
    explicit TCalculationRun(TCalculationFrame& AEngine);
    ~TCalculationRun();
    TCalculationRun(const TCalculationRun&) = delete;
    TCalculationRun& operator=(const TCalculationRun&) = delete;

    TCalcProgressEvent OnProgress; // optional
    TCalcCancelEvent OnCancel;     // optional

    TCalcOutcome Execute();

private:
    std::unique_ptr<TPalletCalculationEngine> FOwnEngine;
    TCalculationFrame& FEngine;
};

} // namespace korvane
