/*
 * Fills the choice lists for a new order, checks the entered texts and stores the order row,
 * reusing a customer with a matching name or adding one. Save first runs Check, then turns the
 * weight and material texts into numbers, and only then opens the transaction in which
 * FindOrAddCustomer and the order's insert run, so input refused by those steps writes nothing.
 * The database methods share FDataModule.ADOQuery1: each sets its own SQL and parameters and must
 * read what it needs before the next statement replaces them.
 */
#include "NewOrder.h"

#include "BDConnect.h"
#include "Errors.h"
#include "OrderSheet.h"

#include <QLocale>

namespace korvane {

namespace {

// A LIKE pattern that finds the text anywhere, with the pattern's own characters taken literally
// (escaped with a backslash).
QString containsPattern(QString text) {
    // The backslash must be doubled first; done later, it would also double the backslashes added
    // for % and _. The text 5%_a\b becomes %5\%\_a\\b% with the outer signs.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('%'), QLatin1String("\\%"));
    text.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + text + QLatin1Char('%');
}

// The maximum weight as a number: with the system's decimal separator or a point.
double weightValue(const QString& text) {
    bool ok = false;
    // The locale's reading wins and the point is only the second try: under a German locale
    // "1.500" is 1500, while under a Russian one "1,5" is read here and "1.5" by the fallback.
    double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = text.trimmed().toDouble(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Максимально допустимый вес поддона должен быть числом: "
                                       "«%1»")
                            .arg(text));
    return value;
}

// The id arrives as text from the form; an empty text, letters or a number beyond int's range
// throws instead of becoming 0.
int materialValue(const QString& text) {
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Неверный идентификатор материала «%1»").arg(text));
    return id;
}

} // namespace

// Runs three selects one after another on the shared query, each read to its end before the next
// SQL is set. The lists keep the order the database sorts them in.
TNewOrderLists TNewOrder::LoadComboData() {
    TNewOrderLists lists;
    TQuery& q = FDataModule.ADOQuery1;
    q.clearParams();

    q.setSql(QStringLiteral("SELECT Name FROM Customers ORDER BY Name"));
    q.open();
    for (q.first(); !q.eof(); q.next())
        lists.customers.append(q.isNull(QStringLiteral("Name"))
                                   ? QStringLiteral("-")
                                   : q.asString(QStringLiteral("Name")));

    q.setSql(QStringLiteral("SELECT ID, Name, Width FROM Materials ORDER BY Name, Width"));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        // A material without an ID is left out, since an order refers to its material by that ID.
        if (q.isNull(QStringLiteral("ID")))
            continue;
        TMaterialEntry entry;
        entry.id = q.asInteger(QStringLiteral("ID"));
        entry.text = q.asString(QStringLiteral("Name"));
        // A blank name gets a general word, so the entry still has text in the list; the width,
        // when known, follows in brackets and tells apart materials of the same name.
        if (entry.text.trimmed().isEmpty())
            entry.text = QStringLiteral("Материал");
        if (!q.isNull(QStringLiteral("Width")))
            entry.text += QStringLiteral(" (") + NumberText(q.asFloat(QStringLiteral("Width"))) +
                          QStringLiteral(" мм)");
        lists.materials.append(entry);
    }

    // The union drops duplicates across both tables, so a weight used by a current and an archived
    // order is listed once; "order by 1" sorts the combined result by its single column.
    q.setSql(QStringLiteral("SELECT DISTINCT MaxW FROM Applicates WHERE MaxW IS NOT NULL union "
                            "SELECT DISTINCT MaxW FROM Applicates_archive WHERE MaxW IS NOT NULL "
                            "order by 1"));
    q.open();
    for (q.first(); !q.eof(); q.next())
        lists.maxWeights.append(q.isNull(QStringLiteral("MaxW"))
                                    ? QStringLiteral("-")
                                    : NumberText(q.asFloat(QStringLiteral("MaxW"))));
    q.close();
    return lists;
}

