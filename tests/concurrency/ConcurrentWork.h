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

namespace korvane::test {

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

// Starts the operations together, each after a short random delay, and waits for all of them.
// killAfterMs >= 0: the first program is killed (SIGKILL) after that many milliseconds.
QList<Outcome> runTogether(Workspace& workspace, const QList<Op>& ops, Runner runner,
                           QRandomGenerator& random, int killAfterMs = -1);

// The working and archive tables with every key replaced by the order of its rows, read under the
// writer lock so that the session of a killed program has ended.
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
