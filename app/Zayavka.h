#pragma once

#include "BDConnect.h"
#include "NewOrder.h"
#include "OrderSave.h"
#include "Prompts.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

// The new order dialog: the operator describes the order being imported (number, date, customer,
// maximum pallet weight, material, comment); saving stores the order row. It has no way out but
// saving.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    TForm2(TDataModule1& dataModule, IPrompts& prompts, QWidget* parent = nullptr);

    QLabel* Label1; // "Параметры заявки:"
    QDateEdit* DZayavki;
    QLineEdit* NZayavki;
    QComboBox* Zakazchik;
    QComboBox* MaxWeight;
    QComboBox* Material;
    QLineEdit* Comment;
    QPushButton* Button1; // "Сохранить"

    void FormActivate();
    void LoadComboData();
    QString SelectedMaterialID() const;
    void Button1Click();

    // The unit of work the save writes into while the import shows the dialog; without one, a
    // save is committed at once.
    void SetOrderSave(TOrderSave* save) { FOrderSave = save; }
    // The values the last save stored; empty until the dialog has saved an order.
    const std::optional<TNewOrderData>& NewOrderData() const { return FNewOrderData; }
    // Whether a field is painted as failing its check.
    static bool IsMarked(const QWidget* field);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* fieldWidget(TNewOrderField field) const;
    // Fixes the dialog's size to what its fields need, the material box to its longest entry.
    void fitSize();
    TNewOrderFields fields() const;

    TDataModule1& FDataModule;
    IPrompts& FPrompts;
    std::optional<TNewOrderData> FNewOrderData;
    TOrderSave* FOrderSave = nullptr;
    bool FActivatedByShow = false;
};

} // namespace korvane
