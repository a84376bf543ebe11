#pragma once

// The pieces of the concurrency tests: a database of its own for each run, the operations that
// change it (run by a korvane program or by the library on a connection of its own), and the
// tables read as text that two runs of the same operations share.
#include "BDConnect.h"
#include "SheetReader.h"
#include "TestDatabase.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <iostream>

namespace korvane::test {

// The trials of each case: KORVANE_CONCURRENCY_TRIALS, or the case's own few.
int trials(int byDefault);

// An order sheet of generated positions written once per size, as a file and as the cells read
// from it, and the sheets it holds.
struct OrderSheetFile {
    QString path;
    TCellArray cells;
    int sheets = 0;
};
const OrderSheetFile& orderSheetFile(int positions);

// The order of most cases: enough positions that the programs' writes overlap.
inline constexpr int DefaultPositions = 150;

// A fresh database with the settings file of the programs that work on it, a data module of the
// test's own and the order sheet its imports read.
struct Workspace {
    explicit Workspace(Engine engine, int positions = DefaultPositions);

    const OrderSheetFile& order;
    TestDatabase database;
    QTemporaryDir folder;
    QString settings;
    QString trace; // the event trace of the trials
    TDataModule1 dm;
};

// What changes the tables. Import A and B store an order of that number from the one order sheet;
// Archive is the first step of an import alone.
enum class Op { Calculate, ImportA, ImportB, ClearArchive, Archive };

QString opName(Op op);
bool isImport(Op op);

// An order imported as the import does it: the working orders archived, then the order saved whole.
void importOrder(TDataModule1& dm, const OrderSheetFile& order, const QString& number);
// The state every run starts from: order N-0 calculated and archived, order N-1 working and not
// calculated.
void prepare(Workspace& workspace);

struct Outcome {
    enum class Kind { Done, Refused, Killed };
    Kind kind = Kind::Done;
    QString message; // what a refusal said
};

// The operation on the data module as the window or the command line runs it; imports read the
// order sheet given.
Outcome runInLibrary(TDataModule1& dm, Op op, const OrderSheetFile& order);
// The arguments of the korvane program doing the operation on the workspace's database.
QStringList programArguments(const Workspace& workspace, Op op);

// How the operations of one trial run together.
enum class Runner { Programs, Threads };

// One operation of a trial: the korvane program's arguments and the same work in the library, begun
// at the start signal or that many milliseconds after it.
struct Task {
    QString name;
    QStringList arguments;
    std::function<Outcome(TDataModule1&)> inLibrary;
    int startAfterMs = 0;
};
Task task(const Workspace& workspace, Op op);

// When each operation of a trial started and finished its work and held the writer lock, from the
// event trace (nanoseconds of the monotonic clock; -1: not seen, as for a killed program).
struct OperationTrace {
    qint64 started = -1, finished = -1;
    QList<QPair<qint64, qint64>> locks; // taken, released
};

struct Trial {
    QList<Outcome> outcomes;
    // One per task, then the test's own hold of the writer lock when it held it.
    QList<OperationTrace> traces;
    qint64 signalledAt = -1; // when the test signalled the first program
    // Whether one operation was at work (waiting for the lock or not) while another held the
    // writer lock: the trial tested the operations together, not one after another.
    bool overlapped() const;
    // Whether the killed program held the writer lock when it was killed.
    bool killedHoldingTheLock() const;
};

// What the test itself does while a trial of programs runs: it sends the first program a signal
// (SIGKILL, SIGINT) some milliseconds after the start signal or once the program's standard error
// shows a text; it may hold the writer lock from before the start until that program ended; and it
// may hold two programs at their traced events.
struct Meddling {
    int signal = 0; // none
    int afterMs = 0;
    QString onceSaid;
    bool holdWriterLock = false;
    // Two programs: the second is held before its work until the first has taken the writer
    // lock, and the first is held just after its first turn with the lock until the second has
    // ended. A first program that writes in two turns lets the second in between them every time;
    // one that writes in one turn makes the second wait for all of it. (Each program traces into
    // a FIFO that the test relays into the trial's trace: a program writing an event waits until
    // the test reads it.)
    bool secondBetweenTurns = false;
};

// Starts the operations together: every program or thread waits at one start signal that is
// released once all of them are ready, and each records in the event trace when it started, took
// and released the writer lock and finished. Waits for all of them.
Trial runTogether(Workspace& workspace, const QList<Task>& tasks, Runner runner,
                  const Meddling& meddling = {});
Trial runTogether(Workspace& workspace, const QList<Op>& ops, Runner runner,
                  const Meddling& meddling = {});

// Counts of one case, printed at its end (bench/concurrency-soak collects the lines).
struct Tally {
    QString name;
    int trials = 0;
    int overlapped = 0;
    int differences = 0;
    int busy = 0;
    // A killed program's case counts the kills that fell while it held the writer lock instead.
    bool kills = false;
    ~Tally() {
        std::cout << "[ trials   ] " << name.toStdString() << ": trials " << trials
                  << (kills ? ", killed holding the lock " : ", overlapped ") << overlapped
                  << ", differences " << differences << ", busy " << busy << std::endl;
    }
    void count(const Trial& trial) {
        ++trials;
        overlapped += (kills ? trial.killedHoldingTheLock() : trial.overlapped()) ? 1 : 0;
    }
    // Operations that never ran at the same time tested nothing of their running together.
    void expectTested() const {
        EXPECT_GT(overlapped, 0) << name.toStdString()
                                 << ": not tested, no trial's operations overlapped";
    }
};

// The working and archive tables without their keys, read under the writer lock so that the
// session of a killed program has ended: the orders with their positions, and each pallet with the
// rows laid on it, so that the same sheets grouped onto other or more pallets read otherwise.
QString tablesText(TDbConnection& connection);
// What never holds after any sequence of whole operations on orders of the sheet's size; empty
// when sound.
QStringList unsoundness(TDbConnection& connection, const OrderSheetFile& order);

// The tables that operations run one after another leave on a prepared database, by their
// sequence; each sequence is run once.
class SequentialRuns {
public:
    SequentialRuns(Engine engine, int positions) : FEngine(engine), FPositions(positions) {}
    QString tablesAfter(const QList<Op>& sequence);
    // Every state the operations may leave when they run at once with these outcomes: done ones
    // in any order, refused ones not at all (an import perhaps its archiving step), killed ones
    // whole or not at all (an import perhaps its archiving step).
    QStringList acceptable(const QList<Op>& ops, const QList<Outcome>& outcomes);

private:
    Engine FEngine;
    int FPositions;
    QMap<QString, QString> FTables;
};

// The pallet blocks of a written layout report as text, one line per cell counted from the block's
// first row, without the pallet's running number, in sorted order: pallets of one colour and size
// come in no particular order.
QString reportBlocks(const QString& fileName);

} // namespace korvane::test
