#pragma once

#include "BDConnect.h"
#include "Prompts.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace korvane {

// Adds one colour to the dictionary.
class TForm6 : public QDialog {
    Q_OBJECT
public:
    TForm6(TDataModule1& dataModule, IPrompts& prompts, QWidget* parent = nullptr);

    QPushButton* Button1; // "ОК"
    QPushButton* Button2; // "Отмена"
    QLineEdit* Edit1;     // colour code
    QLineEdit* Edit2;     // colour name

    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clearFields();

    TDataModule1& FDataModule;
};

} // namespace korvane
