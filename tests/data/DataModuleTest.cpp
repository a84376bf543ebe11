/*
 * Exercises the data module and the connection beneath it on PostgreSQL or SQLite, as the test
 * parameter says, with a few connection tests tied to one engine. A data module test seeds rows,
 * has the module open one of its queries by a condition or a key, and reads the query's current
 * row. The module's queries are shared and reopened, so a result needed after the next open is
 * copied out first. The connection tests then cover failed opens, time-outs, units of work, and
 * what closing and reopening do to queries and files.
 */
#include "TestDatabase.h"

#include "BDConnect.h"
#include "DatabaseSetup.h"
#include "Errors.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>

using namespace korvane;
using namespace korvane::test;

namespace {

// Seeds orders, positions and pallets with short calls, so that a test states just the values it
// is about. Keys are handed back because the queries under test are opened by key.
class DataModuleTest : public EngineTest {
protected:
    // An order with one position per colour code given; returns the order key.
    int addOrder(const QString& number, const QString& date, const QString& customer = "1",
                 const QString& material = "2") {
        // Customer and material arrive as text keys and nothing checks that they exist, which lets
        // a test point an order at a missing row, such as customer 99.
        return seeder().addOrder(number, date, customer.toInt(), material.toInt(), 1000);
    }
    int addPosition(int order, int colorId, int length, int width, int quantity,
                    const QString& comment = QString()) {
        return seeder().addPosition(order, colorId, length, width, quantity, comment);
    }
    // A pallet of the colour holding the positions, as the calculation leaves it.
    int addPallet(int order, int colorId, const QList<int>& positions) {
        // The pallet is created without its order: it belongs to one only through the positions
        // placed on it next. With an empty list it would belong to none.
        const int pallet = seeder().addPallet(colorId, 3000, 1200);
        for (int pos : positions)
            seeder().place(pallet, pos);
        (void)order;
        return pallet;
    }
    void addCustomer(const QString& name) { seeder().addCustomer(name); }
};

// An order must stay in the list even when its customer or material is gone. A-1 has both and A-2
// neither, so an inner join would give one row instead of two.
TEST_P(DataModuleTest, OrderListJoinsCustomerAndMaterialOuterAndNamesSecondNameName1) {
    addCustomer("ООО \"Ромашка\"");
    addOrder("A-1", "2026-03-02", "1", "2");
    addOrder("A-2", "2026-03-02", "99", "98"); // neither customer nor material exists
    dm().UpdateRabStol(dm().DayCondition(QDate(2026, 3, 2)));
    TQuery& q = dm().QApplicates;
    ASSERT_EQ(q.recordCount(), 2);
    // The query stands on its first row right after opening. A-1 is expected there and A-2 after
    // the step to the next row.
    EXPECT_EQ(q.asString("Name"), "ООО \"Ромашка\"");
    EXPECT_EQ(q.asString("name_1"), "Фиброцементная плита 8 мм");
    EXPECT_EQ(q.asInteger("MaxH"), 50);
    EXPECT_EQ(q.asDate("Date"), QDate(2026, 3, 2));
    q.next();
    EXPECT_TRUE(q.isNull("Name"));
    EXPECT_TRUE(q.isNull("Name_1"));
}

// Follows one order through archiving: its pallets are read while it is working, then again by the
// same calls once its rows are in the archive tables. A second working order on the same day
// checks that both sets are searched together.
TEST_P(DataModuleTest, ArchivedOrdersAreListedAndBrowsedLikeWorkingOnes) {
    addCustomer("Заказчик");
    const int first = addOrder("N-1", "2026-01-10");
    const int pos = addPosition(first, 7, 3000, 1200, 10);
    const int pallet = addPallet(first, 7, {pos});
    // The lambda runs at once and keeps the rows as text, because the later calls reopen the same
    // pallet query.
    const QStringList workingPallets = [&] {
        dm().OpenPallets(first);
        QStringList r;
        for (dm().QPallets.first(); !dm().QPallets.eof(); dm().QPallets.next())
            r << dm().QPallets.asString("Number") + "|" + dm().QPallets.asString("W") + "|" +
                     dm().QPallets.asString("h");
        return r;
    }();
    // One sheet is 3 m by 1.2 m, 3.6 m2; ten make 36 m2, and at 14 per m2 the weight is 504. A
    // sheet 1200 wide lies one to a row, so ten sheets make ten layers.
    ASSERT_EQ(workingPallets, QStringList{"1|504|10"});
    dm().Archivate();
    EXPECT_EQ(scalar("select count(*) from Applicates").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from Solutions").toInt(), 0);

    const int second = addOrder("N-2", "2026-01-10");
    // Positions and pallets are opened by key alone, with no word on whether the order is
    // archived. A key used again after archiving would mix the rows of two orders.
    EXPECT_GT(second, first) << "new keys continue above archived keys";
    EXPECT_GT(addPosition(second, 7, 1000, 300, 1), pos);

    dm().UpdateRabStol(dm().DayCondition(QDate(2026, 1, 10)));
    ASSERT_EQ(dm().QApplicates.recordCount(), 2);
    EXPECT_EQ(dm().QApplicates.asInteger("ID"), second) << "working orders come first";
    // From here the archived order is opened by its old key, as text here and as a number below,
    // and must give the figures it gave while working.
    dm().OpenPositions(QString::number(first));
    ASSERT_EQ(dm().QApplicPos.recordCount(), 1);
    EXPECT_EQ(dm().QApplicPos.asString("ColorCode"), "RAL 7024");
    dm().OpenPallets(first);
    ASSERT_EQ(dm().QPallets.recordCount(), 1);
    EXPECT_EQ(dm().QPallets.asInteger("id"), pallet);
    EXPECT_EQ(dm().QPallets.asString("W"), "504");
    EXPECT_EQ(dm().QPallets.asInteger("h"), 10);
    dm().OpenPalletContents(first, pallet);
    ASSERT_EQ(dm().QSolutions.recordCount(), 1);
    EXPECT_EQ(dm().QSolutions.asInteger("wgt"), 504);
}

// Covers the figures worked out per position: sheets side by side in a row, the width they take
// together, layers, area and weight.
TEST_P(DataModuleTest, PalletContentsColumnsRoundLayersUpAndKeepQtyInRowAboveZero) {
    addCustomer("Заказчик");
    const int order = addOrder("C-1", "2026-02-01");
    const int a = addPosition(order, 1, 1000, 250, 9); // 4 per row: 3 layers (9/4 rounded up)
    const int b = addPosition(order, 1, 2000, 600, 1); // one sheet: 1 per row, never 0
    const int pallet = addPallet(order, 1, {a, b});
    dm().OpenPalletContents(QString::number(order), QString::number(pallet));
    TQuery& q = dm().QSolutions;
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.asInteger("L"), 1000);
    // The width of the whole row, not of one sheet: 4 sheets of 250 make 1000. The second position
    // has a single sheet in its row and so keeps its own 600.
    EXPECT_EQ(q.asInteger("B"), 1000);
    EXPECT_EQ(q.asInteger("QtyInRow"), 4);
    EXPECT_EQ(q.asInteger("hgt"), 3);
    EXPECT_DOUBLE_EQ(q.asFloat("s"), 2.3); // 2.25 m2 rounded to one decimal
    EXPECT_EQ(q.asInteger("wgt"), 31);     // 2.25 * 14 = 31.5, fraction dropped
    q.next();
    // The width of 600 alone would allow two in a row, but there is just one sheet, and the
    // smaller number counts. A result of 0 would make the layer count a division by zero.
    EXPECT_EQ(q.asInteger("QtyInRow"), 1);
    EXPECT_EQ(q.asInteger("hgt"), 1);
    EXPECT_EQ(q.asInteger("B"), 600);
}

// A query that finds nothing is still open, stands at its end and reads its fields as null, so
// callers can tell "no rows" from "not opened" without catching an exception.
TEST_P(DataModuleTest, EmptyAndUnmatchedQueriesOpenEmpty) {
    dm().OpenPallets(12345);
    EXPECT_TRUE(dm().QPallets.isOpen());
    EXPECT_TRUE(dm().QPallets.isEmpty());
    dm().OpenPalletContents(1, 1);
    EXPECT_TRUE(dm().QSolutions.isOpen());
    EXPECT_TRUE(dm().QSolutions.isEmpty());
    EXPECT_TRUE(dm().QSolutions.isNull("L"));
    dm().UpdateRabStol(dm().NumberCondition("нет такого"));
    EXPECT_TRUE(dm().QApplicates.isOpen());
    EXPECT_EQ(dm().QApplicates.recordCount(), 0);
    EXPECT_TRUE(dm().QApplicates.eof());
}

// Material 77 does not exist. The order list tolerates that, while the pallet list leaves the
// pallet out altogether instead of showing it without figures.
TEST_P(DataModuleTest, PalletWithMissingMaterialIsNotListedButOrderIs) {
    const int order = addOrder("M-1", "2026-02-01", "1", "77");
    const int pos = addPosition(order, 2, 1000, 300, 4);
    addPallet(order, 2, {pos});
    dm().UpdateRabStol(DataModuleTest::dm().IdCondition(order));
    EXPECT_EQ(dm().QApplicates.recordCount(), 1);
    dm().OpenPallets(order);
    EXPECT_TRUE(dm().QPallets.isEmpty());
}

// Of the two positions only the one with colour 2 is listed; colour 555 has no row to join, and
// the position drops out without an error.
TEST_P(DataModuleTest, PositionWithMissingColourIsNotListed) {
    const int order = addOrder("P-1", "2026-02-01");
    addPosition(order, 2, 1000, 300, 4);
    addPosition(order, 555, 1000, 300, 4);
    dm().OpenPositions(order);
    EXPECT_EQ(dm().QApplicPos.recordCount(), 1);
}

TEST_P(DataModuleTest, QuotesInTextAreStoredAndFoundUnchanged) {
    const QString number = "O'Brien-'1'";
    const int order = addOrder(number, "2026-02-01");
    addPosition(order, 1, 1000, 300, 4, "угол 'левый'");
    // The text searched for is a part of the number that itself contains a quote, so this checks
    // both the match inside a number and the quoting of the condition.
    dm().UpdateRabStol(dm().NumberCondition("Brien-'1"));
    ASSERT_EQ(dm().QApplicates.recordCount(), 1);
    EXPECT_EQ(dm().QApplicates.asString("Number"), number);
    dm().OpenPositions(order);
    EXPECT_EQ(dm().QApplicPos.asString("Comment"), "угол 'левый'");
    ASSERT_TRUE(dm().AddColor("RAL 'X'", "Цвет 'особый'"));
    dm().OpenColors();
    // Record numbers count from 0, so this moves to the last row, where the colour just added is
    // expected.
    dm().ADOQuery2.setRecNo(dm().ADOQuery2.recordCount() - 1);
    EXPECT_EQ(dm().ADOQuery2.asString("Code"), "RAL 'X'");
    EXPECT_EQ(dm().ADOQuery2.asString("name"), "Цвет 'особый'");
}

TEST_P(DataModuleTest, NumberSearchTreatsPercentAndUnderscoreAsPatterns) {
    addOrder("12%", "2026-02-01");
    addOrder("A_B", "2026-02-01");
    addOrder(QString(), "2026-02-01");
    // Taken as a plain character, the percent sign would find "12%" alone. As a pattern it finds
    // both numbered orders; the order without a number matches neither this nor the empty search.
    dm().UpdateRabStol(dm().NumberCondition("%"));
    EXPECT_EQ(dm().QApplicates.recordCount(), 2) << "every numbered order";
    dm().UpdateRabStol(dm().NumberCondition(""));
    EXPECT_EQ(dm().QApplicates.recordCount(), 2);
}

TEST_P(DataModuleTest, KeyAsTextOrIntegerSelectsTheSameRows) {
    const int order = addOrder("K-1", "2026-02-01");
    addPosition(order, 1, 1000, 300, 4);
    addPosition(order, 3, 1200, 300, 4);
    for (const QVariant& key : {QVariant(order), QVariant(QString::number(order))}) {
        dm().OpenPositions(key);
        EXPECT_EQ(dm().QApplicPos.recordCount(), 2);
    }
    // Text that is not a number must be refused before it becomes part of a statement; passing it
    // on would let a key carry SQL of its own.
    EXPECT_THROW(dm().OpenPositions(QString("1; drop table Colors")), Exception);
}

// The database decides what today is, not the program. With PostgreSQL the two are made to
// disagree on purpose; with SQLite they share a clock, so its own date is simply asked for.
TEST_P(DataModuleTest, TodayConditionUsesTheDatabaseClock) {
    const QDate local = QDate::currentDate();
    QString today;
    if (GetParam() == Engine::Postgres) {
        // The session in a time zone whose date is not this machine's (one of the two always is):
        // today is the server's date there.
        for (const char* zone : {"Etc/GMT+12", "Etc/GMT-14"}) {
            // These zones are UTC-12 and UTC+14, 26 hours apart, so their dates always differ and
            // at least one is not the local date. At 11:00 UTC on the 5th they show 23:00 on the
            // 4th and 01:00 on the 6th.
            TQuery(connection(), QStringLiteral("set time zone '%1'").arg(zone)).exec();
            today = queryRows(connection(), "select cast(current_date as text)").value(0);
            if (today != local.toString(Qt::ISODate))
                break;
        }
        ASSERT_NE(today, local.toString(Qt::ISODate));
        // A decoy dated by this machine: a condition built from the program's own date would find
        // it in place of T-1.
        addOrder("L-1", local.toString(Qt::ISODate));
    } else {
        // The embedded database's clock is this machine's, in its local time.
        today = queryRows(connection(), "select date('now', 'localtime')").value(0);
    }
    addOrder("T-1", today);
    // Yesterday's order shows that the condition picks one day and not everything up to it.
    addOrder("T-0", QDate::fromString(today, Qt::ISODate).addDays(-1).toString(Qt::ISODate));
    dm().UpdateRabStol(dm().TodayCondition());
    ASSERT_EQ(dm().QApplicates.recordCount(), 1);
    EXPECT_EQ(dm().QApplicates.asString("Number"), "T-1");
}

TEST_P(DataModuleTest, ClearArchiveKeepsWorkingRows) {
    const int first = addOrder("Z-1", "2026-02-01");
    // The position is added first, as the argument, and its key goes straight onto the pallet.
    // This puts a row into each of the four tables, so the zero counts below are earned by
    // clearing.
    addPallet(first, 1, {addPosition(first, 1, 1000, 300, 4)});
    dm().Archivate();
    const int second = addOrder("Z-2", "2026-02-01");
    addPallet(second, 1, {addPosition(second, 1, 1000, 300, 4)});
    dm().ClearArchive();
    for (const char* table : {"Applicates_archive", "ApplicatePositions_archive",
                              "Palletes_archive", "Solutions_archive"})
        EXPECT_EQ(scalar(QString("select count(*) from %1").arg(table)).toInt(), 0) << table;
    // The second order's placement was never archived and must survive.
    EXPECT_EQ(scalar("select count(*) from Solutions").toInt(), 1);
}

TEST_P(DataModuleTest, QtyInRowFunctionAgreesWithTheRule) {
    // The engines may call the function by different names, so the dialect is asked for the one to
    // put into the statement.
    const QString f = dm().dialect().function("QtyInRow");
    struct Case {
        int width, count, expected;
    };
    // The pairs sit on both sides of each limit: up to 300 wide gives 4, up to 400 gives 3, up to
    // 750 gives 2, wider gives 1. A positive count below that caps it, so 200 wide with 2 sheets
    // gives 2; a count of 0 or -3 is ignored and leaves 4.
    for (const Case& c :
         {Case{300, 10, 4}, Case{301, 10, 3}, Case{400, 10, 3}, Case{401, 10, 2}, Case{750, 10, 2},
          Case{751, 10, 1}, Case{200, 2, 2}, Case{200, 1, 1}, Case{200, 0, 4}, Case{200, -3, 4}}) {
        EXPECT_EQ(scalar(QString("select %1(%2, %3)").arg(f).arg(c.width).arg(c.count)).toInt(),
                  c.expected)
            << c.width << " " << c.count;
    }
}

TEST_P(DataModuleTest, DemoOrdersGiveOneWorkingOrderAndTwoArchived) {
    AddDemoOrders(dm());
    EXPECT_EQ(scalar("select count(*) from Applicates").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from Applicates_archive").toInt(), 2);
    dm().UpdateRabStol(dm().TodayCondition());
    // All three demo orders carry today's date, and the list takes in the archive, so the two
    // archived ones are counted too.
    EXPECT_EQ(dm().QApplicates.recordCount(), 3);
}

// Newest means entered last, by key, not latest in the calendar: A-2 wins with the earlier date.
// Archived orders do not count, so the date is null before the first order and again after
// archiving.
TEST_P(DataModuleTest, NewestOrderDateIsThatOfTheHighestWorkingKey) {
    EXPECT_TRUE(dm().NewestOrderDate().isNull());
    addOrder("A-1", "2026-03-02");
    addOrder("A-2", "2025-11-30"); // entered later for an earlier day
    EXPECT_EQ(dm().NewestOrderDate(), QDate(2025, 11, 30));
    dm().Archivate();
    EXPECT_TRUE(dm().NewestOrderDate().isNull());
}

// A statement kept prepared gives at every open the rows of the values bound then, and of the
// tables as they are then; another text is prepared anew.
TEST_P(DataModuleTest, AStatementKeptPreparedReadsAfreshWithEachValue) {
    addCustomer("Первый");
    addCustomer("Второй");
    TQuery q(connection());
    // Must hold across the changes of text below: the statement is reused while the text stays the
    // same and prepared anew when it changes.
    q.keepPrepared();
    q.setSql("select Name from Customers where ID = :id or ID = :other order by ID");
    auto names = [&](int id, int other) {
        q.setIntParam("id", id);
        q.setIntParam("other", other);
        q.open();
        QStringList found;
        for (q.first(); !q.eof(); q.next())
            found << q.asString("Name");
        return found;
    };
    // Key 0 belongs to no customer, so the second value adds nothing. Each call binds both values
    // again, and a value left over from the call before would show up as an extra name.
    EXPECT_EQ(names(1, 0), QStringList({"Первый"}));
    EXPECT_EQ(names(2, 0), QStringList({"Второй"}));
    addCustomer("Третий");
    // The third customer was added after the statement had been prepared and run, so finding it
    // proves that rows are not kept from an earlier open.
    EXPECT_EQ(names(3, 1), QStringList({"Первый", "Третий"}));
    q.setSql("select count(*) \"n\" from Customers where ID >= :id");
    q.setIntParam("id", 2);
    q.open();
    EXPECT_EQ(q.asInteger("n"), 2);
    // A statement that fails says so each time it runs.
    q.setSql("select Name from NoSuchTable where ID = :id");
    q.setIntParam("id", 1);
    EXPECT_THROW(q.open(), EDatabaseError);
    // The second attempt matters: a statement that failed to prepare must not be remembered as
    // ready and then open quietly with no rows.
    EXPECT_THROW(q.open(), EDatabaseError);
}

// Values bound by position, run again and again on one prepared statement: each run stores its
// own values, of every type, and a statement the database refuses says so and leaves nothing.
TEST_P(DataModuleTest, ValuesBoundByPositionRunAgainAndAgain) {
    TQuery q(connection());
    q.keepPrepared();
    // One run stores two rows from four values, taken strictly from left to right, so the count
    // returned is 2.
    q.setSql("insert into Colors (Code, Name) values (?, ?), (?, ?)");
    for (int i = 0; i < 3; ++i) {
        // The last value is a null that still has the type of text, so the driver knows what it
        // binds. It reads back as nothing after the bar, as in "D0|".
        q.setValues({QStringLiteral("C%1").arg(i), QStringLiteral("цвет '%1'").arg(i),
                     QStringLiteral("D%1").arg(i), QVariant(QMetaType::fromType<QString>())});
        EXPECT_EQ(q.exec(), 2);
    }
    EXPECT_EQ(rows("select Code, Name from Colors where Code like 'C%' or Code like 'D%' "
                   "order by Code"),
              QStringList({"C0|цвет '0'", "C1|цвет '1'", "C2|цвет '2'", "D0|", "D1|", "D2|"}));
    const qlonglong before = scalar("select count(*) from Colors").toLongLong();
    q.setSql("insert into Colors (ID, Code, Name) values (?, ?, ?)");
    // A key already in use makes the insert break the primary key. The count taken beforehand then
    // shows that the refused row left no trace.
    const int taken = scalar("select min(ID) from Colors").toInt();
    q.setValues({taken, "X", "x"});
    EXPECT_THROW(q.exec(), EDatabaseError);
    EXPECT_EQ(scalar("select count(*) from Colors").toLongLong(), before);
}

KORVANE_INSTANTIATE_ENGINES(DataModuleTest);

class ConnectionTest : public ::testing::TestWithParam<Engine> {};

// SQLite by default creates a file that is not there, so a mistyped name would open an empty
// database. The connection has to fail instead and leave the folder as it was.
TEST(ConnectionFailures, MissingSqliteFileIsAFailedConnectionAndIsNeverCreated) {
    QTemporaryDir dir;
    ConnectionParams params;
    params.programFolder = dir.path();
    params.database = "Absent";
    TDbConnection connection;
    EXPECT_THROW(connection.open(params), EDatabaseError);
    EXPECT_FALSE(QFile::exists(dir.filePath("Absent.sqlite")));
    EXPECT_FALSE(connection.isOpen());
}

// SQLite does not read a file until the first statement, so opening must already touch its
// contents for the failure to appear here and not in some later query.
TEST(ConnectionFailures, FileThatIsNotADatabaseFails) {
    QTemporaryDir dir;
    QFile junk(dir.filePath("Junk.sqlite"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    ConnectionParams params;
    params.programFolder = dir.path();
    params.database = "Junk";
    TDbConnection connection;
    EXPECT_THROW(connection.open(params), EDatabaseError);
}

TEST(ConnectionFailures, ServerThatDoesNotAnswerFailsWithinTheConnectTimeout) {
    // A listening socket that never answers: the connection must give up after about 5 s.
    QTcpServer silent;
    // The system completes the TCP connection by itself although the test never accepts it. The
    // client is therefore connected and waits for a reply that never comes, which a refused port
    // would not show.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ConnectionParams params;
    params.engine = Engine::Postgres;
    params.server = QString("127.0.0.1:%1").arg(silent.serverPort());
    params.database = "KorvaneDemo";
    params.login = "sa";
    params.password = "secret;with;semicolons";
    TDbConnection connection;
    QElapsedTimer clock;
    clock.start();
    // The exception is caught by hand because its text is examined, not just its type.
    try {
        connection.open(params);
        FAIL() << "connected to a silent server";
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(e.message().contains("secret")) << "the password never reaches a message";
    }
    // Well above the expected 5 s to allow for a slow machine, yet low enough to catch a wait
    // without end.
    EXPECT_LT(clock.elapsed(), 15000);
}

} // namespace

namespace {

// Checks a connection that did open: time-outs, units of work, cursors, and closing and reopening.
// Each test runs on the engine given as its parameter.
class ConnectionBehaviour : public EngineTest {};

TEST_P(ConnectionBehaviour, StatementThatOutlivesItsTimeoutFails) {
    // SQLite has no sleep function, so it is kept busy counting to a thousand million; both
    // statements would far outlast the one second allowed.
    const QString slow = GetParam() == Engine::Postgres
                             ? QString("select pg_sleep(5)")
                             : QString("with recursive n(i) as (select 1 union all select i + 1 "
                                       "from n where i < 1000000000) select count(*) from n");
    TQuery query(connection(), slow);
    query.setTimeout(1);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(query.open(), EDatabaseError);
    // Less than the 5 seconds of the sleep, so the statement must have been broken off and not
    // merely reported late.
    EXPECT_LT(clock.elapsed(), 4000);
    // The connection goes on working with its usual time-out.
    EXPECT_EQ(scalar("select 1").toInt(), 1);
}

TEST_P(ConnectionBehaviour, UnitOfWorkRollsBackUnlessCommitted) {
    {
        // The block ends without a commit, and the destructor undoes the insert. The braces
        // matter: the count must be read after the object is gone.
        TTransaction work(connection());
        exec("insert into Colors (Code, Name) values ('X1', 'x')");
    }
    EXPECT_EQ(scalar("select count(*) from Colors where Code = 'X1'").toInt(), 0);
    {
        TTransaction work(connection());
        exec("insert into Colors (Code, Name) values ('X2', 'x')");
        work.commit();
    }
    EXPECT_EQ(scalar("select count(*) from Colors where Code = 'X2'").toInt(), 1);
}

// Rows are taken in full when the query opens. Deleting them from the table afterwards changes
// neither the count nor what a walk from the first row finds.
TEST_P(ConnectionBehaviour, StaticCursorKeepsItsRowsWhileTheTableChanges) {
    TQuery snapshot(connection(), "select ID, Code from Colors order by ID");
    snapshot.open();
    const int before = snapshot.recordCount();
    exec("delete from Colors");
    EXPECT_EQ(snapshot.recordCount(), before);
    int seen = 0;
    for (snapshot.first(); !snapshot.eof(); snapshot.next())
        ++seen;
    EXPECT_EQ(seen, before);
    EXPECT_EQ(snapshot.fieldIndex("code"), 1) << "fields are found without regard to case";
}

// A query left open on a closed connection would offer rows it can no longer back, so closing
// reaches the data module's queries as well.
TEST_P(ConnectionBehaviour, ClosingTheConnectionClosesItsQueries) {
    dm().OpenColors();
    ASSERT_TRUE(dm().ADOQuery2.isOpen());
    dm().ADOConnection1.close();
    EXPECT_FALSE(dm().ADOQuery2.isOpen());
}

// Callers need not reconnect by hand: a connection that was open once comes back when a query
// needs it. The number of colours shows it is the same database again.
TEST_P(ConnectionBehaviour, OpeningAQueryOnAClosedConnectionOpensItAgain) {
    const int colours = scalar("select count(*) from Colors").toInt();
    dm().ADOConnection1.close();
    dm().OpenColors();
    EXPECT_TRUE(dm().ADOConnection1.isOpen());
    EXPECT_EQ(dm().ADOQuery2.recordCount(), colours);
}

// The exception to reopening on demand. If the connection came back in the middle of a unit of
// work, X4 would be stored on its own while X3 was lost with the closed session, so both the
// insert and the commit must fail until the unit is over.
TEST_P(ConnectionBehaviour, ConnectionClosedInsideAUnitOfWorkNeitherRunsNorKeepsTheRest) {
    {
        TTransaction work(connection());
        exec("insert into Colors (Code, Name) values ('X3', 'x')");
        connection().close();
        EXPECT_THROW(exec("insert into Colors (Code, Name) values ('X4', 'x')"), EDatabaseError);
        EXPECT_THROW(work.commit(), EDatabaseError);
    }
    EXPECT_EQ(scalar("select count(*) from Colors where Code in ('X3', 'X4')").toInt(), 0)
        << "after the unit of work is over the connection opens again, holding neither row";
}

// The pallet list calls the embedded measure functions once per pallet, and they keep their
// statements prepared between calls. Closing must let those go too: otherwise SQLite refuses to
// close, the file stays open and its write-ahead journal is never folded into it.
TEST(EmbeddedConnection, ClosesWhateverTheMeasureFunctionsKeptPrepared) {
    // The second case runs a measure once so that its statement is prepared, then renames the
    // table it reads, so the last call fails with that statement still held.
    const struct {
        const char* name;
        QStringList statements;
        bool lastFails;
    } cases[] = {
        {"after the measures ran",
         {"select id, pw(id), ph(id), pwa(id), pha(id) from Palletes order by id"},
         false},
        {"after a measure failed",
         {"select pw(id) from Palletes", "alter table Solutions rename to SolutionsGone",
          "select pw(id) from Palletes"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, since the second one renames a table.
        const TestDatabase database(Engine::Sqlite);
        const QString path = sqliteDatabasePath(database.params());
        TDbConnection connection;
        connection.open(database.params());
        OrderSeeder seeder(connection);
        const int order = seeder.addOrder("K-1", "2026-01-10", 1, 2, 1000);
        const QList<std::pair<int, int>> positions = {{3000, 1200}, {1000, 500}};
        for (const auto& [length, width] : positions) {
            const int pallet = seeder.addPallet(7, 3000, 1200);
            seeder.place(pallet, seeder.addPosition(order, 7, length, width, 4), 2);
        }
        for (qsizetype i = 0; i < c.statements.size(); ++i) {
            if (c.lastFails && i + 1 == c.statements.size()) {
                EXPECT_THROW(queryRows(connection, c.statements[i]), EDatabaseError);
                continue;
            }
            const QStringList rows = queryRows(connection, c.statements[i]);
            if (i == 0 && !c.lastFails) { // each pallet its own figures, read afresh per call
                // The first figure is the weight of the four sheets at 14 per m2: 3 x 1.2 x 4 x 14
                // = 201.6 and 1 x 0.5 x 4 x 14 = 28. Were a value from the first pallet still
                // bound, the second would repeat 201.6.
                EXPECT_EQ(rows, QStringList({"1|201.6|2|0|0", "2|28|2|0|0"}));
            }
        }
        // Makes sure there is a journal to begin with; without it, its absence after closing would
        // prove nothing.
        ASSERT_TRUE(QFile::exists(path + "-wal"));

        connection.close();
        const QStringList stillOpen = openFilesOf(path);
        EXPECT_TRUE(stillOpen.isEmpty()) << stillOpen.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(path + "-wal")) << "the journal is folded in on closing";
        // Opening again shows that the rows written through the journal reached the main file:
        // both pallets are there.
        connection.open(database.params());
        EXPECT_EQ(queryRows(connection, "select count(*) from Palletes"), QStringList{"2"});
    }
}

// Reopening on demand needs an earlier successful open. Here there was none, so the query fails
// with this exact message and not with an error from a driver.
TEST(ConnectionFailures, QueryOnAConnectionThatNeverOpenedSaysThereIsNone) {
    TDbConnection connection;
    TQuery query(connection, "select 1");
    try {
        query.open();
        FAIL() << "a query ran without a connection";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Нет подключения к базе данных"));
    }
}

KORVANE_INSTANTIATE_ENGINES(ConnectionBehaviour);

} // namespace
