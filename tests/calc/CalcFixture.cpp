/*
 * Seeds orders, positions and pallets for database tests, runs the pallet calculation in a chosen
 * form and reads the tables back as text, one string per row with cells split by a bar. A CalcRun
 * picks the engine class once, in its constructor, and afterwards reaches it through the Stages
 * interface, either as a whole run or one stage at a time. Rows are seeded from the top down,
 * since an order needs its material's key, a position its order's and a pallet its positions'. All
 * of it works on the connection of the test, so what a run leaves behind is what the readers see.
 */
#include "CalcFixture.h"

#include "QuantityInRow.h"

namespace korvane::test {

// Callers that count passes include the word before the pass number in the prefix, because the
// notice that opens a stage starts with the same stage name and would be counted too.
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

// Reads the size and quantity back from the table, so the position must be stored first. For an
// unknown key the missing row turns into an empty string and both numbers become 0.
void CalcTest::assign(int position, int pallet) {
    const QStringList row = rows(QStringLiteral("select Height, Quantity from ApplicatePositions "
                                                "where ID = %1")
                                     .arg(position))
                                .value(0)
                                .split(QLatin1Char('|'));
    seeder().place(pallet, position, CalcQuantityInRow(row.value(0).toInt(), row.value(1).toInt()));
}

const char* formName(Form form) {
    switch (form) {
    case Form::Shipped:
        return "shipped";
    case Form::SetBased:
        return "set-based";
    case Form::PerPallet:
        break;
    }
    return "per-pallet";
}

// Every form's stages are protected members of its own class; this reaches them.
class CalcRun::Stages {
public:
    virtual ~Stages() = default;
    virtual TCalculationFrame& frame() = 0;
    virtual void stage(int number) = 0;
};

namespace {

// Deriving from the engine opens its protected stages, and the Stages base hides which engine it
// is. The Engine:: prefix is required: the base depends on the template parameter, so plain names
// would not be looked up in it.
template <class Engine> class StagesOf : public CalcRun::Stages, public Engine {
public:
    explicit StagesOf(TDbConnection& connection) : Engine(connection) {}
    TCalculationFrame& frame() override { return *this; }
    void stage(int number) override {
        switch (number) {
        case 1:
            Engine::SplitLargePositions();
            break;
        case 2:
            Engine::DistributeInitial();
            break;
        case 3:
            Engine::SplitPallets();
            break;
        case 4:
            Engine::TransferWholePallets();
            break;
        // Stage 5, and also whatever number is not listed above, so callers must keep to 1 to 5.
        default:
            Engine::RefinePalletSizes();
            break;
        }
    }
};

} // namespace

// Each enumerator needs a case here: without one FStages stays null, and the other methods
// dereference it unchecked.
CalcRun::CalcRun(Form form, TDbConnection& connection) {
    switch (form) {
    case Form::Shipped:
        FStages = std::make_unique<StagesOf<TPalletCalculationEngine>>(connection);
        break;
    case Form::SetBased:
        FStages = std::make_unique<StagesOf<TSetBasedCalculationEngine>>(connection);
        break;
    case Form::PerPallet:
        FStages = std::make_unique<StagesOf<TPerPalletCalculationEngine>>(connection);
        break;
    }
}

// Defined here and not in the header, where Stages is incomplete and unique_ptr could not delete
// it.
CalcRun::~CalcRun() = default;

TCalculationFrame& CalcRun::events() {
    return FStages->frame();
}

void CalcRun::Execute() {
    FStages->frame().Execute();
}

// The number passed on here and in the next four methods equals the position the stage reports in
// its progress notice, such as 4 for the transfer of whole pallets.
void CalcRun::SplitLargePositions() {
    FStages->stage(1);
}

void CalcRun::DistributeInitial() {
    FStages->stage(2);
}

void CalcRun::SplitPallets() {
    FStages->stage(3);
}

void CalcRun::TransferWholePallets() {
    FStages->stage(4);
}

void CalcRun::RefinePalletSizes() {
    FStages->stage(5);
}

void CalcTest::execute(Form form, ProgressLog* log) {
    CalcRun run(form, connection());
    // Set before Execute, which reports its first stage at once. The handler keeps a pointer to
    // the log, so the log must outlive the run.
    if (log)
        run.events().OnProgress = log->handler();
    run.Execute();
}

// Tables are cleared before each body and not after it, so the rows of the last form remain when
// this returns.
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
        // An empty pallet adds an empty string, which keeps one entry per pallet.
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
    for (const char* name :
         {"ApplicatePositions", "Palletes", "Solutions", "Applicates_archive",
          "ApplicatePositions_archive", "Palletes_archive", "Solutions_archive"}) {
        // The heading stays even when a table is empty, so a row that moved from Solutions to
        // Solutions_archive changes the list although its text is the same.
        all.append(QStringLiteral("== ") + name);
        all.append(queryRows(connection, QStringLiteral("select * from %1 order by ID").arg(name)));
    }
    return all;
}

// Referring rows go first: Solutions name pallets and positions, and positions name orders.
// Materials are kept.
void CalcTest::clearWorkingTables() {
    exec("delete from Solutions");
    exec("delete from Palletes");
    exec("delete from ApplicatePositions");
    exec("delete from Applicates");
}

double sheetWeight(int length, int width, int count, double weight1m2) {
    // Widened before multiplying, since 400 sheets of 3600 by 1500 mm already make 2,160,000,000
    // mm², more than a 32-bit int holds. The factor 1e-6 turns mm² into m²: 40 sheets of 1000 by
    // 250 mm at 100 kg/m² weigh 1000 kg.
    return double(qint64(length) * width * count) * weight1m2 * 1e-6;
}

} // namespace korvane::test
