/*
 * Runs the dialog that enters a new order: it fills the choice lists from the database, checks the
 * fields, marks the failed ones in yellow and saves the order. Showing the dialog and later
 * activations both lead to FormActivate, which loads the lists and fits the window to them. The
 * save button cleans the typed texts, has them checked, and goes on to saving only when the check
 * passes. The save goes through an object supplied by the opener, if there is one, or through a
 * local one that is committed here.
 */
#include "Zayavka.h"

#include "Errors.h"

#include "Handlers.h"
#include "TextRules.h"
#include "WidgetHelpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace korvane {

TForm2::TForm2(TDataModule1& dataModule, IPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FDataModule(dataModule), FPrompts(prompts) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Новая заявка"));
    setModal(true);

    Label1 = Named(new QLabel(QStringLiteral("Параметры заявки:"), this), "Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    DZayavki = Named(new QDateEdit(QDate::currentDate(), this), "DZayavki");
    DZayavki->setCalendarPopup(true);
    DZayavki->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    NZayavki = Named(new QLineEdit(this), "NZayavki");
    Zakazchik = Named(new QComboBox(this), "Zakazchik");
    // Editable, so a customer outside the list can be typed; NoInsert keeps Enter from adding that
    // text to the list.
    Zakazchik->setEditable(true);
    Zakazchik->setInsertPolicy(QComboBox::NoInsert);
    MaxWeight = Named(new QComboBox(this), "MaxWeight");
    MaxWeight->setEditable(true);
    MaxWeight->setInsertPolicy(QComboBox::NoInsert);
    Material = Named(new QComboBox(this), "Material");
    Material->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Comment = Named(new QLineEdit(this), "Comment");
    Button1 = Named(new QPushButton(QStringLiteral("Сохранить"), this), "Button1");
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
    fitSize();

    ConnectHandler(Button1, &QPushButton::clicked, this, prompts, [this] { Button1Click(); });
}

bool TForm2::event(QEvent* event) {
    // Showing the dialog activates it; later activations come back from a message box. The
    // first activation after showing is the showing itself, handled when the dialog appears
    // (a window system may not activate it at all).
    if (event->type() == QEvent::Show) {
        // Showing loads the lists at once and sets the flag, so the activation that follows only
        // clears it. The next activation, such as a return from a message box, finds it false and
        // loads them again.
        FActivatedByShow = true;
        RunHandler(FPrompts, [this] { FormActivate(); });
    } else if (event->type() == QEvent::WindowActivate) {
        if (!FActivatedByShow)
            RunHandler(FPrompts, [this] { FormActivate(); });
        FActivatedByShow = false;
    }
    return QDialog::event(event);
}

// A fixed dialog border: the dialog keeps the size its fields need, within the screen.
void TForm2::fitSize() {
    layout()->activate(); // the size hints of the refilled lists
    // The width is at least 520, so a hint of 480 by 300 gives 520 by 300. The screen limit is
    // applied last and wins on a small screen.
    QSize size = sizeHint().expandedTo(QSize(520, 0));
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize());
    setFixedSize(size);
}

void TForm2::FormActivate() {
    DZayavki->setDate(QDate::currentDate());
    LoadComboData();
}

namespace {

// The colour is also the record of a failed check: IsMarked reads it back from the palette, so
// painting and testing must use the same constant.
const QColor FailedColour(Qt::yellow);
const QColor PassedColour(Qt::white);

void paint(QWidget* field, const QColor& colour) {
    QPalette palette = field->palette();
    // Both roles are set because line edits draw their background with Base, while a list that is
    // not editable, such as Material, may draw with Button.
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Button, colour);
    field->setPalette(palette);
}

