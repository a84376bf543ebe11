#include "ConcurrentWork.h"

#include "CalculationRun.h"
#include "CliRunner.h"
#include "Errors.h"
#include "OpenExcel.h"
#include "RecordingPrompts.h"
#include "TestWorkbooks.h"

#include <QProcess>
#include <QThread>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace korvane::test {

namespace {

OrderSheetFile writeOrderSheet(const QString& path, int positions) {
    OrderSheetFile file;
    Rows data;
    QRandomGenerator random(11);
    const QStringList colours{"RAL 7024", "RAL 9005", "RAL 3009", "RAL 6005"};
    for (int i = 0; i < positions; ++i) {
        const int quantity = 1 + int(random.bounded(90));
        file.sheets += quantity;
        data.append({colours[i % colours.size()], 1000 + 50 * int(random.bounded(40)),
                     600 + 50 * int(random.bounded(12)), 8, quantity});
    }
    file.path = path;
    writeCsv(path, orderSheet(data));
    file.cells = ReadActiveSheet(path);
    return file;
}

TNewOrderFields orderFields(const QString& number) {
    return {QDate(2026, 3, 2),   number,   QStringLiteral("Заказчик"), QStringLiteral("1500"),
            QStringLiteral("2"), QString()};
}

// The new-order dialog answered with the order's number.
class SavingHost : public IOrderImportHost {
public:
    explicit SavingHost(QString number) : FNumber(std::move(number)) {}
    std::optional<TNewOrderData> ShowNewOrderDialog(TOrderSave& save) override {
        return save.Save(orderFields(FNumber));
    }
    bool AutoCalculation() override { return false; }
    void RunCalculation() override {}
    void EnableCalculation() override {}

private:
    QString FNumber;
};

Outcome importInLibrary(TDataModule1& dm, const OrderSheetFile& order, const QString& number) {
    dm.Archivate();
    RecordingPrompts prompts;
    SavingHost host(number);
    QTemporaryDir desktop;
    const TOrderImportResult result =
        TOrderImport(dm, prompts, host, desktop.path()).ReadOrderRows(order.cells);
    if (result.outcome == TOrderImportResult::Outcome::Imported)
        return {};
    return {Outcome::Kind::Refused, prompts.texts().join('\n')};
}

QString numberOf(Op op) {
    return op == Op::ImportA ? QStringLiteral("A") : QStringLiteral("B");
}

Outcome programOutcome(QProcess& process) {
    process.waitForFinished(300000);
    if (process.exitStatus() != QProcess::NormalExit)
        return {Outcome::Kind::Killed, QString()};
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitCode() == 0)
        return {};
    return {Outcome::Kind::Refused, QStringLiteral("exit %1: %2").arg(process.exitCode()).arg(err)};
}

QString sequenceKey(const QList<Op>& sequence) {
    QStringList names;
    for (Op op : sequence)
        names.append(opName(op));
    return names.join(',');
}

} // namespace

const OrderSheetFile& orderSheetFile(int positions) {
    static QTemporaryDir folder;
    static std::map<int, OrderSheetFile> files;
    static std::mutex guard;
    const std::lock_guard<std::mutex> lock(guard);
    auto found = files.find(positions);
    if (found == files.end())
        found =
            files
                .emplace(positions,
                         writeOrderSheet(folder.filePath(QString("order-%1.csv").arg(positions)),
                                         positions))
                .first;
    return found->second;
}

Workspace::Workspace(Engine engine, int positions)
    : order(orderSheetFile(positions)), database(engine),
      settings(writeSettings(folder, settingsFor(database.params()))) {
    dm.Connect(database.params());
}

QString opName(Op op) {
    switch (op) {
    case Op::Calculate:
        return QStringLiteral("calculate");
    case Op::ImportA:
        return QStringLiteral("import A");
    case Op::ImportB:
        return QStringLiteral("import B");
    case Op::ClearArchive:
        return QStringLiteral("clear-archive");
    case Op::Archive:
        return QStringLiteral("archive");
    }
    return QString();
}

bool isImport(Op op) {
    return op == Op::ImportA || op == Op::ImportB;
}

void importOrder(TDataModule1& dm, const OrderSheetFile& order, const QString& number) {
    const Outcome outcome = importInLibrary(dm, order, number);
    if (outcome.kind != Outcome::Kind::Done)
        throw Exception(outcome.message);
}

void prepare(Workspace& workspace) {
    importOrder(workspace.dm, workspace.order, QStringLiteral("N-0"));
    TCalculationRun(workspace.dm.ADOConnection1).Execute().ThrowUnlessDone();
    importOrder(workspace.dm, workspace.order, QStringLiteral("N-1"));
}

