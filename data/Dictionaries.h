#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane {

class TDataModule1;

struct TMaterial {
    int id = 0;
    QString name;
    QString width; // the thickness as number text; empty when unknown
};

struct TColourCode {
    QString id; // the key as text
    QString code;
};

// The reads of the dictionaries (materials, colours, customers) and the one write of a customer,
// on the data module's scratch query.
class TDictionaries {
public:
    explicit TDictionaries(TDataModule1& dataModule) : FDataModule(dataModule) {}

    // Every material with a key, by name and thickness.
    QList<TMaterial> Materials();
    // Every colour's key and code, in the order of entry.
    QList<TColourCode> ColourCodes();
    // Every customer's name by name; a missing name is given as the placeholder.
    QStringList CustomerNames(const QString& placeholder);

    // The key of the customer whose normal form contains the given one (an exact match first,
    // then the oldest); 0 when there is none. The pattern characters of LIKE count as themselves.
    int FindCustomer(const QString& nameSravn);
    // Adds a customer and returns its key.
    int AddCustomer(const QString& name, const QString& nameSravn);

private:
    TDataModule1& FDataModule;
};

} // namespace korvane
