/*
 * Builds a dialog that distributes one order's pallets over trucks of a chosen type and shows the
 * result as a summary and a table. The constructor loads the pallets and truck types, then builds
 * the widgets. Replan turns the current choice into FPlan and redraws from it, both at opening and
 * on each change of the truck box. PrintClick writes that same FPlan to a PDF, so the paper
 * matches the table on screen.
 */
#include "LoadPlanForm.h"

#include "Handlers.h"
#include "LoadPlanJson.h"
#include "LoadPlanPdf.h"
#include "LoadPlanTexts.h"
#include "LoadPlanner.h"
#include "RegularFile.h"
#include "SheetPdf.h"
#include "TruckTypes.h"
#include "WidgetHelpers.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korvane {

namespace {

QString summaryOf(const TLoadPlan& plan) {
    QStringList lines{QStringLiteral("Машин: %1").arg(plan.trucks.size())};
    lines << TruckSummaryLines(plan);
    // The last line appears only when something was left over: 3 trucks and 2 leftover pallets
    // begin with "Машин: 3" and end with "Не помещаются: 2".
    if (!plan.unplaced.empty())
        lines << QStringLiteral("Не помещаются: %1").arg(plan.unplaced.size());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Both references are kept, so the connection and the prompts must outlive the form.
TLoadPlanForm::TLoadPlanForm(TDbConnection& connection, IPrompts& prompts, int order,
                             const QString& dialogFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      FConnection(connection), FPrompts(prompts), FDialogFolder(dialogFolder) {
    setObjectName(QStringLiteral("FormLoadPlan"));
    FPallets = ReadOrderPallets(connection, order);
    FTypes = TTruckTypes(connection).all();
    setWindowTitle(QStringLiteral("План погрузки: заявка № ") + FPallets.number);
    resize(980, 600);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Машина:"), this));
    ComboTruck = Named(new QComboBox(this), "ComboTruck");
    // Items follow the order of FTypes, because Replan uses the box's index directly as an index
    // into that list.
    for (const TTruckType& type : FTypes)
        ComboTruck->addItem(type.name);
    top->addWidget(ComboTruck, 1);
    layout->addLayout(top);
    LabelSummary = Named(new QLabel(this), "LabelSummary");
    LabelSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(LabelSummary);
    Grid = Named(new QTableWidget(0, int(LoadPlanColumns().size()), this), "Grid");
    Grid->setHorizontalHeaderLabels(LoadPlanColumns());
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grid, 1);
    auto* bar = new QHBoxLayout;
    ButtonPrint = Named(new QPushButton(QStringLiteral("Печать"), this), "ButtonPrint");
    ButtonClose = Named(new QPushButton(QStringLiteral("Закрыть"), this), "ButtonClose");
    bar->addStretch(1);
    bar->addWidget(ButtonPrint);
    bar->addWidget(ButtonClose);
    layout->addLayout(bar);
    // Connected only after the box is filled: the first item added makes index 0 current, which
    // would call Replan before the label, table and print button exist.
    ConnectHandler(ComboTruck, &QComboBox::currentIndexChanged, this, prompts,
                   [this] { Replan(); });
    ConnectHandler(ButtonPrint, &QPushButton::clicked, this, prompts, [this] { PrintClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    // The initial selection was made before the handler was connected, so the first plan has to be
    // requested here.
    Replan();
}

void TLoadPlanForm::Replan() {
    const int index = ComboTruck->currentIndex();
    // An empty box has index -1. The old plan is dropped as well, so plan() agrees with the
    // emptied table.
    if (index < 0 || index >= FTypes.size()) {
        FPlan = TLoadPlan();
        LabelSummary->setText(QStringLiteral("Справочник машин пуст"));
        Grid->setRowCount(0);
        ButtonPrint->setEnabled(false);
        return;
    }
    {
        TWaitCursor wait;
        FPlan = TLoadPlanner::Plan(FPallets.pallets, FTypes[index]);
    }
    LabelSummary->setText(summaryOf(FPlan));
    const QList<QStringList> rows = LoadPlanRows(FPlan);
    // Rows beyond the new count are removed with their items; in the remaining cells setItem
    // deletes the old item and takes ownership of the new one.
    Grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            Grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    Grid->resizeColumnsToContents();
    // Depends on the order's pallets, not on their placement: a plan that leaves them all unplaced
    // can still be printed.
    ButtonPrint->setEnabled(!FPallets.pallets.empty());
}

void TLoadPlanForm::PrintClick() {
    // A slash in the order number would be taken as a folder separator, so 12/7 proposes "План
    // погрузки 12-7.pdf". The replacement works on a copy, leaving FPallets.number intact.
    QString fileName = FPrompts.saveFileName(
        QStringLiteral("Документы PDF|*.pdf"),
        QDir(FDialogFolder)
            .filePath(
                QStringLiteral("План погрузки %1.pdf")
                    .arg(QString(FPallets.number).replace(QLatin1Char('/'), QLatin1Char('-')))));
    if (fileName.isEmpty())
        return;
    if (!IsPdfFileName(fileName))
        fileName += QStringLiteral(".pdf");
    RegularWriteTarget(fileName);
    {
        TWaitCursor wait;
        WriteLoadPlanPdf(FPlan, FPallets, fileName);
    }
    // Recorded only after the write returns, so a cancelled dialog or an exception while writing
    // keeps the previous path.
    FSavedFile = fileName;
    FPrompts.openDocument(fileName);
}

} // namespace korvane