Outcome runInLibrary(TDataModule1& dm, Op op, const OrderSheetFile& order) {
    try {
        switch (op) {
        case Op::Calculate: {
            const TCalcOutcome outcome = TCalculationRun(dm.ADOConnection1).Execute();
            if (outcome.kind() != TCalcOutcome::Kind::Done)
                return {Outcome::Kind::Refused, outcome.ErrorLine()};
            return {};
        }
        case Op::ImportA:
        case Op::ImportB:
            return importInLibrary(dm, order, numberOf(op));
        case Op::ClearArchive:
            dm.ClearArchive();
            return {};
        case Op::Archive:
            dm.Archivate();
            return {};
        }
    } catch (const Exception& e) {
        return {Outcome::Kind::Refused, e.message()};
    }
    return {};
}

QStringList programArguments(const Workspace& workspace, Op op) {
    const QStringList settings{QStringLiteral("--settings"), workspace.settings};
    switch (op) {
    case Op::Calculate:
        return settings + QStringList{QStringLiteral("calculate"), QStringLiteral("--quiet")};
    case Op::ImportA:
    case Op::ImportB:
        return settings +
               QStringList{"import",   workspace.order.path, "--number", numberOf(op), "--customer",
                           "Заказчик", "--max-weight",       "1500",     "--material", "2",
                           "--date",   "2026-03-02"};
    case Op::ClearArchive:
        return settings + QStringList{QStringLiteral("clear-archive"), QStringLiteral("--yes")};
    case Op::Archive:
        break;
    }
    throw Exception(QStringLiteral("no program for ") + opName(op));
}

