// Several korvane programs on one database at once, on both engines, and programs stopped half way
// (SIGKILL). Whatever the interleaving, the tables must hold what operations run one after
// another leave: every order complete with all its sheets, every calculation complete or absent,
// at most one working order, nothing lost from the archive, and the calculation's result equal to
// a calculation run alone.
#include "CliRunner.h"
#include "TestDatabase.h"
#include "TestWorkbooks.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

using namespace korvane;
using namespace korvane::test;

namespace {

constexpr int Positions = 60;

class ConcurrentProgramsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        FSettings = writeSettings(FDir, settingsFor(params()));
        Rows data;
        QRandomGenerator random(11);
        const QStringList colours{"RAL 7024", "RAL 9005", "RAL 3009", "RAL 6005"};
        for (int i = 0; i < Positions; ++i) {
            const int quantity = 1 + int(random.bounded(90));
            FSheets += quantity;
            data.append({colours[i % colours.size()], 1000 + 50 * int(random.bounded(40)),
                         600 + 50 * int(random.bounded(12)), 8, quantity});
        }
        FOrderFile = FDir.filePath("order.csv");
        writeCsv(FOrderFile, orderSheet(data));
    }

    QStringList importArguments(const QString& number) const {
        return {"--settings", FSettings,    "import",   FOrderFile,     "--number",
                number,       "--customer", "Заказчик", "--max-weight", "1500",
                "--material", "2",          "--date",   "2026-03-02"};
    }
    QStringList calculateArguments() const { return {"--settings", FSettings, "calculate"}; }
    QStringList clearArguments() const {
        return {"--settings", FSettings, "clear-archive", "--yes"};
    }

    // Starts the programs together; returns their exit codes (-1 when killed).
    QList<int> together(const QList<QStringList>& programs, int killAfterMs = -1) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (const QStringList& arguments : programs) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral(KORVANE_PROGRAM_DIR "/korvane"), arguments);
            process->waitForStarted();
            running.push_back(std::move(process));
        }
        if (killAfterMs >= 0) {
            QThread::msleep(killAfterMs);
            running.front()->kill();
        }
        QList<int> codes;
        for (auto& process : running) {
            process->waitForFinished(300000);
            const QString err = QString::fromUtf8(process->readAllStandardError());
            EXPECT_FALSE(err.contains("QPSQLDriver") || err.contains("QSQLiteDriver"))
                << err.toStdString();
            if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 1)
                EXPECT_TRUE(err.contains(QString::fromUtf8(DatabaseBusyMessage)))
                    << "a refusal says the database is busy: " << err.toStdString();
            codes.append(process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1);
        }
        return codes;
    }

    void run(const QStringList& arguments) {
        const CliResult result = runKorvane(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    }

    // The tables read under the writer lock, so that a killed program's server session has
    // ended, with every key replaced by its rank: what two runs of the same operations share.
    QString state() {
        TWriterTransaction settled(connection(), 60);
        QString text;
        for (const QString suffix : {QString(), QStringLiteral("_archive")}) {
            text +=
                rows("select count(*), coalesce(sum(Quantity), 0) from ApplicatePositions" + suffix)
                    .join(';') +
                '\n';
            text += rows("select a.Number, count(p.ID), sum(p.Quantity) from Applicates" + suffix +
                         " a left join ApplicatePositions" + suffix +
                         " p on p.ApplicateID = a.ID group by a.ID, a.Number order by a.ID")
                        .join(';') +
                    '\n';
            text += rows("select p.Width, p.Height, p.ColorID, p.Quantity, s.QuantityInRow, "
                         "s.Quantity, coalesce(s.Comment, ''), l.Length, l.Width from Solutions" +
                         suffix + " s join ApplicatePositions" + suffix +
                         " p on p.ID = s.PosID join Palletes" + suffix +
                         " l on l.ID = s.PalleteID order by 1, 2, 3, 4, 5, 6, 7, 8, 9")
                        .join(';') +
                    '\n';
        }
        settled.commit();
        return text;
    }

    // What never holds after any sequence of whole operations.
    void expectSound() {
        TWriterTransaction settled(connection(), 60);
        for (const QString suffix : {QString(), QStringLiteral("_archive")}) {
            SCOPED_TRACE(("tables" + suffix).toStdString());
            EXPECT_EQ(rows("select a.Number, coalesce(sum(p.Quantity), 0) from Applicates" +
                           suffix + " a left join ApplicatePositions" + suffix +
                           " p on p.ApplicateID = a.ID group by a.ID, a.Number having "
                           "coalesce(sum(p.Quantity), 0) <> " +
                           QString::number(FSheets)),
                      QStringList())
                << "every order holds all its sheets";
            EXPECT_EQ(scalar("select count(*) from ApplicatePositions" + suffix +
                             " p where not exists (select 1 from Applicates" + suffix +
                             " a where a.ID = p.ApplicateID)")
                          .toInt(),
                      0)
                << "no positions without their order";
            EXPECT_EQ(scalar("select count(*) from Solutions" + suffix +
                             " s where not exists (select 1 from Palletes" + suffix +
                             " l where l.ID = s.PalleteID) or not exists (select 1 from "
                             "ApplicatePositions" +
                             suffix + " p where p.ID = s.PosID)")
                          .toInt(),
                      0)
                << "no assignment to a pallet or position that is gone";
            EXPECT_EQ(scalar("select count(*) from Palletes" + suffix +
                             " l where not exists (select 1 from Solutions" + suffix +
                             " s where s.PalleteID = l.ID)")
                          .toInt(),
                      0)
                << "no empty pallets";
            EXPECT_EQ(rows("select a.ID from Applicates" + suffix +
                           " a where exists (select 1 "
                           "from Solutions" +
                           suffix +
                           " s where s.ApplicateID = a.ID) and "
                           "(select sum(s.Quantity) from Solutions" +
                           suffix + " s where s.ApplicateID = a.ID) <> " +
                           QString::number(FSheets)),
                      QStringList())
                << "an order is calculated whole or not at all";
        }
        EXPECT_LE(scalar("select count(*) from Applicates").toInt(), 1)
            << "at most one working order";
        settled.commit();
    }

    QTemporaryDir FDir;
    QString FSettings;
    QString FOrderFile;
    int FSheets = 0;
};

