// The new-order dialog's work below the window: checks, customer lookup, the order row, the lists.
#include "NewOrder.h"
#include "BDConnect.h"
#include "Errors.h"
#include "TestDatabase.h"

#include <QLocale>

using namespace korvane;
using namespace korvane::test;

namespace {

// Each of the first three messages carries its own trailing "\n\r", while the material message has
// none. So the full case reads as three terminated lines and a bare last one, and a failure of the
// number and weight alone still ends in "\n\r".
TEST(NewOrderCheck, CollectsTheMessagesInFieldOrderWithMaterialLast) {
    struct Case {
        TNewOrderFields fields;
        QString message;
        QList<TNewOrderField> failed;
    };
    const QDate day(2026, 3, 2);
    // Values stand in the order date, number, customer, maximum weight, material, comment. The
    // second case fills everything but the fifth, so the material alone is reported.
    const QList<Case> cases{
        {{day, "", "", "", "", ""},
         "Не заполнено поле № заявки\n\rНе заполнено поле заказчик\n\rНе указан максимальный вес "
         "поддона\n\rНе выбран материал",
         {TNewOrderField::Number, TNewOrderField::Customer, TNewOrderField::MaxWeight,
          TNewOrderField::Material}},
        {{day, "15", "Ромашка", "1000", "", ""}, "Не выбран материал", {TNewOrderField::Material}},
        {{day, "", "Ромашка", "", "2", ""},
         "Не заполнено поле № заявки\n\rНе указан максимальный вес поддона\n\r",
         {TNewOrderField::Number, TNewOrderField::MaxWeight}},
        // Blanks count as filled; the comment is never checked.
        {{day, " ", " ", " ", "2", ""}, "", {}},
    };
    for (const Case& c : cases) {
        const TNewOrderCheck check = TNewOrder::CheckFilled(c.fields);
        EXPECT_EQ(check.message, c.message);
        EXPECT_EQ(check.failed, c.failed);
        EXPECT_EQ(check.passed(), c.failed.isEmpty());
    }
}

// Filled fields that the database, a report or the calculation could not take: each named in the
// style of the dialog's checks, its field painted; the bounds themselves pass.
TEST(NewOrderCheck, ValuesBeyondTheLimitsAreNamed) {
    const QDate day(2026, 3, 2);
    // This one character takes four bytes in UTF-8 and a surrogate pair in a QString, so
    // QString::size() counts it as two.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // One message serves both kinds of bad weight: text that is not a number, and a number outside
    // the range above 0 up to and including 10000.
    const QString weight = QStringLiteral(
        "Максимально допустимый вес поддона должен быть числом больше 0 и не больше 10000 кг\n\r");
    struct Case {
        TNewOrderFields fields;
        QString message;
        QList<TNewOrderField> failed;
    };
    // Qt's number parsing accepts "nan" and "inf", so a successful parse is not enough. NaN also
    // compares false with both bounds, so a test written as "below or above the limit" would let
    // it through. The single blank passes CheckFilled as filled and is caught here. In the emoji
    // case the comment holds 929 + 71 = 1000 characters but 1071 UTF-16 units, and must still
    // pass.
    const QList<Case> cases{
        {{day, "15", "Ромашка", "0", "2", ""}, weight, {TNewOrderField::MaxWeight}},
        {{day, "15", "Ромашка", "-5", "2", ""}, weight, {TNewOrderField::MaxWeight}},
        {{day, "15", "Ромашка", "nan", "2", ""}, weight, {TNewOrderField::MaxWeight}},
        {{day, "15", "Ромашка", "inf", "2", ""}, weight, {TNewOrderField::MaxWeight}},
        {{day, "15", "Ромашка", "1e308", "2", ""}, weight, {TNewOrderField::MaxWeight}},
        {{day, "15", "Ромашка", "10000.5", "2", ""}, weight, {TNewOrderField::MaxWeight}},
        {{day, "15", "Ромашка", " ", "2", ""}, weight, {TNewOrderField::MaxWeight}},
        {{day, QString(256, '1'), QString(256, 'c'), "1000", "2", QString(1001, 'k')},
         "Слишком длинный № заявки: больше 255 знаков\n\rСлишком длинное имя заказчика: больше "
         "255 знаков\n\rСлишком длинный комментарий: больше 1000 знаков\n\r",
         {TNewOrderField::Number, TNewOrderField::Customer, TNewOrderField::Comment}},
        {{day, QString(255, '1'), QString(255, 'c'), "10000", "2", QString(1000, 'k')}, "", {}},
        // Characters, not UTF-16 units: emoji count once each.
        {{day, emoji.repeated(255), emoji.repeated(255), "10000", "2",
          QString(929, 'k') + emoji.repeated(71)},
         "",
         {}},
        {{day, "15", "Ромашка", "0.5", "2", ""}, "", {}},
    };
    for (const Case& c : cases) {
        const TNewOrderCheck check = TNewOrder::Check(c.fields);
        // The weight is printed because it is what tells the one-field cases apart.
        EXPECT_EQ(check.message, c.message) << c.fields.maxWeight.toStdString();
        EXPECT_EQ(check.failed, c.failed) << c.fields.maxWeight.toStdString();
    }
    // The empty fields come first: their messages alone, as the dialog always gave them.
    EXPECT_EQ(TNewOrder::Check({day, "", "Ромашка", "0", "2", ""}).message,
              "Не заполнено поле № заявки\n\r");
}

// The normal form drops blanks, tabs and line ends wherever they stand and lowers the case,
// Cyrillic included. Quotes, "_" and "%" stay, and "Ё" becomes "ё", not "е". Customers are matched
// on this form, so a change here would stop stored rows from being found.
TEST(NewOrderCheck, NormalFormOfACustomerName) {
    for (const auto& [name, form] : QList<std::pair<QString, QString>>{
             {"Строй Комплекс", "стройкомплекс"},
             {"  ООО  \"РОМАШКА\"\t", "ооо\"ромашка\""},
             {"\tЁЛКА ПЛЮС\r\n", "ёлкаплюс"},
             {"ABC_50%", "abc_50%"},
         })
        EXPECT_EQ(TNewOrder::NameSravn(name), form) << name.toStdString();
}

// The tests run against a real database for each engine. Their exact row counts rely on Customers
// and Applicates being empty when a test begins, while some materials are already there.
class NewOrderTest : public EngineTest {
protected:
    // A new object for each call, so a customer found by a second call must have come from the
    // database and not from anything the first object remembered.
    TNewOrder order() { return TNewOrder(dm()); }
    // The normal form is given by hand instead of through NameSravn, so a test can pair a name
    // with an unrelated form, such as "Exact" with "a_b".
    void addCustomer(const QString& name, const QString& form) {
        TQuery q(connection(), "insert into Customers (Name, NameSravn) values (:n, :f)");
        q.setParam("n", name);
        q.setParam("f", form);
        q.exec();
    }
    // Looks for the whole form by equality, which makes it an independent check on the contained
    // match that FindOrAddCustomer uses.
    int customerId(const QString& form) {
        TQuery q(connection(), "select ID from Customers where NameSravn = :f");
        q.setParam("f", form);
        q.open();
        return q.asInteger("ID");
    }
    int count(const QString& table) { return scalar("select count(*) from " + table).toInt(); }
};

TEST_P(NewOrderTest, FindsCustomersByContainedNormalFormAndAddsNewOnesOnce) {
    addCustomer("ООО Строй Плюс", "ооостройплюс");
    addCustomer("Строй Комплекс", "стройкомплекс");
    addCustomer("ООО Стройка Плюс", "ооостройкаплюс");
    EXPECT_EQ(order().FindOrAddCustomer("СТРОЙ  комплекс"), customerId("стройкомплекс"));
    // "стройка" is contained in "ооостройкаплюс" only: "стройкомплекс" goes on with "о" after
    // "стройк", and "ооостройплюс" has no "к" there.
    EXPECT_EQ(order().FindOrAddCustomer("стройка"), customerId("ооостройкаплюс"));
    // Two customers contain "строй": the oldest is taken.
    EXPECT_EQ(order().FindOrAddCustomer("Строй"), customerId("ооостройплюс"));
    // No stored form contains "новыйзаказчик", so a row is added with the name as typed and its
    // normal form. The lower-case spelling then finds that row, which keeps the count at 3 + 1 =
    // 4.
    const int added = order().FindOrAddCustomer("Новый Заказчик");
    EXPECT_EQ(added, customerId("новыйзаказчик"));
    EXPECT_EQ(order().FindOrAddCustomer("новый заказчик"), added);
    EXPECT_EQ(count("Customers"), 4);
    EXPECT_EQ(scalar("select Name from Customers where ID = " + QString::number(added)).toString(),
              "Новый Заказчик");
}

// In a LIKE pattern "_" stands for any one character and "%" for any run of them. Unescaped, "a_b"
// would match "axb" and "50%" would match "скидка50процентов", and an order would go to the wrong
// customer.
TEST_P(NewOrderTest, PatternCharactersInANameAreTakenLiterally) {
    addCustomer("AXB", "axb");
    addCustomer("Скидка 50 процентов", "скидка50процентов");
    addCustomer("Exact", "a_b");
    addCustomer("Longer", "xa_bx");
    for (const QString name : {"A_B", "50%", "Скидка 50%", "C:\\путь", "[abc]"}) {
        const int first = order().FindOrAddCustomer(name);
        EXPECT_EQ(order().FindOrAddCustomer(name), first) << name.toStdString();
        // The stored form must equal NameSravn's result exactly, so escape characters needed for
        // the search must not reach the inserted row.
        EXPECT_EQ(customerId(TNewOrder::NameSravn(name)), first) << name.toStdString();
    }
    EXPECT_EQ(order().FindOrAddCustomer("A_B"), customerId("a_b")); // the exact match, not AXB
    EXPECT_EQ(count("Customers"), 4 + 4); // "A_B" existed; the other four were added once each
}

TEST_P(NewOrderTest, SaveStoresTheOrderRowAndReturnsItsIdentifier) {
    addCustomer("Строй Комплекс", "стройкомплекс");
    // With another order already in the table, a wrong returned identifier would select the wrong
    // row or none.
    exec("insert into Applicates (Number, Date, CustomerID, MatID, MaxW) values ('ранее', "
         "'2026-01-01', 1, 1, 900)");
    const TNewOrderData data =
        order().Save({QDate(2026, 3, 2), "Н-15/3", "Строй Комплекс", "1250", "3", "в два рейса"});
    EXPECT_EQ(data.customerId, customerId("стройкомплекс"));
    EXPECT_EQ(data.number, "Н-15/3");
    // Each row comes back as one string with its columns joined by "|". The material text "3" has
    // become MatID, and the customer's name has become the identifier found for it.
    EXPECT_EQ(
        rows("select ID, Number, CustomerID, MatID, Comment, MaxW from Applicates where ID = " +
             QString::number(data.orderId)),
        QStringList(
            {QString("%1|Н-15/3|%2|3|в два рейса|1250").arg(data.orderId).arg(data.customerId)}));
    // The existing customer was used; Save did not add a second one.
    EXPECT_EQ(count("Customers"), 1);
}

TEST_P(NewOrderTest, TheDateIsStoredAsTheDayWhateverTheLocale) {
    // A default-constructed QLocale takes the current default, which is process-wide and is put
    // back at the end.
    const QLocale previous;
    // The day is chosen to expose a swap: 3 December is written day first in Russian and month
    // first in American English, and read the wrong way round it becomes 12 March.
    for (const QLocale& locale : {QLocale(QLocale::Russian, QLocale::Russia),
                                  QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        QLocale::setDefault(locale);
        const TNewOrderData data =
            order().Save({QDate(2026, 12, 3), "D", "Заказчик", "1000", "2", ""});
        TQuery q(connection(),
                 "select Date from Applicates where ID = " + QString::number(data.orderId));
        q.open();
        EXPECT_EQ(q.asDate("Date"), QDate(2026, 12, 3)) << locale.name().toStdString();
        // Only the returned text follows the locale, for display; the stored day must not depend
        // on it.
        EXPECT_EQ(data.dateText, locale.toString(QDate(2026, 12, 3), QLocale::ShortFormat));
        // The day is found by the order list's day condition.
        dm().UpdateRabStol(dm().DayCondition(QDate(2026, 12, 3)));
        // Orders from earlier passes stay in the table, so the day has one, two and then three
        // orders. Hence "at least one" and not an exact count.
        EXPECT_GE(dm().QApplicates.recordCount(), 1);
    }
    QLocale::setDefault(previous);
}

TEST_P(NewOrderTest, AFailedSaveLeavesNothingBehind) {
    // Not a number of kilograms: refused before anything is written.
    EXPECT_THROW(order().Save({QDate(2026, 3, 2), "1", "Новый", "тонна", "2", ""}), Exception);
    // A failed check is refused too.
    EXPECT_THROW(order().Save({QDate(2026, 3, 2), "1", "Новый", "1000", "", ""}), Exception);
    // "Новый" is an unknown customer, so a Save that added it before refusing the order would
    // leave a row here.
    EXPECT_EQ(count("Customers"), 0);
    EXPECT_EQ(count("Applicates"), 0);
    // A weight with the system's decimal separator is a number.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The Russian locale uses the comma as its decimal separator, so "1250,5" must be stored as
    // 1250.5.
    const TNewOrderData data = order().Save({QDate(2026, 3, 2), "1", "Новый", "1250,5", "2", ""});
    QLocale::setDefault(QLocale::c());
    EXPECT_DOUBLE_EQ(
        scalar("select MaxW from Applicates where ID = " + QString::number(data.orderId))
            .toDouble(),
        1250.5);
}

TEST_P(NewOrderTest, ListsOfCustomersMaterialsAndWeights) {
    addCustomer("Яблоко", "яблоко");
    addCustomer("Арбуз", "арбуз");
    // A material with an empty name is listed under a general word with its thickness, "Материал
    // (8 мм)"; one without a width, as in the next row, is listed by name with no brackets.
    exec("insert into Materials (Name, Width, Weight1m2, MaxH) values ('', 8, 14, 50)");
    exec("insert into Materials (Name, Width, Weight1m2, MaxH) values ('Плита без толщины', null, "
         "14, 50)");
    exec("insert into Applicates (Number, Date, CustomerID, MatID, MaxW) values ('1', "
         "'2026-01-01', 1, 1, 1200)");
    // An order without a weight must add no entry to the list of weights.
    exec("insert into Applicates (Number, Date, CustomerID, MatID, MaxW) values ('2', "
         "'2026-01-01', 1, 1, null)");
    exec("insert into Applicates_archive (ID, Number, Date, CustomerID, MatID, MaxW) values (900, "
         "'3', '2025-01-01', 1, 1, 800)");
    // The same weight as the current order's, so 1200 must be listed once although both tables
    // hold it.
    exec("insert into Applicates_archive (ID, Number, Date, CustomerID, MatID, MaxW) values (901, "
         "'4', '2025-01-01', 1, 1, 1200)");
    const TNewOrderLists lists = order().LoadComboData();
    EXPECT_EQ(lists.customers, QStringList({"Арбуз", "Яблоко"}));
    QStringList materials;
    for (const TMaterialEntry& m : lists.materials)
        materials << m.text;
    // Materials are sorted by their text, which puts "10 мм" before "6 мм".
    EXPECT_EQ(
        materials,
        QStringList({"Материал (8 мм)", "Плита без толщины", "Фиброцементная плита 10 мм (10 мм)",
                     "Фиброцементная плита 12 мм (12 мм)", "Фиброцементная плита 6 мм (6 мм)",
                     "Фиброцементная плита 8 мм (8 мм)"}));
    // The identifier has to travel with its text through the sorting: the last entry is the 8 mm
    // board, whose ID is 2.
    EXPECT_EQ(lists.materials.last().id, 2);
    EXPECT_EQ(lists.preselectedMaterial(), -1);
    // Weights are ordered as numbers; as text "1200" would come before "800".
    EXPECT_EQ(lists.maxWeights, QStringList({"800", "1200"}));
    exec("delete from Materials where ID <> 3");
    const TNewOrderLists single = order().LoadComboData();
    ASSERT_EQ(single.materials.size(), 1);
    // The result is a position in the list and not a material's ID: the only entry has ID 3 and
    // position 0. With several materials to choose from it is -1.
    EXPECT_EQ(single.preselectedMaterial(), 0);
    EXPECT_EQ(single.materials[0].id, 3);
}

// GoogleTest runs TEST_P bodies only for the parameter values given by an instantiation, so
// without this line none of the tests above would run.
KORVANE_INSTANTIATE_ENGINES(NewOrderTest);

} // namespace
