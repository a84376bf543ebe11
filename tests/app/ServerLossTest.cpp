// The server ending the program's connection in the middle of its work: the operator reads one
// Russian message naming what failed and what to do, with the server's text and no SQL, in the
// command line and in the window; the next command connects again.
#include "AppFixture.h"
#include "CliRunner.h"
#include "TestWorkbooks.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <thread>

using namespace korvane;
using namespace korvane::test;

namespace {

const QString LostLead = "Соединение с сервером базы данных прервано:";

// From a connection of the database's owner: holds a table's lock (or the writer lock) and ends
// the first other connection to the database that meets a condition on pg_stat_activity while it
// waits, then lets go of the lock.
class ServerKiller {
public:
    struct Plan {
        ConnectionParams owner;
        QString lockStatement;   // run in the killer's transaction; empty: the writer lock
        QString victimCondition; // over pg_stat_activity
        QList<qint64> spared;    // backends of the test itself
    };

    explicit ServerKiller(Plan plan) : FPlan(std::move(plan)) {
        FThread = std::thread([this] { run(); });
        while (!FReady.load())
            QThread::msleep(5);
    }
    ~ServerKiller() { join(); }
    void join() {
        if (FThread.joinable())
            FThread.join();
    }
    // The backends ended.
    int ended() const { return FEnded.load(); }

private:
    void run() {
        TDbConnection connection;
        try {
            connection.open(FPlan.owner);
            if (FPlan.lockStatement.isEmpty()) {
                connection.beginWriterTransaction(10);
            } else {
                connection.beginTransaction();
                connection.execute(FPlan.lockStatement);
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the killer's lock: " << e.what();
            FReady = true;
            return;
        }
        FReady = true;
        QStringList spared{QStringLiteral("pg_backend_pid()")};
        for (qint64 pid : FPlan.spared)
            spared.append(QString::number(pid));
        const QString find =
            QStringLiteral("select pid from pg_stat_activity where datname = current_database() "
                           "and pid not in (%1) and (%2)")
                .arg(spared.join(','), FPlan.victimCondition);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && FEnded.load() == 0) {
            // The activity view is read once per transaction unless told otherwise.
            queryRows(connection, "select pg_stat_clear_snapshot()");
            for (const QString& pid : queryRows(connection, find)) {
                queryRows(connection, "select pg_terminate_backend(" + pid + ")");
                ++FEnded;
            }
            QThread::msleep(10);
        }
        connection.rollback();
    }

    Plan FPlan;
    std::thread FThread;
    std::atomic<bool> FReady{false};
    std::atomic<int> FEnded{0};
};

void expectRussianWithoutSql(const QString& text) {
    EXPECT_FALSE(text.contains("LINE", Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_FALSE(text.contains("select", Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_FALSE(text.contains("Weight1m2", Qt::CaseInsensitive)) << text.toStdString();
    // The server's own reason stays beneath.
    EXPECT_TRUE(text.contains("terminating connection", Qt::CaseInsensitive)) << text.toStdString();
}

class ServerLossTest : public AppTest {
protected:
    void SetUp() override {
        if (GetParam() != Engine::Postgres)
            GTEST_SKIP() << "a server's connection only";
        AppTest::SetUp();
        testBackend = scalar("select pg_backend_pid()").toLongLong();
    }
    ServerKiller::Plan lockPlan(const QString& table) const {
        return {ownerParams(),
                QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table),
                QStringLiteral("wait_event_type = 'Lock'"),
                {testBackend}};
    }
    qint64 testBackend = 0;
};

TEST_P(ServerLossTest, CommandLineSaysTheConnectionWasLostInRussian) {
    QTemporaryDir dir;
    const QString settings = writeSettings(dir, settingsFor(params()));
    CliResult result;
    {
        ServerKiller killer(lockPlan("Applicates"));
        result = runKorvane({"--settings", settings, "orders"});
        killer.join();
        EXPECT_EQ(killer.ended(), 1);
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains(LostLead)) << result.err.toStdString();
    expectRussianWithoutSql(result.err);
}

TEST_P(ServerLossTest, WindowSaysTheConnectionWasLostAndTheNextClickConnectsAgain) {
    TForm1& f1 = openMainWindow();
    const int listed = f1.cxGrid1->model()->rowCount();
    ASSERT_GE(listed, 2);
    {
        ServerKiller killer(lockPlan("ApplicatePositions, ApplicatePositions_archive"));
        clickRow(f1.cxGrid1, 1);
        killer.join();
        EXPECT_EQ(killer.ended(), 1);
    }
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.startsWith(LostLead)) << prompts.texts()[0].toStdString();
    expectRussianWithoutSql(prompts.messages[0].text);
    // The list read before stays on screen; the next click reads on a new connection.
    EXPECT_EQ(f1.cxGrid1->model()->rowCount(), listed);
    prompts.messages.clear();
    clickRow(f1.cxGrid1, 0);
    clickRow(f1.cxGrid1, 1);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_GT(f1.cxGrid2->model()->rowCount(), 0);
}

// The new order dialog's save waits for another program's write; the server ends the connection
// meanwhile: the dialog closes and the import says that the order was not loaded, and why.
TEST_P(ServerLossTest, ImportCutOffWhileWaitingForTheLockSaysTheOrderWasNotLoaded) {
    TForm1& f1 = openMainWindow();
    QTemporaryDir files;
    const QString sheet = files.filePath("заявка.xlsx");
    writeXlsx(sheet, bookOf(orderSheet({{"RAL 7024", 2500, 1200, 8, 5, C()}})));
    prompts.openFileAnswers = {sheet};
    std::unique_ptr<ServerKiller> killer;
    const ModalAnswer answer = whenModalOpen<TForm2>([&](TForm2* dialog) {
        dialog->NZayavki->setText("НЗ-5");
        dialog->Zakazchik->setEditText("ООО \"Строй Комплекс\"");
        dialog->MaxWeight->setEditText("1000");
        dialog->Material->setCurrentIndex(
            dialog->Material->findText("Фиброцементная плита 8 мм (8 мм)"));
        killer = std::make_unique<ServerKiller>(
            ServerKiller::Plan{ownerParams(), QString(), "query like '%advisory%'", {testBackend}});
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
    QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);
    ASSERT_TRUE(killer);
    killer->join();
    EXPECT_EQ(killer->ended(), 1);
    ASSERT_EQ(prompts.messages.size(), 1) << prompts.texts().join('\n').toStdString();
    const QString shown = prompts.messages[0].text;
    EXPECT_TRUE(shown.startsWith("Заявка не загружена: ошибка базы данных.\n" + LostLead))
        << shown.toStdString();
    expectRussianWithoutSql(shown);
    EXPECT_EQ(scalar("select count(*) from Applicates where Number = 'НЗ-5'").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerLossTest, ::testing::Values(Engine::Postgres), engineLabel);

} // namespace
