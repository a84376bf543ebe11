#pragma once

#include "BDConnect.h"
#include "Prompts.h"

#include <QDialog>

class QPushButton;

namespace korvane {

class TDataGrid;

// The colour dictionary: the colours in the order they were added, and "+" for a new one.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    TForm5(TDataModule1& dataModule, IPrompts& prompts, QWidget* parent = nullptr);

    TDataGrid* DBGrid1;
    QWidget* Panel1;
    QPushButton* Button3; // "+"
    QPushButton* Button2; // "OK"

    void Button3Click();
    void Button2Click();

private:
    TDataModule1& FDataModule;
    IPrompts& FPrompts;
};

} // namespace korvane
