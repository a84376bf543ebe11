#include "Zayavka.h"

#include "Handlers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

TForm2::TForm2(TDataModule1& dataModule, IPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FDataModule(dataModule), FPrompts(prompts) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Новая заявка"));
    setModal(true);

    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    Label1 = named(new QLabel(QStringLiteral("Параметры заявки:"), this), "Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    DZayavki = named(new QDateEdit(QDate::currentDate(), this), "DZayavki");
    DZayavki->setCalendarPopup(true);
    DZayavki->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    NZayavki = named(new QLineEdit(this), "NZayavki");
    Zakazchik = named(new QComboBox(this), "Zakazchik");
    Zakazchik->setEditable(true);
    Zakazchik->setInsertPolicy(QComboBox::NoInsert);
    MaxWeight = named(new QComboBox(this), "MaxWeight");
    MaxWeight->setEditable(true);
    MaxWeight->setInsertPolicy(QComboBox::NoInsert);
    Material = named(new QComboBox(this), "Material");
    Comment = named(new QLineEdit(this), "Comment");
    Button1 = named(new QPushButton(QStringLiteral("Сохранить"), this), "Button1");
    Button1->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Дата"), DZayavki);
    form->addRow(QStringLiteral("№ заявки"), NZayavki);
    form->addRow(QStringLiteral("Заказчик"), Zakazchik);
    form->addRow(QStringLiteral("Максимально допустимый вес поддона, кг"), MaxWeight);
    form->addRow(QStringLiteral("Материал"), Material);
    form->addRow(QStringLiteral("Комментарий"), Comment);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    layout->addLayout(buttons);
    setTabOrder(DZayavki, NZayavki);
    setTabOrder(NZayavki, Zakazchik);
    setTabOrder(Zakazchik, MaxWeight);
    setTabOrder(MaxWeight, Material);
    setTabOrder(Material, Comment);
    setTabOrder(Comment, Button1);
    setMinimumWidth(520);

    ConnectHandler(Button1, &QPushButton::clicked, this, prompts, [this] { Button1Click(); });
}

bool TForm2::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        RunHandler(FPrompts, [this] { FormActivate(); });
    return QDialog::event(event);
}

// The dialog is left only by saving: Escape does not close it.
void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void TForm2::FormActivate() {
    DZayavki->setDate(QDate::currentDate());
    LoadComboData();
}

void TForm2::LoadComboData() {}

QString TForm2::SelectedMaterialID() const {
    return {};
}

void TForm2::Button1Click() {}

} // namespace korvane