QList<Outcome> runTogether(Workspace& workspace, const QList<Op>& ops, Runner runner,
                           QRandomGenerator& random, int killAfterMs) {
    QList<int> delays;
    for (qsizetype i = 0; i < ops.size(); ++i)
        delays.append(int(random.bounded(30)));
    QList<Outcome> outcomes(ops.size());
    if (runner == Runner::Threads) {
        const ConnectionParams params = workspace.database.params();
        std::vector<std::thread> threads;
        for (qsizetype i = 0; i < ops.size(); ++i) {
            threads.emplace_back([&, i] {
                QThread::msleep(delays[i]);
                try {
                    TDataModule1 dm;
                    dm.Connect(params);
                    outcomes[i] = runInLibrary(dm, ops[i], workspace.order);
                } catch (const std::exception& e) {
                    outcomes[i] = {Outcome::Kind::Refused, QString::fromUtf8(e.what())};
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        return outcomes;
    }
    std::vector<std::unique_ptr<QProcess>> running;
    for (qsizetype i = 0; i < ops.size(); ++i) {
        QThread::msleep(delays[i]);
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(KORVANE_PROGRAM_DIR "/korvane"),
                       programArguments(workspace, ops[i]));
        process->waitForStarted();
        running.push_back(std::move(process));
    }
    if (killAfterMs >= 0) {
        QThread::msleep(killAfterMs);
        running.front()->kill();
    }
    for (size_t i = 0; i < running.size(); ++i)
        outcomes[qsizetype(i)] = programOutcome(*running[i]);
    return outcomes;
}

namespace {

const QStringList Suffixes{QString(), QStringLiteral("_archive")};

} // namespace

QString tablesText(TDbConnection& connection) {
    TWriterTransaction settled(connection, 60);
    QString text;
    for (const QString& suffix : Suffixes) {
        const auto add = [&](const QString& sql) {
            text += queryRows(connection, sql).join(';') + '\n';
        };
        add("select count(*), coalesce(sum(Quantity), 0) from ApplicatePositions" + suffix);
        add("select a.Number, count(p.ID), sum(p.Quantity) from Applicates" + suffix +
            " a left join ApplicatePositions" + suffix +
            " p on p.ApplicateID = a.ID group by a.ID, a.Number order by a.ID");
        add("select a.Number, p.Width, p.Height, p.ColorID, p.Quantity, s.QuantityInRow, "
            "s.Quantity, coalesce(s.Comment, ''), l.Length, l.Width from Solutions" +
            suffix + " s join ApplicatePositions" + suffix +
            " p on p.ID = s.PosID join Applicates" + suffix +
            " a on a.ID = p.ApplicateID join Palletes" + suffix +
            " l on l.ID = s.PalleteID order by 1, 2, 3, 4, 5, 6, 7, 8, 9, 10");
    }
    settled.commit();
    return text;
}

QStringList unsoundness(TDbConnection& connection, const OrderSheetFile& order) {
    TWriterTransaction settled(connection, 60);
    QStringList found;
    const auto expectNone = [&](const QString& what, const QString& sql) {
        const QStringList rows = queryRows(connection, sql);
        if (!rows.isEmpty())
            found.append(what + ": " + rows.join(';'));
    };
    const QString sheets = QString::number(order.sheets);
    for (const QString& suffix : Suffixes) {
        expectNone("an order without all its sheets" + suffix,
                   "select a.Number from Applicates" + suffix + " a left join ApplicatePositions" +
                       suffix +
                       " p on p.ApplicateID = a.ID group by a.ID, a.Number having "
                       "coalesce(sum(p.Quantity), 0) <> " +
                       sheets);
        expectNone("positions without their order" + suffix,
                   "select p.ID from ApplicatePositions" + suffix +
                       " p where not exists (select 1 from Applicates" + suffix +
                       " a where a.ID = p.ApplicateID)");
        expectNone("an assignment to a pallet or position that is gone" + suffix,
                   "select s.ID from Solutions" + suffix +
                       " s where not exists (select 1 from Palletes" + suffix +
                       " l where l.ID = s.PalleteID) or not exists (select 1 from "
                       "ApplicatePositions" +
                       suffix + " p where p.ID = s.PosID)");
        expectNone("an empty pallet" + suffix,
                   "select l.ID from Palletes" + suffix + " l where not exists (select 1 from " +
                       "Solutions" + suffix + " s where s.PalleteID = l.ID)");
        expectNone("an order calculated in part" + suffix,
                   "select a.Number from Applicates" + suffix +
                       " a where exists (select 1 from Solutions" + suffix +
                       " s where s.ApplicateID = a.ID) and (select sum(s.Quantity) from Solutions" +
                       suffix + " s where s.ApplicateID = a.ID) <> " + sheets);
    }
    expectNone("more than one working order",
               "select count(*) from Applicates having count(*) > 1");
    settled.commit();
    return found;
}

QString SequentialRuns::tablesAfter(const QList<Op>& sequence) {
    const QString key = sequenceKey(sequence);
    if (!FTables.contains(key)) {
        Workspace workspace(FEngine, FPositions);
        prepare(workspace);
        for (Op op : sequence) {
            const Outcome outcome = runInLibrary(workspace.dm, op, workspace.order);
            if (outcome.kind != Outcome::Kind::Done)
                throw Exception(opName(op) + " alone: " + outcome.message);
        }
        FTables.insert(key, tablesText(workspace.dm.ADOConnection1));
    }
    return FTables.value(key);
}

QStringList SequentialRuns::acceptable(const QList<Op>& ops, const QList<Outcome>& outcomes) {
    // The steps each operation may have taken: all, none, or an import's archiving alone. An
    // import is two steps, its archiving and its save (which archives again), and another
    // program's write may come between them.
    QList<QList<QList<Op>>> choices;
    for (qsizetype i = 0; i < ops.size(); ++i) {
        const QList<Op> whole =
            isImport(ops[i]) ? QList<Op>{Op::Archive, ops[i]} : QList<Op>{ops[i]};
        QList<QList<Op>> steps;
        if (outcomes[i].kind != Outcome::Kind::Refused)
            steps.append(whole);
        if (outcomes[i].kind != Outcome::Kind::Done) {
            steps.append(QList<Op>());
            if (isImport(ops[i]))
                steps.append(QList<Op>{Op::Archive});
        }
        choices.append(steps);
    }
    QStringList states;
    QList<qsizetype> pick(ops.size(), 0);
    for (;;) {
        QList<Op> sequence;
        for (qsizetype i = 0; i < ops.size(); ++i)
            sequence += choices[i][pick[i]];
        std::sort(sequence.begin(), sequence.end());
        do {
            // Every import's save comes after an archiving of its own.
            int archivings = 0;
            bool ordered = true;
            for (Op op : sequence) {
                archivings += op == Op::Archive ? 1 : 0;
                if (isImport(op) && --archivings < 0)
                    ordered = false;
            }
            const QString state = ordered ? tablesAfter(sequence) : QString();
            if (ordered && !states.contains(state))
                states.append(state);
        } while (std::next_permutation(sequence.begin(), sequence.end()));
        qsizetype i = 0;
        while (i < ops.size() && ++pick[i] == choices[i].size())
            pick[i++] = 0;
        if (i == ops.size())
            break;
    }
    return states;
}

QString reportBlocks(const QString& fileName) {
    const TCellArray cells = ReadActiveSheet(fileName);
    QStringList blocks;
    int blockStart = 0;
    for (int row = 1; row <= cells.rowCount(); ++row) {
        if (cells.columnCount() >= 2 &&
            cells.at(row, 2).asText() == QStringLiteral("Служебная записка №")) {
            blocks.append(QString());
            blockStart = row;
        }
        for (int column = 1; column <= cells.columnCount() && !blocks.isEmpty(); ++column) {
            const TCellValue& value = cells.at(row, column);
            // The pallet's number in the report counts the blocks.
            if (value.isEmpty() || (row - blockStart == 2 && column == 2))
                continue;
            blocks.last() += QStringLiteral("%1,%2: %3\n")
                                 .arg(row - blockStart)
                                 .arg(column + cells.firstColumn() - 1)
                                 .arg(value.kind() == TCellValue::Kind::Number
                                          ? QString::number(value.asNumber(), 'g', 15)
                                          : value.asText());
        }
    }
    blocks.sort();
    return blocks.join(QStringLiteral("--\n"));
}

} // namespace korvane::test
