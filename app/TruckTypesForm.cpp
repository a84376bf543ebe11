/*
 * Shows the stored truck types in a read-only table and edits one type at a time in a dialog of
 * fields. The table and its list of types are filled together from the dictionary, row for row, so
 * a row number serves as an index into the list. After a dialog closes, whether it stored or was
 * cancelled, the form reads the dictionary again instead of patching the table. The dialog copies
 * the type into its widgets and keeps only the id, which later decides between adding and
 * updating.
 */
#include "TruckTypesForm.h"

#include "Handlers.h"
#include "LoadPlanTexts.h"
#include "WidgetHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The range must be set before the value, because a spin box clamps a value to its current range.
// Under Qt's default of 0 to 99, a length of 13600 would turn into 99. For the same reason a value
// outside the given limits shows as the nearest limit.
QSpinBox* spin(QWidget* parent, const char* name, int low, int high, int value) {
    auto* box = Named(new QSpinBox(parent), name);
    box->setRange(low, high);
    box->setValue(value);
    box->setGroupSeparatorShown(false);
    return box;
}

} // namespace

TTruckTypesForm::TTruckTypesForm(TDbConnection& connection, IPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FConnection(connection), FPrompts(prompts) {
    setObjectName(QStringLiteral("FormTrucks"));
    setWindowTitle(QStringLiteral("Справочник машин"));
    resize(1100, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Grid = Named(new QTableWidget(0, int(TruckTypeColumns().size()), this), "Grid");
    Grid->setHorizontalHeaderLabels(TruckTypeColumns());
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    QFont bold = Grid->horizontalHeader()->font();
    bold.setBold(true);
    Grid->horizontalHeader()->setFont(bold);
    layout->addWidget(Grid, 1);

    auto* panel = Named(new QWidget(this), "Panel1");
    auto* bar = new QHBoxLayout(panel);
    ButtonAdd = Named(new QPushButton(QStringLiteral("+"), panel), "ButtonAdd");
    QFont large = ButtonAdd->font();
    large.setPixelSize(22);
    large.setBold(true);
    ButtonAdd->setFont(large);
    ButtonAdd->setFixedSize(48, 36);
    ButtonEdit = Named(new QPushButton(QStringLiteral("Изменить"), panel), "ButtonEdit");
    ButtonEdit->setMinimumHeight(36);
    ButtonOk = Named(new QPushButton(QStringLiteral("OK"), panel), "ButtonOk");
    ButtonOk->setMinimumHeight(36);
    bar->addWidget(ButtonAdd);
    bar->addWidget(ButtonEdit);
    bar->addStretch(1);
    bar->addWidget(ButtonOk);
    layout->addWidget(panel);

    ConnectHandler(ButtonAdd, &QPushButton::clicked, this, prompts, [this] { AddClick(); });
    ConnectHandler(ButtonEdit, &QPushButton::clicked, this, prompts, [this] { EditClick(); });
    ConnectHandler(Grid, &QTableWidget::cellDoubleClicked, this, prompts, [this] { EditClick(); });
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    // Comes last, since it fills the grid and switches ButtonEdit, which must both exist by then.
    Refresh();
}

void TTruckTypesForm::Refresh() {
    // Row n of the grid shows FTypes[n], and EditClick relies on this, so the list and the rows
    // have to be replaced together.
    FTypes = TTruckTypes(FConnection).all();
    Grid->setRowCount(int(FTypes.size()));
    for (int row = 0; row < FTypes.size(); ++row) {
        // The cells must come in the order of TruckTypeColumns, which fixed the headers and the
        // number of columns in the constructor.
        const QStringList cells = TruckTypeRow(FTypes[row]);
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(cells[column]); // the axle figures run long
            // The table takes ownership of the item and deletes the one it replaces, so repeated
            // refreshes leave no old items behind.
            Grid->setItem(row, column, item);
        }
    }
    Grid->resizeColumnsToContents();
    // This covers only the button. A double click reaches EditClick without it, so EditClick
    // checks the row itself.
    ButtonEdit->setEnabled(!FTypes.isEmpty());
}

void TTruckTypesForm::AddClick() {
    TTruckType fresh;
    // Starting figures in the units of the dialog's labels: a body 13.6 m long, 2.45 m wide and
    // 2.7 m high, with a payload of 20 t. They have to lie within the dialog's ranges to appear
    // unchanged.
    fresh.length = 13'600, fresh.width = 2'450, fresh.height = 2'700, fresh.payload = 20'000;
    TTruckTypeDialog dialog(FConnection, FPrompts, fresh, this);
    dialog.exec();
    Refresh();
}

void TTruckTypesForm::EditClick() {
    const int row = Grid->currentRow();
    // The current row is -1 when no row has been chosen.
    if (row < 0 || row >= FTypes.size())
        return;
    // The dialog copies what it needs from FTypes[row] while being built, so it does not depend on
    // the list element afterwards.
    TTruckTypeDialog dialog(FConnection, FPrompts, FTypes[row], this);
    dialog.exec();
    Refresh();
    // The refresh rebuilt the cells, so the row is selected again, by position and not by id. A
    // row past the end of a shortened list selects nothing.
    Grid->selectRow(row);
}

TTruckTypeDialog::TTruckTypeDialog(TDbConnection& connection, IPrompts& prompts,
                                   const TTruckType& type, QWidget* parent)
    : QDialog(parent, Qt::Tool), FConnection(connection), FPrompts(prompts), FId(type.id) {
    setObjectName(QStringLiteral("FormTruck"));
    setWindowTitle(type.id ? QStringLiteral("Машина") : QStringLiteral("Новая машина"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EditName = Named(new QLineEdit(type.name, this), "EditName");
    EditName->setMaxLength(255);
    EditLength = spin(this, "EditLength", 1, 30'000, type.length);
    EditWidth = spin(this, "EditWidth", 1, 30'000, type.width);
    EditHeight = spin(this, "EditHeight", 1, 30'000, type.height);
    // Weights are edited in whole kilograms: 1250.5 shows as 1251, and OK stores the number shown.
    EditPayload = spin(this, "EditPayload", 1, 100'000, int(qRound64(type.payload)));
    CheckStacking =
        Named(new QCheckBox(QStringLiteral("поддоны можно ставить друг на друга"), this),
              "CheckStacking");
    CheckStacking->setChecked(type.stacking);
    ComboAxles = Named(new QComboBox(this), "ComboAxles");
    ComboAxles->addItems(
        {QStringLiteral("нет"), QStringLiteral("полуприцеп"), QStringLiteral("грузовик")});
    // The entries must stand in the order of TAxleKind, because the index is cast from the enum
    // here and back to it in typed(). The entry for no axles has to stay at index 0, which
    // showAxleFields tests for.
    ComboAxles->setCurrentIndex(int(type.axles));
    // Both support distances are measured from the front wall and may be negative, so a support
    // can lie on either side of it.
    EditFront = spin(this, "EditFront", -30'000, 30'000, type.front);
    EditRear = spin(this, "EditRear", -30'000, 30'000, type.rear);
    EditFrontEmpty = spin(this, "EditFrontEmpty", 0, 100'000, int(qRound64(type.frontEmpty)));
    EditRearEmpty = spin(this, "EditRearEmpty", 0, 100'000, int(qRound64(type.rearEmpty)));
    EditFrontLimit = spin(this, "EditFrontLimit", 0, 100'000, int(qRound64(type.frontLimit)));
    EditRearLimit = spin(this, "EditRearLimit", 0, 100'000, int(qRound64(type.rearLimit)));
    form->addRow(QStringLiteral("Название"), EditName);
    form->addRow(QStringLiteral("Длина кузова, мм"), EditLength);
    form->addRow(QStringLiteral("Ширина кузова, мм"), EditWidth);
    form->addRow(QStringLiteral("Высота кузова, мм"), EditHeight);
    form->addRow(QStringLiteral("Грузоподъёмность, кг"), EditPayload);
    form->addRow(QString(), CheckStacking);
    form->addRow(QStringLiteral("Оси"), ComboAxles);
    form->addRow(QStringLiteral("Передняя опора от передней стенки, мм"), EditFront);
    form->addRow(QStringLiteral("Задняя опора от передней стенки, мм"), EditRear);
    form->addRow(QStringLiteral("Передняя опора без груза, кг"), EditFrontEmpty);
    form->addRow(QStringLiteral("Задняя опора без груза, кг"), EditRearEmpty);
    form->addRow(QStringLiteral("Передняя опора, предел, кг"), EditFrontLimit);
    form->addRow(QStringLiteral("Задняя опора, предел, кг"), EditRearLimit);
    layout->addLayout(form);
    auto* bar = new QHBoxLayout;
    ButtonOk = Named(new QPushButton(QStringLiteral("ОК"), this), "ButtonOk");
    ButtonCancel = Named(new QPushButton(QStringLiteral("Отмена"), this), "ButtonCancel");
    bar->addStretch(1);
    bar->addWidget(ButtonOk);
    bar->addWidget(ButtonCancel);
    layout->addLayout(bar);
    ConnectHandler(ButtonOk, &QPushButton::clicked, this, prompts, [this] { OkClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ComboAxles, &QComboBox::currentIndexChanged, this, [this] { showAxleFields(); });
    // The index was set before the signal was connected, so the first state of the axle fields has
    // to be set by a direct call.
    showAxleFields();
}

// The fields are disabled but not cleared, so switching the axles to none and back brings the
// typed figures up again.
void TTruckTypeDialog::showAxleFields() {
    const bool axles = ComboAxles->currentIndex() != 0;
    for (QSpinBox* box :
         {EditFront, EditRear, EditFrontEmpty, EditRearEmpty, EditFrontLimit, EditRearLimit})
        box->setEnabled(axles);
}

TTruckType TTruckTypeDialog::typed() const {
    TTruckType type;
    type.id = FId;
    type.name = EditName->text();
    type.length = EditLength->value();
    type.width = EditWidth->value();
    type.height = EditHeight->value();
    type.payload = EditPayload->value();
    type.stacking = CheckStacking->isChecked();
    type.axles = TAxleKind(ComboAxles->currentIndex());
    // Without axles the six figures keep the defaults of TTruckType, whatever numbers the disabled
    // fields still hold.
    if (type.axles != TAxleKind::None) {
        type.front = EditFront->value();
        type.rear = EditRear->value();
        type.frontEmpty = EditFrontEmpty->value();
        type.rearEmpty = EditRearEmpty->value();
        type.frontLimit = EditFrontLimit->value();
        type.rearLimit = EditRearLimit->value();
    }
    return type;
}

void TTruckTypeDialog::OkClick() {
    const TTruckType type = typed();
    TTruckTypes dictionary(FConnection);
    // An id of 0 means a type not stored yet, the same test that chose the window title. An
    // exception from either call skips accept(), so the dialog stays open with what was typed.
    if (FId)
        dictionary.update(type);
    else
        dictionary.add(type);
    accept();
}

} // namespace korvane
