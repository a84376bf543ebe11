#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace korvane {

class TDataModule1;

// The header values of the order being created (NewOrderData), as saved by the new-order dialog.
struct TNewOrderData {
    QDate date;
    QString dateText; // the date in the system's short date format
    QString number;
    QString customerName;
    QString maxWeight;
    int customerId = 0;
    QString materialId;
    QString comment;
    int orderId = 0; // the Applicates row the save inserted
};

// What the dialog's fields hold when "Сохранить" is pressed.
struct TNewOrderFields {
    QDate date;
    QString number;
    QString customer;
    QString maxWeight;
    QString materialId; // SelectedMaterialID: the chosen entry's identifier, empty when none
    QString comment;
};

// The fields the save checks; a failing one is painted yellow.
enum class TNewOrderField { Number, Customer, MaxWeight, Material, Comment };

struct TNewOrderCheck {
    QString message; // the collected message, empty when all checks pass
    QList<TNewOrderField> failed;
    bool passed() const { return failed.isEmpty(); }
};

struct TMaterialEntry {
    QString text; // the name (or "Материал"), then " (" width " мм)" when the width is known
    int id = 0;
};

// The three lists of the dialog.
struct TNewOrderLists {
    QStringList customers;
    QList<TMaterialEntry> materials;
    QStringList maxWeights;
    // The entry chosen in advance: the only one, or none (-1).
    int preselectedMaterial() const { return materials.size() == 1 ? 0 : -1; }
};

// The work of the new-order dialog below the window, shared by the dialog and the command line:
// the lists, the checks of "Сохранить", the customer lookup and the order row.
class TNewOrder {
public:
    explicit TNewOrder(TDataModule1& dataModule) : FDataModule(dataModule) {}

    TNewOrderLists LoadComboData();

    // The checks of "Сохранить": the empty fields, in their order (a field of blanks counts as
    // filled); once all are filled, texts the database, the grids and a workbook cell hold and a
    // weight limit the calculation can work with (TValueLimits). The dialog, the command line
    // and the save all check through this.
    static TNewOrderCheck Check(const TNewOrderFields& fields);
    // The first part of Check alone: the empty fields.
    static TNewOrderCheck CheckFilled(const TNewOrderFields& fields);

    // The customer's normal form: spaces removed, lower case, blanks and control characters
    // trimmed at both ends.
    static QString NameSravn(const QString& name);

    // Saves the order after a passed check, inside the caller's writer unit of work (a
    // TOrderSave): the customer is found or added and the order row inserted. Throws when the
    // check fails or the database refuses.
    TNewOrderData Save(const TNewOrderFields& fields);

    // The identifier of the customer whose normal form contains the name's (an exact match
    // first, then the oldest); a customer not found is added.
    int FindOrAddCustomer(const QString& name);

private:
    TDataModule1& FDataModule;
};

} // namespace korvane