// Goes through the required fields without stopping at the first empty one, so the message and the
// list of failed fields grow together and name them all. Only emptiness is tested: a weight that
// is not a number passes here and is refused in Save. The date and the comment are not checked.
TNewOrderCheck TNewOrder::Check(const TNewOrderFields& fields) {
    TNewOrderCheck check;
    if (fields.number.isEmpty()) {
        check.message += QStringLiteral("Не заполнено поле № заявки\n\r");
        check.failed.append(TNewOrderField::Number);
    }
    if (fields.customer.isEmpty()) {
        check.message += QStringLiteral("Не заполнено поле заказчик\n\r");
        check.failed.append(TNewOrderField::Customer);
    }
    if (fields.maxWeight.isEmpty()) {
        check.message += QStringLiteral("Не указан максимальный вес поддона\n\r");
        check.failed.append(TNewOrderField::MaxWeight);
    }
    if (fields.materialId.isEmpty()) {
        check.message += QStringLiteral("Не выбран материал");
        check.failed.append(TNewOrderField::Material);
    }
    return check;
}

// The form customers are compared by: spaces inside the name go too and the case is levelled, so
// "ООО Ромашка" and "ооо ромашка" both give "оооромашка".
QString TNewOrder::NameSravn(const QString& name) {
    QString form = name;
    form.remove(QLatin1Char(' '));
    return TrimmedOfControls(QLocale().toLower(form));
}

// Returns the ID of a customer whose stored form contains the given one, or inserts a new customer
// with the name as typed and its form. Save calls it inside its transaction, so a new customer is
// committed together with the order.
int TNewOrder::FindOrAddCustomer(const QString& name) {
    const QString form = NameSravn(name);
    TQuery& q = FDataModule.ADOQuery1;
    q.clearParams();
    // An exact form sorts before a mere containing one, then the lowest ID wins. With 3
    // "оооромашка" and 8 "ромашка" stored, "ромашка" gives 8; without row 8 it gives 3.
    q.setSql(QStringLiteral("SELECT ID FROM Customers WHERE NameSravn LIKE :pattern ESCAPE '\\' "
                            "ORDER BY CASE WHEN NameSravn = :form THEN 0 ELSE 1 END, ID LIMIT 1"));
    q.setParam(QStringLiteral("pattern"), containsPattern(form));
    q.setParam(QStringLiteral("form"), form);
    q.open();
    if (!q.isEmpty()) {
        const int id = q.asInteger(QStringLiteral("ID"));
        q.close();
        return id;
    }
    q.clearParams();
    // "returning ID" makes the insert yield a row, which is why it is opened and read like a
    // select.
    q.setSql(QStringLiteral("insert into Customers (Name,NameSravn) values (:name, :form) "
                            "returning ID"));
    q.setParam(QStringLiteral("name"), name);
    q.setParam(QStringLiteral("form"), form);
    q.open();
    const int id = q.asInteger(QStringLiteral("ID"));
    q.close();
    q.clearParams();
    return id;
}

TNewOrderData TNewOrder::Save(const TNewOrderFields& fields) {
    const TNewOrderCheck check = Check(fields);
    if (!check.passed())
        throw Exception(check.message);
    TNewOrderData data;
    data.date = fields.date;
    data.dateText = QLocale().toString(fields.date, QLocale::ShortFormat);
    data.number = fields.number;
    // The name as typed, which may differ from the stored name of the customer that customerId
    // points to.
    data.customerName = fields.customer;
    data.maxWeight = fields.maxWeight;
    data.materialId = fields.materialId;
    data.comment = fields.comment;
    // Both conversions can throw, so they come before the transaction. The result keeps the texts
    // as entered; the numbers go to the database.
    const double maxWeight = weightValue(fields.maxWeight);
    const int materialId = materialValue(fields.materialId);

    // Covers the customer and the order row; an exception from either leaves before the commit
    // below.
    TTransaction transaction(FDataModule.ADOConnection1);
    data.customerId = FindOrAddCustomer(fields.customer);
    TQuery& q = FDataModule.ADOQuery1;
    q.clearParams();
    q.setSql(QStringLiteral("insert into Applicates (Number,Date,CustomerID,MatID,Comment,MaxW) "
                            "values (:number, :date, :customer, :material, :comment, :maxw) "
                            "returning ID"));
    q.setParam(QStringLiteral("number"), data.number);
    // Stored as the day itself, whatever the system's date format.
    q.setParam(QStringLiteral("date"), data.date.toString(QStringLiteral("yyyy-MM-dd")));
    q.setParam(QStringLiteral("customer"), data.customerId);
    q.setParam(QStringLiteral("material"), materialId);
    q.setParam(QStringLiteral("comment"), data.comment);
    q.setParam(QStringLiteral("maxw"), maxWeight);
    q.open();
    data.orderId = q.asInteger(QStringLiteral("ID"));
    q.close();
    q.clearParams();
    transaction.commit();
    return data;
}

} // namespace korvane
