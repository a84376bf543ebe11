#pragma once

#include "Prompts.h"
#include "SystemSteps.h"

#include <QString>
#include <QTime>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvane {

// The installer's one window: the folder, three options, Install and Close, the progress line and
// the time-stamped log. The steps run below it in TInstallSequence.
class TInstallerForm : public QWidget {
    Q_OBJECT
public:
    TInstallerForm(ISystemSteps& steps, IPrompts& prompts, QWidget* owner = nullptr);

    // Shows the message on the progress line, appends its log line, keeps the last line in view
    // and lets the window repaint.
    void AddLog(const QString& message);
    // Disables the folder, the options, Browse and Install while the sequence runs.
    void SetBusy(bool busy);
    QString GetInstallerDir();

    // "hh:nn:ss", two blanks, the message.
    static QString LogLine(const QTime& time, const QString& message);
    // The default installation folder: "KorvaneDemo" in the user's own program folder.
    static QString DefaultTargetFolder();

public slots:
    void BrowseClick();
    void CloseClick();
    void InstallClick();

private:
    QLabel* FBanner;
    QLineEdit* FTargetEdit;
    QPushButton* FBrowseButton;
    QCheckBox* FDesktopShortcut;
    QCheckBox* FStartMenuShortcut;
    QCheckBox* FRunAfterInstall;
    QPushButton* FInstallButton;
    QPushButton* FCloseButton;
    QPlainTextEdit* FLog;
    QLabel* FProgressLabel;

    ISystemSteps& FSteps;
    IPrompts& FPrompts;
};

} // namespace korvane
