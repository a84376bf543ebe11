#include "PalletPane.h"

#include "BDConnect.h"
#include "LayoutDrawing.h"
#include "SettingsFile.h"
#include "WidgetHelpers.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

namespace korvane {

namespace {

// A check box's mark, empty when off and ticked when on, for a button that stays down: the
// status line's flat buttons look much the same either way.
QIcon checkMarkIcon(const QWidget* button) {
    const QStyle* style = button->style();
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, button));
    QIcon icon;
    for (const bool on : {false, true}) {
        // The pixmap is sized in device pixels but painted in logical ones: a 13 x 13 mark at a
        // ratio of 2 gets 26 x 26 pixels and stays sharp.
        QPixmap mark(size * button->devicePixelRatio());
        mark.setDevicePixelRatio(button->devicePixelRatio());
        mark.fill(Qt::transparent);
        QPainter painter(&mark);
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = QRect(QPoint(0, 0), size);
        option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, button);
        // Painting has to be finished before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(mark, QIcon::Normal, on ? QIcon::On : QIcon::Off);
    }
    return icon;
}

} // namespace

// The button is a child of the pane's parent, not of the pane, so it does not vanish when the pane
// is hidden.
TPalletPane::TPalletPane(TDataModule1& dataModule, const QString& settingsPath, QWidget* parent)
    : QWidget(parent), FDataModule(dataModule), FSettingsPath(settingsPath),
      FToggle(Named(new QToolButton(parent), "PalletPaneButton")) {
    setObjectName(QStringLiteral("PalletPane"));
    // As wide as the pallet side, never widening it; as high as its hint where the pallet side has
    // room, lower where the contents above it would otherwise lose their rows.
    setMinimumHeight(MinimumHeight);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    FToggle->setText(QStringLiteral("Чертёж поддона"));
    FToggle->setCheckable(true);
    FToggle->setIcon(checkMarkIcon(FToggle));
    FToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const bool shown = TSettingsFile(FSettingsPath).palletDrawing();
    // Set before toggled is connected, so restoring the saved choice does not write it back to the
    // settings.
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
    // A listed pallet always carries something, unless another program has replaced it since.
    FGone = FHasPallet && dm.QSolutions.isOpen() && dm.QSolutions.isEmpty();
    FLoad = ShownPalletLoad(dm.QApplicates, dm.QPallets, dm.QSolutions);
    update();
}

void TPalletPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!FHasPallet || FGone) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(6, 4, -6, -4), Qt::AlignCenter | Qt::TextWordWrap,
                         FGone ? QString::fromUtf8(GoneMessage) +
                                     QStringLiteral(" (F5 — прочитать заново)")
                               : QStringLiteral("Поддон не выбран"));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    PaintPallet(painter, QRectF(rect()).adjusted(6, 4, -6, -4), FLoad);
}

} // namespace korvane
