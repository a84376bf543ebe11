// Writers of several programs on one database take turns; readers see one moment. Each "program"
// is a connection of its own, opened in a thread of its own, on both engines.
#include "Errors.h"
#include "TestDatabase.h"

#include <QElapsedTimer>
#include <atomic>
#include <thread>

using namespace korvane;
using namespace korvane::test;

namespace {

void insertColour(TDbConnection& connection, const QString& code) {
    connection.execute("insert into Colors (Code, Name) values ('" + code + "', 'x')");
}

class WriterLockTest : public EngineTest {
protected:
    // Runs the work on a connection of its own in another thread, as another program would.
    std::thread otherProgram(std::function<void(TDbConnection&)> work) {
        return std::thread([this, work = std::move(work)] {
            TDbConnection other;
            other.open(params());
            work(other);
        });
    }
    // Another program takes the writer lock, writes "HOLD" and keeps the lock until release is set;
    // returns once the lock is held.
    std::thread holdWriterLockUntil(std::atomic<bool>& release) {
        std::atomic<bool> locked{false};
        std::thread holder = otherProgram([&](TDbConnection& other) {
            TWriterTransaction work(other);
            insertColour(other, "HOLD");
            locked = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            work.commit();
        });
        while (!locked)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return holder;
    }
    int colours(const QString& code) {
        return scalar("select count(*) from Colors where Code = '" + code + "'").toInt();
    }
};

TEST_P(WriterLockTest, ASecondWriterGivesUpAsBusyAfterItsWaitAndChangesNothing) {
    std::atomic<bool> release{false};
    std::thread holder = holdWriterLockUntil(release);
    connection().setWriterWaitSeconds(1);
    QElapsedTimer clock;
    clock.start();
    try {
        TWriterTransaction work(connection());
        insertColour(connection(), "LATE");
        work.commit();
        ADD_FAILURE() << "a second writer ran while the first held the lock";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), EDatabaseError::Kind::Busy);
        EXPECT_EQ(e.message(), QString::fromUtf8(DatabaseBusyMessage));
    }
    EXPECT_GE(clock.elapsed(), 900) << "it waited for the first writer";
    release = true;
    holder.join();
    EXPECT_EQ(colours("HOLD"), 1);
    EXPECT_EQ(colours("LATE"), 0);
    // The connection is usable again after the refusal.
    TWriterTransaction work(connection());
    insertColour(connection(), "AFTER");
    work.commit();
    EXPECT_EQ(colours("AFTER"), 1);
}

// A waiting writer hears of its wait every slice and may give it up at once: nothing is begun,
// and the connection writes as usual afterwards.
TEST_P(WriterLockTest, AWaitIsReportedEverySliceAndMayBeGivenUp) {
    std::atomic<bool> release{false};
    std::thread holder = holdWriterLockUntil(release);
    struct GivenUp {};
    int calls = 0;
    QElapsedTimer clock;
    clock.start();
    try {
        TWriterTransaction work(connection(), 60, [&] {
            if (++calls == 5)
                throw GivenUp();
        });
        ADD_FAILURE() << "a second writer ran while the first held the lock";
    } catch (const GivenUp&) {
    }
    const qint64 waited = clock.elapsed();
    EXPECT_EQ(calls, 5);
    EXPECT_GE(waited, 4 * TDbConnection::WriterWaitSliceMs - 50);
    EXPECT_LT(waited, 60000);
    EXPECT_FALSE(connection().inTransaction());
    release = true;
    holder.join();
    TWriterTransaction work(connection());
    insertColour(connection(), "AFTER");
    work.commit();
    EXPECT_EQ(rows("select Code from Colors where Code in ('HOLD', 'AFTER') order by ID"),
              QStringList({"HOLD", "AFTER"}));
}

TEST_P(WriterLockTest, AWaitingWriterRunsOnWhatTheFirstCommitted) {
    std::atomic<bool> locked{false};
    std::thread holder = otherProgram([&](TDbConnection& other) {
        TWriterTransaction work(other);
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        insertColour(other, "FIRST");
        work.commit();
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        TWriterTransaction work(connection());
        // Seen inside the second writer: the first writer's row, committed while it waited.
        EXPECT_EQ(colours("FIRST"), 1);
        insertColour(connection(), "SECOND");
        work.commit();
    }
    holder.join();
    EXPECT_EQ(rows("select Code from Colors where Code in ('FIRST', 'SECOND') order by ID"),
              QStringList({"FIRST", "SECOND"}));
}

TEST_P(WriterLockTest, ASnapshotSeesOneMomentWhileAnotherProgramCommits) {
    exec("insert into Colors (Code, Name) values ('OLD', 'x')");
    TReadSnapshot snapshot(connection());
    EXPECT_EQ(colours("OLD"), 1);
    otherProgram([](TDbConnection& other) {
        TWriterTransaction work(other);
        insertColour(other, "NEW");
        other.execute("delete from Colors where Code = 'OLD'");
        work.commit();
    }).join();
    EXPECT_EQ(colours("OLD"), 1) << "the snapshot keeps the moment of its first read";
    EXPECT_EQ(colours("NEW"), 0);
}

TEST_P(WriterLockTest, ASnapshotInsideAnOpenTransactionSharesIt) {
    TWriterTransaction work(connection());
    insertColour(connection(), "MINE");
    {
        TReadSnapshot snapshot(connection());
        EXPECT_EQ(colours("MINE"), 1);
    }
    EXPECT_TRUE(connection().inTransaction()) << "the snapshot did not end the writer's work";
    work.commit();
    EXPECT_EQ(colours("MINE"), 1);
}

KORVANE_INSTANTIATE_ENGINES(WriterLockTest);

} // namespace
