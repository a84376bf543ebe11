/*
 * Collects a colour's code and name and passes both, cleaned by CleanInputText, to the data
 * module's AddColor. Either button empties the fields before closing the dialog, so the same
 * object can be shown again for another colour.
 */
#include "ColorADD.h"

#include "Handlers.h"
#include "TextRules.h"
#include "WidgetHelpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

TForm6::TForm6(TDataModule1& dataModule, IPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Tool), FDataModule(dataModule) {
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Новый цвет"));

    Button1 = Named(new QPushButton(QStringLiteral("ОК"), this), "Button1");
    Button2 = Named(new QPushButton(QStringLiteral("Отмена"), this), "Button2");
    Edit1 = Named(new QLineEdit(this), "Edit1");
    Edit1->setPlaceholderText(QStringLiteral("RAL 000 00 00"));
    Edit2 = Named(new QLineEdit(this), "Edit2");

    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Код цвета"), Edit1);
    fields->addRow(QStringLiteral("Название цвета"), Edit2);
    layout->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);

    // Tab goes from the buttons to the fields: with the focus on Button1 after showing, two
    // presses reach the code field.
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Edit1);
    setTabOrder(Edit1, Edit2);
    Button1->setDefault(true);
    // A tool window with a fixed border.
    setFixedSize(sizeHint());

    ConnectHandler(Button1, &QPushButton::clicked, this, prompts, [this] { Button1Click(); });
    ConnectHandler(Button2, &QPushButton::clicked, this, prompts, [this] { Button2Click(); });
}

void TForm6::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Set on every showing, because a dialog shown again would otherwise keep the focus where it
    // was last.
    Button1->setFocus();
}

void TForm6::clearFields() {
    Edit1->clear();
    Edit2->clear();
}

void TForm6::Button1Click() {
    // An insert that fails leaves the dialog open with its texts.
    FDataModule.AddColor(CleanInputText(Edit1->text()), CleanInputText(Edit2->text()));
    // Reached only when AddColor returns normally; an exception skips both the clearing and
    // accept, and RunHandler shows its text.
    clearFields();
    accept();
}

void TForm6::Button2Click() {
    clearFields();
    reject();
}

} // namespace korvane
