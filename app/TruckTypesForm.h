#pragma once

#include "Prompts.h"
#include "TruckTypes.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace korvane {

class TDbConnection;

// The truck dictionary, like the colour dictionary: the types in the order they were added, "+"
// for a new one, "Изменить" for the one chosen (a double click too), "OK" to close.
class TTruckTypesForm : public QDialog {
    Q_OBJECT
public:
    TTruckTypesForm(TDbConnection& connection, IPrompts& prompts, QWidget* parent = nullptr);

    QTableWidget* Grid;
    QPushButton* ButtonAdd;  // "+"
    QPushButton* ButtonEdit; // "Изменить"
    QPushButton* ButtonOk;   // "OK"

    void AddClick();
    void EditClick();
    // Reads the dictionary again into the grid.
    void Refresh();
    const QList<TTruckType>& types() const { return FTypes; }

private:
    TDbConnection& FConnection;
    IPrompts& FPrompts;
    QList<TTruckType> FTypes;
};

// One truck type to add or change. "ОК" stores it (one transaction under the writer lock) and
// closes; a refused type keeps the dialog open with its message; "Отмена" stores nothing.
class TTruckTypeDialog : public QDialog {
    Q_OBJECT
public:
    TTruckTypeDialog(TDbConnection& connection, IPrompts& prompts, const TTruckType& type,
                     QWidget* parent = nullptr);

    QLineEdit* EditName;
    QSpinBox *EditLength, *EditWidth, *EditHeight, *EditPayload;
    QCheckBox* CheckStacking;
    QComboBox* ComboAxles; // "нет", "полуприцеп", "грузовик"
    QSpinBox *EditFront, *EditRear, *EditFrontEmpty, *EditRearEmpty, *EditFrontLimit,
        *EditRearLimit;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

    // The type as the fields give it.
    TTruckType typed() const;
    void OkClick();

private:
    void showAxleFields();

    TDbConnection& FConnection;
    IPrompts& FPrompts;
    int FId;
};

} // namespace korvane
