/*
 * Fills the lists a new order is chosen from, checks the typed fields, and stores the order's
 * header row. Check works in two stages: the value checks run only once CheckFilled has passed, so
 * a message is about empty fields or about bad values, not both. Save repeats Check itself, turns
 * the texts into numbers, then finds or adds the customer, because the order row needs that key.
 * No transaction is begun or committed here; the caller holds it, and its rollback also undoes a
 * customer added before a failed insert.
 */
#include "NewOrder.h"

#include "BDConnect.h"
#include "Dictionaries.h"
#include "Errors.h"
#include "TextRules.h"
#include "ValueLimits.h"

#include <QLocale>

namespace korvane {

namespace {

// The maximum weight as a number: with the system's decimal separator or a point; 0 when the
// text is no number.
double weightValue(const QString& text) {
    bool ok = false;
    // The system's locale reads first: where the decimal separator is a comma, "12,5" succeeds
    // here, while "12.5" fails and is left to the second reading, which takes a point.
    double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = text.trimmed().toDouble(&ok);
    // Zero lies outside the accepted range, so text that is no number is refused by the weight
    // check without a separate flag.
    return ok ? value : 0;
}

// NaN and infinities fail both comparisons.
bool weightWithinLimits(double weight) {
    return weight > 0 && weight <= TValueLimits::MaxPalletWeight;
}

// The checks of filled fields: texts the database, the grids and a workbook cell hold, and a
// weight limit the calculation can work with.
TNewOrderCheck checkValues(const TNewOrderFields& fields) {
    TNewOrderCheck check;
    // No check stops the ones after it, so the operator reads all the bad values at once, a line
    // for each failed field.
    auto fail = [&](const QString& message, TNewOrderField field) {
        check.message += message + QStringLiteral("\n\r");
        check.failed.append(field);
    };
    if (CharacterCount(fields.number) > TValueLimits::MaxNameLength)
        fail(QStringLiteral("Слишком длинный № заявки: больше %1 знаков")
                 .arg(TValueLimits::MaxNameLength),
             TNewOrderField::Number);
    if (CharacterCount(fields.customer) > TValueLimits::MaxNameLength)
        fail(QStringLiteral("Слишком длинное имя заказчика: больше %1 знаков")
                 .arg(TValueLimits::MaxNameLength),
             TNewOrderField::Customer);
    if (!weightWithinLimits(weightValue(fields.maxWeight)))
        fail(QStringLiteral("Максимально допустимый вес поддона должен быть числом больше 0 и не "
                            "больше %1 кг")
                 .arg(TValueLimits::MaxPalletWeight),
             TNewOrderField::MaxWeight);
    if (CharacterCount(fields.comment) > TValueLimits::MaxCommentLength)
        fail(QStringLiteral("Слишком длинный комментарий: больше %1 знаков")
                 .arg(TValueLimits::MaxCommentLength),
             TNewOrderField::Comment);
    return check;
}

// Check only makes sure that the identifier is not empty, so text such as "abc" gets this far and
// is stopped here.
int materialValue(const QString& text) {
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Неверный идентификатор материала «%1»").arg(text));
    return id;
}

} // namespace

TNewOrderLists TNewOrder::LoadComboData() {
    TNewOrderLists lists;
    TDictionaries dictionaries(FDataModule);
    lists.customers = dictionaries.CustomerNames(QStringLiteral("-"));
    for (const TMaterial& material : dictionaries.Materials()) {
        TMaterialEntry entry;
        entry.id = material.id;
        // A nameless material still gets a readable entry: with a thickness of 16 it shows as
        // "Материал (16 мм)".
        entry.text = material.name.trimmed().isEmpty() ? QStringLiteral("Материал") : material.name;
        if (!material.width.isEmpty())
            entry.text += QStringLiteral(" (") + material.width + QStringLiteral(" мм)");
        lists.materials.append(entry);
    }
    // The union drops a weight found in both tables, so each is offered once, in ascending order.
    // The dictionaries read through the same scratch query, so their results are taken in full
    // before this one opens.
    TQuery& q = FDataModule.Scratch(
        QStringLiteral("SELECT DISTINCT MaxW FROM Applicates WHERE MaxW IS NOT NULL union "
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

TNewOrderCheck TNewOrder::CheckFilled(const TNewOrderFields& fields) {
    // The order of the rows is the order of the message. The material's text has no line break
    // because it comes last; a row added after it would run on in the same line.
    const struct {
        const QString& text;
        const char* message;
        TNewOrderField field;
    } checks[] = {
        {fields.number, "Не заполнено поле № заявки\n\r", TNewOrderField::Number},
        {fields.customer, "Не заполнено поле заказчик\n\r", TNewOrderField::Customer},
        {fields.maxWeight, "Не указан максимальный вес поддона\n\r", TNewOrderField::MaxWeight},
        {fields.materialId, "Не выбран материал", TNewOrderField::Material},
    };
    TNewOrderCheck check;
    for (const auto& c : checks) {
        // Blanks are not trimmed: a weight of " " passes here and is refused by the value checks,
        // where it reads as 0.
        if (!c.text.isEmpty())
            continue;
        check.message += QString::fromUtf8(c.message);
        check.failed.append(c.field);
    }
    return check;
}

TNewOrderCheck TNewOrder::Check(const TNewOrderFields& fields) {
    const TNewOrderCheck check = CheckFilled(fields);
    return check.passed() ? checkValues(fields) : check;
}

// "ООО Ромашка" becomes "оооромашка". New customers are stored with this form and looked up by it,
// so changing the rule would stop names already stored from matching.
QString TNewOrder::NameSravn(const QString& name) {
    QString form = name;
    form.remove(QLatin1Char(' '));
    return TrimBlanksAndControls(QLocale().toLower(form));
}

// The match may be partial: "Ромашка" finds a stored "ООО Ромашка" and takes its key. Only when
// nothing matches (0) is the name added, spelled as typed.
int TNewOrder::FindOrAddCustomer(const QString& name) {
    const QString form = NameSravn(name);
    TDictionaries dictionaries(FDataModule);
    const int found = dictionaries.FindCustomer(form);
    return found != 0 ? found : dictionaries.AddCustomer(name, form);
}

TNewOrderData TNewOrder::Save(const TNewOrderFields& fields) {
    const TNewOrderCheck check = Check(fields);
    if (!check.passed())
        throw Exception(check.message);
    TNewOrderData data;
    data.date = fields.date;
    data.dateText = QLocale().toString(fields.date, QLocale::ShortFormat);
    data.number = fields.number;
    data.customerName = fields.customer;
    data.maxWeight = fields.maxWeight;
    data.materialId = fields.materialId;
    data.comment = fields.comment;
    // Both conversions come before the first write, so a bad material identifier throws before a
    // customer is added.
    const double maxWeight = weightValue(fields.maxWeight);
    const int materialId = materialValue(fields.materialId);

    data.customerId = FindOrAddCustomer(fields.customer);
    // The date is stored as the day itself, whatever the system's date format.
    data.orderId = FDataModule.InsertRow(
        QStringLiteral("insert into Applicates (Number,Date,CustomerID,MatID,Comment,MaxW) "
                       "values (:number, :date, :customer, :material, :comment, :maxw)"),
        {{QStringLiteral("number"), data.number},
         {QStringLiteral("date"), data.date.toString(QStringLiteral("yyyy-MM-dd"))},
         {QStringLiteral("customer"), data.customerId},
         {QStringLiteral("material"), materialId},
         {QStringLiteral("comment"), data.comment},
         {QStringLiteral("maxw"), maxWeight}});
    return data;
}

} // namespace korvane
