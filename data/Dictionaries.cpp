/*
 * Reads the material, colour and customer tables into value lists, and looks up or inserts a
 * customer. The reads all run on a query borrowed from the data module and close it before
 * returning, so the caller gets plain values and no open cursor. A search for a customer and a
 * later insert have to use the same normal form, since the stored NameSravn is what the next
 * search matches.
 */
#include "Dictionaries.h"

#include "BDConnect.h"
#include "TextRules.h"

namespace korvane {

QList<TMaterial> TDictionaries::Materials() {
    TQuery& q = FDataModule.Scratch(
        QStringLiteral("SELECT ID, Name, Width FROM Materials ORDER BY Name, Width"));
    q.open();
    QList<TMaterial> materials;
    for (q.first(); !q.eof(); q.next()) {
        // TMaterial's id is a plain int with no way to say that the key is missing, so such a row
        // is left out.
        if (q.isNull(QStringLiteral("ID")))
            continue;
        materials.append({q.asInteger(QStringLiteral("ID")), q.asString(QStringLiteral("Name")),
                          q.isNull(QStringLiteral("Width"))
                              ? QString()
                              : NumberText(q.asFloat(QStringLiteral("Width")))});
    }
    q.close();
    return materials;
}

QList<TColourCode> TDictionaries::ColourCodes() {
    TQuery& q = FDataModule.Scratch(QStringLiteral("Select ID, Code from Colors order by ID"));
    q.open();
    QList<TColourCode> colours;
    for (q.first(); !q.eof(); q.next())
        colours.append({q.asString(QStringLiteral("ID")), q.asString(QStringLiteral("Code"))});
    q.close();
    return colours;
}

QStringList TDictionaries::CustomerNames(const QString& placeholder) {
    TQuery& q = FDataModule.Scratch(QStringLiteral("SELECT Name FROM Customers ORDER BY Name"));
    q.open();
    QStringList names;
    for (q.first(); !q.eof(); q.next())
        names.append(q.isNull(QStringLiteral("Name")) ? placeholder
                                                      : q.asString(QStringLiteral("Name")));
    q.close();
    return names;
}

int TDictionaries::FindCustomer(const QString& nameSravn) {
    // With "abcd" under key 3 and "abc" under key 7, a search for "abc" matches both; the CASE
    // ranks them 1 and 0, so 7 is returned although 3 is older.
    TQuery& q = FDataModule.Scratch(
        QStringLiteral("SELECT ID FROM Customers WHERE NameSravn LIKE :pattern ESCAPE '\\' "
                       "ORDER BY CASE WHEN NameSravn = :form THEN 0 ELSE 1 END, ID LIMIT 1"));
    q.setParam(QStringLiteral("pattern"), SqlDialect::containsPattern(nameSravn, true));
    q.setParam(QStringLiteral("form"), nameSravn);
    q.open();
    // Using 0 for "not found" relies on no customer having the key 0.
    const int id = q.isEmpty() ? 0 : q.asInteger(QStringLiteral("ID"));
    q.close();
    return id;
}

int TDictionaries::AddCustomer(const QString& name, const QString& nameSravn) {
    return FDataModule.InsertRow(
        QStringLiteral("insert into Customers (Name,NameSravn) values (:name, :form)"),
        {{QStringLiteral("name"), name}, {QStringLiteral("form"), nameSravn}});
}

} // namespace korvane
