#pragma once

#include "LoadPlan.h"
#include "OrderPallets.h"
#include "Prompts.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace korvane {

class TDbConnection;

// "План погрузки" of the order shown: its pallets read once, in one snapshot; a truck type to
// choose, the plan's trucks with their weights and axle loads, each pallet where it goes and in
// what order; "Печать" writes the printed plan to a PDF the operator names and opens it.
class TLoadPlanForm : public QDialog {
    Q_OBJECT
public:
    TLoadPlanForm(TDbConnection& connection, IPrompts& prompts, int order,
                  const QString& dialogFolder, QWidget* parent = nullptr);

    QComboBox* ComboTruck;
    QLabel* LabelSummary;
    QTableWidget* Grid;
    QPushButton* ButtonPrint; // "Печать"
    QPushButton* ButtonClose; // "Закрыть"

    const TLoadPlan& plan() const { return FPlan; }
    void Replan();
    void PrintClick();
    // The folder of the PDF last saved here, for the caller's settings.
    const QString& savedFile() const { return FSavedFile; }

private:
    TDbConnection& FConnection;
    IPrompts& FPrompts;
    TOrderPallets FPallets;
    QList<TTruckType> FTypes;
    TLoadPlan FPlan;
    QString FDialogFolder, FSavedFile;
};

} // namespace korvane
