/*
 * Builds a fixed-size panel that floats over its parent window while long work runs. The
 * calculation reports through ShowStage, which sets bar, title and minutes in one call; a report
 * calls start, then setMaximum with step or setPosition, and finally end. Of these calls end alone
 * hides the panel.
 */
#include "ProgressPanel.h"

#include "WidgetHelpers.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

TProgressPanel::TProgressPanel(QWidget* window) : QFrame(window) {
    setObjectName(QStringLiteral("Panel17"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    setFixedSize(440, 127);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(12, 8, 12, 8);
    Label13 = Named(new QLabel(QStringLiteral("Выгрузка раскладок"), this), "Label13");
    Label13->setFont(TahomaFont(15, true));
    box->addWidget(Label13);
    ProgressBar1 = Named(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    box->addWidget(ProgressBar1);
    Label14 = Named(new QLabel(QStringLiteral("Прошло времени: 0 мин."), this), "Label14");
    box->addWidget(Label14);
    Button4 = Named(new QPushButton(QStringLiteral("Прервать"), this), "Button4");
    box->addWidget(Button4, 0, Qt::AlignRight);
    hide();
}

void TProgressPanel::Centre() {
    const QWidget* window = parentWidget();
    // In a window of 800 by 600 the panel goes to x = (800 - 440) / 2 = 180 and y = (600 - 127) /
    // 2 = 236.
    move((window->width() - width()) / 2, (window->height() - height()) / 2);
}

void TProgressPanel::ShowInFront() {
    Centre();
    show();
    raise();
}

void TProgressPanel::ShowStage(const QString& AStage, int APosition, int AMax, qint64 AMinutes) {
    ShowInFront();
    ProgressBar1->show();
    ProgressBar1->setRange(0, AMax);
    ProgressBar1->setValue(APosition);
    Label13->setText(AStage);
    Label14->setText(QStringLiteral("Прошло времени: %1 мин.").arg(AMinutes));
    // Painted here and now, because work that keeps the event loop waiting would hold back an
    // ordinary update.
    repaint();
}

void TProgressPanel::ShowCanceling(const QString& AText) {
    Label13->setText(AText);
}

void TProgressPanel::start() {
    ShowInFront();
    repaint();
}

void TProgressPanel::setMaximum(int maximum) {
    ProgressBar1->setRange(0, maximum);
}

void TProgressPanel::step() {
    // A bar that was reset holds -1, one below its minimum; qMax lifts that to 0, so the first
    // step gives 1 and not 0.
    ProgressBar1->setValue(qMax(0, ProgressBar1->value()) + 1);
    ProgressBar1->repaint();
}

void TProgressPanel::setPosition(int position) {
    ProgressBar1->setValue(position);
}

void TProgressPanel::end() {
    hide();
}

} // namespace korvane
