#pragma once

#include "PalletDrawing.h"

#include <QWidget>

class QToolButton;

namespace korvane {

class TDataModule1;

// The drawing of the current pallet below its contents: the stack from the side and from above,
// with its fill figures against the order's limits. The operator shows and hides it with a button
// of the status line; the choice is kept in the settings file. It follows the current order,
// pallet and contents rows of the window's lists, and reads them only while it is shown.
class TPalletPane : public QWidget {
    Q_OBJECT
public:
    TPalletPane(TDataModule1& dataModule, const QString& settingsPath, QWidget* parent);

    // "Чертёж поддона": checked while the pane is shown.
    QToolButton* toggleButton() const { return FToggle; }
    // The pallet as last drawn.
    const TPalletLoad& load() const { return FLoad; }
    bool hasPallet() const { return FHasPallet; }

    // What the pane (and the status line) says of a listed pallet that another program has
    // replaced since it was listed.
    static constexpr const char* GoneMessage =
        "Поддона больше нет в базе данных: данные изменены другой программой";
    // Whether the pallet shown is gone: listed, but nothing lies on it any more.
    bool palletGone() const { return FGone; }

    QSize sizeHint() const override { return {420, 210}; }
    // The least height at which the drawing is still read.
    static constexpr int MinimumHeight = 100;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setShown(bool shown);
    void refresh();

    TDataModule1& FDataModule;
    QString FSettingsPath;
    QToolButton* FToggle;
    TPalletLoad FLoad;
    bool FHasPallet = false;
    bool FGone = false;
};

} // namespace korvane
