#pragma once

#include "CalculationEngine.h"
#include "PerPalletEngine.h"
#include "SetBasedEngine.h"
#include "TestDatabase.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace korvane::test {

// The forms of the calculation: the shipped engine, which decides in memory, and the two oracles
// that run the statements on the tables, set-based and per pallet.
enum class Form { Shipped, SetBased, PerPallet };
inline const QList<Form> AllForms = {Form::Shipped, Form::SetBased, Form::PerPallet};
const char* formName(Form form);

// One calculation object of any form, with its events and its stages reachable one by one, for
// tests that prepare the tables a stage starts from.
class CalcRun {
public:
    CalcRun(Form form, TDbConnection& connection);
    ~CalcRun();
    TCalculationFrame& events();
    void Execute();
    void SplitLargePositions();
    void DistributeInitial();
    void SplitPallets();
    void TransferWholePallets();
    void RefinePalletSizes();

    class Stages;

private:
    std::unique_ptr<Stages> FStages;
};

// Every notification of a run as "text|position|max".
struct ProgressLog {
    QStringList entries;
    TCalcProgressEvent handler() {
        return [this](const QString& stage, int position, int max) {
            entries.append(QStringLiteral("%1|%2|%3").arg(stage).arg(position).arg(max));
        };
    }
    // Notifications whose text starts with the prefix.
    int count(const QString& prefix) const;
};

// A database test of the calculation: builders for orders, positions and pallets, and readers of
// the result tables.
class CalcTest : public EngineTest {
protected:
    static QVariant null() { return QVariant(); }

    int addMaterial(double weight1m2, const QVariant& maxH);
    int addOrder(int material, const QVariant& maxW);
    int addPosition(int order, const QVariant& color, int length, int width,
                    const QVariant& quantity, const QVariant& comment = QVariant());
    // A pallet holding whole positions, as the calculation writes them.
    int addPallet(const QVariant& color, const QList<int>& positions = {});
    void assign(int position, int pallet);

    // Runs a whole calculation of the form with a progress log.
    void execute(Form form, ProgressLog* log = nullptr);
    // Runs the body once per form, each time on empty working tables.
    void forEachForm(const std::function<void(Form)>& body, const QList<Form>& forms = AllForms);

    // Quantities of the positions in key order.
    QList<int> quantities();
    // The positions on each pallet, pallets in key order: "pos,pos" (positions in key order).
    QStringList palletContents();
    // Every row of a working table, all columns, in key order.
    QStringList table(const QString& name);
    // The three tables the calculation writes.
    QStringList resultTables();
    int count(const QString& sql) { return scalar(sql).toInt(); }
    // Removes every working row, so that a table-driven case starts from nothing.
    void clearWorkingTables();
};

// Every row of the three tables the calculation writes and of the archive it leaves alone, table
// by table, in key order.
QStringList resultTablesOf(TDbConnection& connection);

// A sheet's weight in kilograms as the engine computes it.
double sheetWeight(int length, int width, int count, double weight1m2);

} // namespace korvane::test