// A list opens wide enough to show its longest entry whole.
void fitList(QComboBox* box) {
    QAbstractItemView* view = box->view();
    // Entry width, both frame edges and room for a scroll bar: 200 + 2 * 1 + 16 gives 218.
    view->setMinimumWidth(view->sizeHintForColumn(0) + 2 * view->frameWidth() +
                          view->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

// Refills a list, keeping the text typed in its field.
void refill(QComboBox* box, const QStringList& items) {
    // Saved first, because clear() empties the field and adding items to an empty list selects the
    // first one. Without the restore, that first entry would stand there as if typed.
    const QString typed = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(typed);
    fitList(box);
}

} // namespace

bool TForm2::IsMarked(const QWidget* field) {
    return field->palette().color(QPalette::Base) == FailedColour;
}

void TForm2::LoadComboData() {
    const TNewOrderLists lists = TNewOrder(FDataModule).LoadComboData();
    refill(Zakazchik, lists.customers);
    Material->clear();
    // Each entry carries its id as item data, which SelectedMaterialID reads back. Unlike the
    // refilled lists, this one takes its selection from the loaded data and not from the earlier
    // choice.
    for (const TMaterialEntry& entry : lists.materials)
        Material->addItem(entry.text, entry.id);
    Material->setCurrentIndex(lists.preselectedMaterial());
    fitList(Material);
    refill(MaxWeight, lists.maxWeights);
    fitSize();
}

QString TForm2::SelectedMaterialID() const {
    // With nothing selected the item data would convert to 0, so an empty text is returned instead
    // of "0".
    if (Material->currentIndex() < 0)
        return QString();
    return QString::number(Material->currentData().toInt());
}

// A text pasted into a field may carry tabs, line breaks or other control characters.
TNewOrderFields TForm2::fields() const {
    return {DZayavki->date(),
            CleanInputText(NZayavki->text()),
            CleanInputText(Zakazchik->currentText()),
            CleanInputText(MaxWeight->currentText()),
            SelectedMaterialID(),
            CleanInputText(Comment->text())};
}

// Material leaves the switch by break, so there is a return on every path. With no default label,
// a compiler can warn about a field added to the enum but not handled here.
QWidget* TForm2::fieldWidget(TNewOrderField field) const {
    switch (field) {
    case TNewOrderField::Number:
        return NZayavki;
    case TNewOrderField::Customer:
        return Zakazchik;
    case TNewOrderField::MaxWeight:
        return MaxWeight;
    case TNewOrderField::Comment:
        return Comment;
    case TNewOrderField::Material:
        break;
    }
    return Material;
}

void TForm2::Button1Click() {
    const TNewOrderFields values = fields();
    const TNewOrderCheck check = TNewOrder::Check(values);
    for (TNewOrderField field : check.failed)
        paint(fieldWidget(field), FailedColour);
    // Shown whenever there is a text; whether to go on is decided by passed() alone.
    if (!check.message.isEmpty())
        FPrompts.message(check.message);
    if (!check.passed())
        return;
    // Marks from earlier attempts are removed together, and only once the whole check has passed.
    for (QWidget* field :
         std::initializer_list<QWidget*>{NZayavki, Zakazchik, MaxWeight, Material, Comment})
        paint(field, PassedColour);
    // A refused save leaves the dialog open for a correction.
    if (FOrderSave) {
        try {
            // The supplied save is not committed here; that is left to its owner.
            FNewOrderData = FOrderSave->Save(values);
        } catch (const EDatabaseError&) {
            // The database failed, not the values typed: the import that opened the dialog says
            // so once it is closed.
            if (FOrderSave->failure().isEmpty())
                throw;
            // A recorded failure closes the dialog as rejected. With none recorded, the exception
            // goes on to the click handler and the dialog stays open.
            reject();
            return;
        }
    } else {
        // This save belongs to the dialog alone, so it is committed here. If Save throws, neither
        // Commit nor accept() is reached.
        TOrderSave save(FDataModule);
        FNewOrderData = save.Save(values);
        save.Commit();
    }
    accept();
}

} // namespace korvane
