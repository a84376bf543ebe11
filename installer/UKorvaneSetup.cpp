/*
 * Lays out the installer window at fixed coordinates and turns a click on Install into one run of
 * TInstallSequence. The constructor creates the controls and connects the three buttons to their
 * slots. InstallClick reads the folder and the options, keeps the window busy through a TBusyScope
 * and gives the sequence AddLog as its way to report. Whatever the sequence reports thus reaches
 * both the progress line and the log while the run is still going on. System queries and dialogs
 * go through the two interfaces given to the constructor, so the form can run with substitutes for
 * both.
 */
#include "UKorvaneSetup.h"

#include "InstallSequence.h"
#include "TextRules.h"
#include "WidgetHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

namespace korvane {

namespace {

const QString WindowTitle = QStringLiteral("Sheet Korvane Demo Installer");

// Returns the same pointer with its concrete type, so a control can be created, named, positioned
// and stored in its field in one expression.
template <typename Control>
Control* place(Control* control, const char* name, int left, int top, int width, int height) {
    Named(control, name)->setGeometry(left, top, width, height);
    return control;
}

// An option starts checked, so an untouched form asks for both shortcuts and for starting the
// program.
QCheckBox* option(QWidget* owner, const QString& text, const char* name, int left, int top,
                  int width) {
    auto* box = place(new QCheckBox(text, owner), name, left, top, width, 24);
    box->setChecked(true);
    return box;
}

// Re-enables the window when the sequence ends, whichever way it ends.
class TBusyScope {
public:
    explicit TBusyScope(TInstallerForm& form) : FForm(form) { FForm.SetBusy(true); }
    ~TBusyScope() { FForm.SetBusy(false); }
    // A copy would re-enable the window on its own destruction, while the sequence might still be
    // running.
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    TInstallerForm& FForm;
};

} // namespace

// The form keeps references to the steps and prompts without owning them, so both must outlive it.
// The controls are children of the form, and Qt deletes them with it.
TInstallerForm::TInstallerForm(ISystemSteps& steps, IPrompts& prompts, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint),
      FSteps(steps), FPrompts(prompts) {
    setObjectName(QStringLiteral("InstallerForm"));
    setWindowTitle(WindowTitle);
    // The font is set before the controls exist because adjustSize on the folder label measures
    // its text once, with the font in force at that moment. The second family serves where the
    // first is not installed.
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(9);
    setFont(font);
    // The controls have absolute positions and no layout, so the window must not be resized; a new
    // control needs a free place within 700 by 640.
    setFixedSize(700, 640);

    FBanner = place(new QLabel(this), "FBanner", 16, 14, 650, 125);
    FBanner->setPixmap(QPixmap(QStringLiteral(":/TOPBANNER")));
    // The picture is stretched to the label's 650 by 125 whatever its own proportions are.
    FBanner->setScaledContents(true);
    auto* folderLabel = new QLabel(QStringLiteral("Installation folder:"), this);
    folderLabel->move(16, 154);
    folderLabel->adjustSize();
    FTargetEdit =
        place(new QLineEdit(DefaultTargetFolder(), this), "FTargetEdit", 16, 176, 545, 24);
    FBrowseButton = place(new QPushButton(QStringLiteral("Browse..."), this), "FBrowseButton", 570,
                          174, 96, 27);
    FDesktopShortcut =
        option(this, QStringLiteral("Create desktop shortcut"), "FDesktopShortcut", 16, 214, 280);
    FStartMenuShortcut =
        option(this, QStringLiteral("Add to Start menu"), "FStartMenuShortcut", 320, 214, 300);
    FRunAfterInstall =
        option(this, QStringLiteral("Run after installation"), "FRunAfterInstall", 16, 244, 300);
    FProgressLabel = place(new QLabel(QStringLiteral("Ready to install."), this), "FProgressLabel",
                           16, 278, 650, 22);
    FLog = place(new QPlainTextEdit(this), "FLog", 16, 304, 650, 250);
    FLog->setReadOnly(true);
    FLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    FInstallButton =
        place(new QPushButton(QStringLiteral("Install"), this), "FInstallButton", 466, 570, 95, 30);
    FCloseButton =
        place(new QPushButton(QStringLiteral("Close"), this), "FCloseButton", 570, 570, 95, 30);
    for (QPushButton* button : {FBrowseButton, FInstallButton, FCloseButton})
        button->setAutoDefault(false);

    connect(FBrowseButton, &QPushButton::clicked, this, &TInstallerForm::BrowseClick);
    connect(FInstallButton, &QPushButton::clicked, this, &TInstallerForm::InstallClick);
    connect(FCloseButton, &QPushButton::clicked, this, &TInstallerForm::CloseClick);

    // Centres the window in the area that panels leave free. With a free area of 1920 by 1040 at
    // the origin, the centres are (959, 519) and (349, 319), so the window moves to (610, 200).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// For the home folder "/home/user" this gives "/home/user/.local/opt/KorvaneDemo", without a
// trailing separator. Nothing is created here; the text only fills the edit.
QString TInstallerForm::DefaultTargetFolder() {
    return WithTrailingSeparator(QDir::homePath() + QStringLiteral("/.local/opt")) +
           QStringLiteral("KorvaneDemo");
}

QString TInstallerForm::LogLine(const QTime& time, const QString& message) {
    return time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + message;
}

void TInstallerForm::AddLog(const QString& message) {
    FProgressLabel->setText(message);
    FLog->appendPlainText(LogLine(QTime::currentTime(), message));
    // Scrolls down even when the user has scrolled up to read earlier lines.
    FLog->verticalScrollBar()->setValue(FLog->verticalScrollBar()->maximum());
    // The sequence runs inside the Install click, so without this call the window would not
    // repaint until the end. It also delivers waiting clicks and keys, which is why SetBusy has to
    // disable Install first.
    QCoreApplication::processEvents();
}

void TInstallerForm::SetBusy(bool busy) {
    // The list's type is spelled out because the controls have different pointer types, from which
    // no common element type can be deduced.
    for (QWidget* control :
         std::initializer_list<QWidget*>{FInstallButton, FBrowseButton, FTargetEdit,
                                         FDesktopShortcut, FStartMenuShortcut, FRunAfterInstall})
        control->setEnabled(!busy);
}

QString TInstallerForm::GetInstallerDir() {
    return FSteps.GetInstallerDir();
}

void TInstallerForm::BrowseClick() {
    const QString current = FTargetEdit->text();
    // Only an existing folder is offered as the starting point; a path still to be created is
    // replaced by an empty one.
    const QString initial = QFileInfo(current).isDir() ? current : QString();
    const QString chosen =
        FPrompts.folderName(QStringLiteral("Select installation folder"), initial);
    // An empty answer means that the dialog was cancelled, and the typed folder stays.
    if (!chosen.isEmpty())
        FTargetEdit->setText(chosen);
}

void TInstallerForm::CloseClick() {
    close();
}

void TInstallerForm::InstallClick() {
    // Text of nothing but blanks counts as no folder. The trimmed text goes to the sequence, while
    // the edit keeps what was typed.
    const QString targetFolder = TrimBlanksAndControls(FTargetEdit->text());
    if (targetFolder.isEmpty()) {
        FPrompts.message(QStringLiteral("Please select installation folder."),
                         IPrompts::Icon::Warning);
        return;
    }
    // Declared after the empty-folder check, so that early return never disables the window, and
    // before the sequence, so the window is enabled again only after the sequence is destroyed,
    // also when Run throws.
    TBusyScope busy(*this);
    TInstallSequence sequence(FSteps, FPrompts,
                              [this](const QString& message) { AddLog(message); });
    sequence.Run(targetFolder, {FDesktopShortcut->isChecked(), FStartMenuShortcut->isChecked(),
                                FRunAfterInstall->isChecked()});
}

} // namespace korvane
