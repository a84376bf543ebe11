#pragma once

#include "SaveExcel.h"

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvane {

// The main window's progress panel `Panel17`, hidden until the calculation or a layout report
// runs; it then floats centred over the window. From top to bottom: the title `Label13`, the bar
// `ProgressBar1`, the elapsed minutes `Label14` and the cancel button `Button4` "Прервать" (the
// window handles its click).
class TProgressPanel : public QFrame, public IReportProgress {
    Q_OBJECT
public:
    explicit TProgressPanel(QWidget* window);

    QLabel* Label13;
    QProgressBar* ProgressBar1;
    QLabel* Label14;
    QPushButton* Button4;

    // One notification of the calculation: the panel centred and in front, the stage on the bar
    // and in the title, the minutes since the run started; painted at once.
    void ShowStage(const QString& AStage, int APosition, int AMax, qint64 AMinutes);
    // A cancel was asked for: the title says so (the window turns the button off).
    void ShowCanceling(const QString& AText);

    // The layout report's progress.
    void start() override;
    void setMaximum(int maximum) override;
    void step() override;
    void setPosition(int position) override;
    void end() override;

private:
    // Centred in the window's client area, even where that is smaller than the panel.
    void Centre();
    void ShowInFront();
};

} // namespace korvane
