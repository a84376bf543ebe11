#include "LoadPlanForm.h"

#include "Handlers.h"
#include "LoadPlanJson.h"
#include "LoadPlanPdf.h"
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

const QStringList Captions{
    QStringLiteral("Машина"),    QStringLiteral("Погрузка"),   QStringLiteral("Поддон"),
    QStringLiteral("Цвет"),      QStringLiteral("X, мм"),      QStringLiteral("Y, мм"),
    QStringLiteral("Длина, мм"), QStringLiteral("Ширина, мм"), QStringLiteral("Высота, мм"),
    QStringLiteral("Вес, кг"),   QStringLiteral("Ярус"),       QStringLiteral("Примечание")};

QString summaryOf(const TLoadPlan& plan) {
    QStringList lines{QStringLiteral("Машин: %1").arg(plan.trucks.size())};
    for (const TTruckLoad& truck : plan.trucks) {
        QStringList parts{QStringLiteral("Машина %1: %2 кг из %3 кг, поддонов %4")
                              .arg(truck.number)
                              .arg(WholeKg(truck.weight), WholeKg(plan.truck.payload))
                              .arg(truck.pallets.size())};
        for (const TAxleLoad& axle : truck.axles)
            parts << QStringLiteral("%1 %2 из %3 кг")
                         .arg(axle.name, WholeKg(axle.load), WholeKg(axle.limit));
        lines << parts.join(QStringLiteral("; "));
    }
    if (!plan.unplaced.empty())
        lines << QStringLiteral("Не помещаются: %1").arg(plan.unplaced.size());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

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
    for (const TTruckType& type : FTypes)
        ComboTruck->addItem(type.name);
    top->addWidget(ComboTruck, 1);
    layout->addLayout(top);
    LabelSummary = Named(new QLabel(this), "LabelSummary");
    LabelSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(LabelSummary);
    Grid = Named(new QTableWidget(0, int(Captions.size()), this), "Grid");
    Grid->setHorizontalHeaderLabels(Captions);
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
    ConnectHandler(ComboTruck, &QComboBox::currentIndexChanged, this, prompts,
                   [this] { Replan(); });
    ConnectHandler(ButtonPrint, &QPushButton::clicked, this, prompts, [this] { PrintClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    Replan();
}

void TLoadPlanForm::Replan() {
    const int index = ComboTruck->currentIndex();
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
    QList<QStringList> rows;
    for (const TTruckLoad& truck : FPlan.trucks) {
        for (const TPlacedPallet& p : truck.pallets)
            rows << QStringList{QString::number(truck.number),
                                QString::number(p.loadOrder),
                                QString::number(p.pallet.number),
                                p.pallet.colourCode,
                                QString::number(p.x),
                                QString::number(p.y),
                                QString::number(p.length),
                                QString::number(p.width),
                                QString::number(p.pallet.height),
                                WholeKg(p.pallet.weight),
                                QString::number(p.level),
                                QString()};
    }
    for (const TUnplacedPallet& u : FPlan.unplaced)
        rows << QStringList{QString(),
                            QString(),
                            QString::number(u.pallet.number),
                            u.pallet.colourCode,
                            QString(),
                            QString(),
                            QString::number(u.pallet.length),
                            QString::number(u.pallet.width),
                            QString::number(u.pallet.height),
                            WholeKg(u.pallet.weight),
                            QString(),
                            QStringLiteral("не помещается: ") + u.reason};
    Grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            Grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    Grid->resizeColumnsToContents();
    ButtonPrint->setEnabled(!FPallets.pallets.empty());
}

void TLoadPlanForm::PrintClick() {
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
    FSavedFile = fileName;
    FPrompts.openDocument(fileName);
}

} // namespace korvane
