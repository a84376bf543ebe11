#include "CalcFixture.h"

#include "QuantityInRow.h"

namespace korvane::test {

int ProgressLog::count(const QString& prefix) const {
    int n = 0;
    for (const QString& entry : entries)
        n += entry.startsWith(prefix) ? 1 : 0;
    return n;
}

int CalcTest::addMaterial(double weight1m2, const QVariant& maxH) {
    return seeder().addMaterial(QStringLiteral("Тест"), 8, weight1m2, maxH);
}

int CalcTest::addOrder(int material, const QVariant& maxW) {
    return seeder().addOrder(QStringLiteral("T"), QStringLiteral("2026-02-02"), 1, material, maxW);
}

int CalcTest::addPosition(int order, const QVariant& color, int length, int width,
                          const QVariant& quantity, const QVariant& comment) {
    return seeder().addPosition(order, color, length, width, quantity, comment.toString());
}

int CalcTest::addPallet(const QVariant& color, const QList<int>& positions) {
    const int pallet = seeder().addPallet(color);
    for (int position : positions)
        assign(position, pallet);
    return pallet;
}

void CalcTest::assign(int position, int pallet) {
    const QStringList row = rows(QStringLiteral("select Height, Quantity from ApplicatePositions "
                                                "where ID = %1")
                                     .arg(position))
                                .value(0)
                                .split(QLatin1Char('|'));
    seeder().place(pallet, position, CalcQuantityInRow(row.value(0).toInt(), row.value(1).toInt()));
}

const char* formName(Form form) {
    return form == Form::SetBased ? "set-based" : "per-pallet";
}

CalcRun::CalcRun(Form form, TDbConnection& connection) {
    if (form == Form::SetBased)
        FSetBased = std::make_unique<StageEngine>(connection);
    else
        FPerPallet = std::make_unique<TPerPalletCalculationEngine>(connection);
}

CalcRun::~CalcRun() = default;

TCalculationFrame& CalcRun::events() {
    if (FSetBased)
        return *FSetBased;
    return *FPerPallet;
}

#define KORVANE_CALC_RUN_DISPATCH(Operation)                                                       \
    void CalcRun::Operation() {                                                                    \
        if (FSetBased)                                                                             \
            FSetBased->Operation();                                                                \
        else                                                                                       \
            FPerPallet->Operation();                                                               \
    }
KORVANE_CALC_RUN_DISPATCH(Execute)
KORVANE_CALC_RUN_DISPATCH(SplitLargePositions)
KORVANE_CALC_RUN_DISPATCH(DistributeInitial)
KORVANE_CALC_RUN_DISPATCH(SplitPallets)
KORVANE_CALC_RUN_DISPATCH(TransferWholePallets)
KORVANE_CALC_RUN_DISPATCH(RefinePalletSizes)
#undef KORVANE_CALC_RUN_DISPATCH

void CalcTest::execute(Form form, ProgressLog* log) {
    CalcRun run(form, connection());
    if (log)
        run.events().OnProgress = log->handler();
    run.Execute();
}

void CalcTest::forEachForm(const std::function<void(Form)>& body, const QList<Form>& forms) {
    for (Form form : forms) {
        SCOPED_TRACE(formName(form));
        clearWorkingTables();
        body(form);
    }
}

QList<int> CalcTest::quantities() {
    QList<int> result;
    for (const QString& row : rows("select Quantity from ApplicatePositions order by ID"))
        result.append(row.toInt());
    return result;
}

QStringList CalcTest::palletContents() {
    QStringList result;
    for (const QString& pallet : rows("select ID from Palletes order by ID")) {
        QStringList positions =
            rows(QStringLiteral("select PosID from Solutions where PalleteID = %1 order by PosID")
                     .arg(pallet));
        result.append(positions.join(QLatin1Char(',')));
    }
    return result;
}

QStringList CalcTest::table(const QString& name) {
    return rows(QStringLiteral("select * from %1 order by ID").arg(name));
}

QStringList CalcTest::resultTables() {
    return resultTablesOf(connection());
}

QStringList resultTablesOf(TDbConnection& connection) {
    QStringList all;
    for (const char* name : {"ApplicatePositions", "Palletes", "Solutions"}) {
        all.append(QStringLiteral("== ") + name);
        all.append(queryRows(connection, QStringLiteral("select * from %1 order by ID").arg(name)));
    }
    return all;
}

void CalcTest::clearWorkingTables() {
    exec("delete from Solutions");
    exec("delete from Palletes");
    exec("delete from ApplicatePositions");
    exec("delete from Applicates");
}

double sheetWeight(int length, int width, int count, double weight1m2) {
    return double(qint64(length) * width * count) * weight1m2 * 1e-6;
}

} // namespace korvane::test