constexpr int Trials = 2;

TEST_P(ConcurrentProgramsTest, CalculationsTogetherLeaveWhatOneCalculationLeaves) {
    run(importArguments("N-1"));
    for (int trial = 0; trial < Trials; ++trial) {
        const QList<int> codes =
            together({calculateArguments(), calculateArguments(), calculateArguments()});
        EXPECT_EQ(codes, QList<int>({0, 0, 0})) << "the calculations waited for each other";
        const QString concurrent = state();
        run(calculateArguments());
        EXPECT_EQ(concurrent, state()) << "trial " << trial;
        expectSound();
    }
}

TEST_P(ConcurrentProgramsTest, ImportsTogetherLeaveOneWorkingOrderAndArchiveTheOther) {
    run(importArguments("N-0"));
    run(calculateArguments());
    for (int trial = 0; trial < Trials; ++trial) {
        const QList<int> codes = together(
            {importArguments("A"), importArguments("B"), calculateArguments(), clearArguments()});
        for (int code : codes)
            EXPECT_TRUE(code == 0 || code == 1);
        expectSound();
        if (codes.mid(0, 2) == QList<int>({0, 0}))
            EXPECT_EQ(scalar("select count(*) from Applicates").toInt(), 1);
    }
}

TEST_P(ConcurrentProgramsTest, AKilledProgramLeavesTheTablesAsBeforeOrCompleteAfter) {
    run(importArguments("N-0"));
    QRandomGenerator random(GetParam() == Engine::Sqlite ? 5 : 6);
    for (int trial = 0; trial < 3 * Trials; ++trial) {
        const QStringList program =
            trial % 3 == 0
                ? calculateArguments()
                : (trial % 3 == 1 ? importArguments(QString("K-%1").arg(trial)) : clearArguments());
        together({program}, int(random.bounded(400)));
        expectSound();
    }
}

KORVANE_INSTANTIATE_ENGINES(ConcurrentProgramsTest);

} // namespace
