#include "PalletPane.h"

#include "BDConnect.h"
#include "LayoutDrawing.h"
#include "SettingsFile.h"
#include "WidgetHelpers.h"

#include <QPainter>
#include <QToolButton>

namespace korvane {

TPalletPane::TPalletPane(TDataModule1& dataModule, const QString& settingsPath, QWidget* parent)
    : QWidget(parent), FDataModule(dataModule), FSettingsPath(settingsPath),
      FToggle(Named(new QToolButton(parent), "PalletPaneButton")) {
    setObjectName(QStringLiteral("PalletPane"));
    setMinimumHeight(160);
    // As wide as the pallet side, never widening it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    FToggle->setText(QStringLiteral("Чертёж поддона"));
    FToggle->setCheckable(true);
    const bool shown = TSettingsFile(FSettingsPath).palletDrawing();
    FToggle->setChecked(shown);
    setHidden(!shown);
    connect(FToggle, &QToolButton::toggled, this, &TPalletPane::setShown);
    for (TQuery* query : {&dataModule.QApplicates, &dataModule.QPallets, &dataModule.QSolutions})
        connect(query, &TQuery::stateChanged, this, &TPalletPane::refresh);
}

void TPalletPane::setShown(bool shown) {
    setVisible(shown);
    TSettingsFile(FSettingsPath).writePalletDrawing(shown);
}

void TPalletPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void TPalletPane::refresh() {
    if (!isVisible())
        return;
    const TDataModule1& dm = FDataModule;
    FHasPallet = dm.QApplicates.isOpen() && !dm.QApplicates.eof() && dm.QPallets.isOpen() &&
                 !dm.QPallets.eof();
    FLoad = ShownPalletLoad(dm.QApplicates, dm.QPallets, dm.QSolutions);
    update();
}

void TPalletPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!FHasPallet) {
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Поддон не выбран"));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    PaintPallet(painter, QRectF(rect()).adjusted(6, 4, -6, -4), FLoad);
}

} // namespace korvane
