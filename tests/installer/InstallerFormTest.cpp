// The installer window with its real widgets, offscreen.
#include "InstallerFixture.h"
#include "RecordingPrompts.h"
#include "UKorvaneSetup.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

class InstallerFormTest : public ::testing::Test {
protected:
    InstallerFolders folders;
    RecordingPrompts prompts;
    TInstallerForm form{folders.steps, prompts};

    template <typename T> T* child(const char* name) {
        T* widget = form.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

TEST_F(InstallerFormTest, ControlsSitWhereTheyBelongWithTheirTexts) {
    struct Case {
        const char* name;
        QRect geometry;
        QString text;
    };
    const QList<Case> cases = {
        {"FBanner", {16, 14, 650, 125}, ""},
        {"FTargetEdit", {16, 176, 545, 24}, TInstallerForm::DefaultTargetFolder()},
        {"FBrowseButton", {570, 174, 96, 27}, "Browse..."},
        {"FDesktopShortcut", {16, 214, 280, 24}, "Create desktop shortcut"},
        {"FStartMenuShortcut", {320, 214, 300, 24}, "Add to Start menu"},
        {"FRunAfterInstall", {16, 244, 300, 24}, "Run after installation"},
        {"FProgressLabel", {16, 278, 650, 22}, "Ready to install."},
        {"FLog", {16, 304, 650, 250}, ""},
        {"FInstallButton", {466, 570, 95, 30}, "Install"},
        {"FCloseButton", {570, 570, 95, 30}, "Close"},
    };
    for (const Case& c : cases) {
        QWidget* widget = child<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* log = qobject_cast<QPlainTextEdit*>(widget))
            text = log->toPlainText();
        EXPECT_EQ(text, c.text) << c.name;
    }
    EXPECT_EQ(form.windowTitle(), "Sheet Korvane Demo Installer");
    EXPECT_EQ(form.size(), QSize(700, 640));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "fixed size";
    EXPECT_TRUE(TInstallerForm::DefaultTargetFolder().endsWith("/.local/opt/KorvaneDemo"));
    EXPECT_TRUE(TInstallerForm::DefaultTargetFolder().startsWith(QDir::homePath() + "/"));
    for (const char* box : {"FDesktopShortcut", "FStartMenuShortcut", "FRunAfterInstall"})
        EXPECT_TRUE(child<QCheckBox>(box)->isChecked()) << box;
    auto* log = child<QPlainTextEdit>("FLog");
    EXPECT_TRUE(log->isReadOnly());
    EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const QPixmap banner = child<QLabel>("FBanner")->pixmap();
    EXPECT_EQ(banner.size(), QSize(634, 125)) << "the banner picture is built in";
    EXPECT_TRUE(child<QLabel>("FBanner")->hasScaledContents());
    const auto labels = form.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() == "Installation folder:" && label->pos() == QPoint(16, 154);
    }));
}

TEST_F(InstallerFormTest, FocusMovesInTheOrderOfCreation) {
    QStringList order;
    QWidget* widget = child<QWidget>("FTargetEdit");
    for (int i = 0; i < 8; ++i) {
        order.append(widget->objectName());
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus) || widget->objectName().isEmpty());
    }
    EXPECT_EQ(order,
              (QStringList{"FTargetEdit", "FBrowseButton", "FDesktopShortcut", "FStartMenuShortcut",
                           "FRunAfterInstall", "FLog", "FInstallButton", "FCloseButton"}));
    for (const char* name : {"FBrowseButton", "FInstallButton", "FCloseButton"}) {
        EXPECT_FALSE(child<QPushButton>(name)->isDefault()) << name;
        EXPECT_FALSE(child<QPushButton>(name)->autoDefault()) << name;
    }
}

TEST_F(InstallerFormTest, BusyDisablesEverythingButCloseAndTheLog) {
    const QStringList switched = {"FInstallButton",   "FBrowseButton",      "FTargetEdit",
                                  "FDesktopShortcut", "FStartMenuShortcut", "FRunAfterInstall"};
    for (bool busy : {true, false}) {
        form.SetBusy(busy);
        for (const QString& name : switched)
            EXPECT_EQ(child<QWidget>(name.toLatin1())->isEnabled(), !busy) << name.toStdString();
        EXPECT_TRUE(child<QWidget>("FCloseButton")->isEnabled());
        EXPECT_TRUE(child<QWidget>("FLog")->isEnabled());
    }
}

TEST_F(InstallerFormTest, LogLinesCarryTheTimeTwoBlanksAndTheMessage) {
    EXPECT_EQ(TInstallerForm::LogLine(QTime(14, 3, 7), "Extracting program..."),
              "14:03:07  Extracting program...");
    EXPECT_EQ(TInstallerForm::LogLine(QTime(0, 0, 0), "x"), "00:00:00  x");
    EXPECT_EQ(TInstallerForm::LogLine(QTime(23, 59, 59), ""), "23:59:59  ");

    form.resize(700, 640);
    for (int i = 0; i < 40; ++i)
        form.AddLog(QStringLiteral("step %1").arg(i));
    EXPECT_EQ(child<QLabel>("FProgressLabel")->text(), "step 39");
    const QStringList lines = child<QPlainTextEdit>("FLog")->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 40);
    EXPECT_TRUE(
        QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  step 39$").match(lines.last()).hasMatch());
    const QScrollBar* bar = child<QPlainTextEdit>("FLog")->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the last line is in view";
}

TEST_F(InstallerFormTest, BrowseStartsAtAnExistingFolderAndTakesOnlyAConfirmedChoice) {
    auto* edit = child<QLineEdit>("FTargetEdit");
    edit->setText(folders.root() + "/missing");
    form.BrowseClick(); // cancelled
    EXPECT_EQ(edit->text(), folders.root() + "/missing");

    edit->setText(folders.root());
    prompts.folderAnswers = {folders.root() + "/chosen"};
    form.BrowseClick();
    EXPECT_EQ(edit->text(), folders.root() + "/chosen");

    EXPECT_EQ(prompts.folderRequests,
              (QStringList{"Select installation folder|",
                           "Select installation folder|" + folders.root()}));
}

TEST_F(InstallerFormTest, CloseClosesTheWindow) {
    form.show();
    ASSERT_TRUE(form.isVisible());
    child<QPushButton>("FCloseButton")->click();
    EXPECT_FALSE(form.isVisible());
}

} // namespace
