// The installer window with its real widgets, offscreen.
#include "InstallerFixture.h"
#include "RecordingPrompts.h"
#include "UKorvaneSetup.h"

#include <QCheckBox>
#include <QDir>
#include <QHash>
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

// The order of the members matters: the form is built from the steps and the prompts, so both have
// to exist before it and are destroyed after it.
class InstallerFormTest : public ::testing::Test {
protected:
    InstallerFolders folders;
    RecordingPrompts prompts;
    TInstallerForm form{folders.steps, prompts};

    // Looks a widget up by object name and class; a name that belongs to another class counts as
    // missing. The expectation only records the failure and null still comes back, so a caller
    // that must not go on needs its own ASSERT.
    template <typename T> T* child(const char* name) {
        T* widget = form.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

TEST_F(InstallerFormTest, ControlsSitWhereTheyBelongWithTheirTexts) {
    struct Case {
        const char* name;
        QString text;
    };
    const QList<Case> cases = {
        {"FBanner", ""},
        {"FTargetEdit", TInstallerForm::DefaultTargetFolder()},
        {"FBrowseButton", "Browse..."},
        {"FDesktopShortcut", "Create desktop shortcut"},
        {"FStartMenuShortcut", "Add to Start menu"},
        {"FRunAfterInstall", "Run after installation"},
        {"FProgressLabel", "Ready to install."},
        {"FLog", ""},
        {"FInstallButton", "Install"},
        {"FCloseButton", "Close"},
    };
    QHash<QString, QRect> at;
    // The first pass checks each widget alone and stores its rectangle; the comparisons between
    // widgets further down work from the stored ones. Geometry is relative to the parent, so the
    // rectangles are comparable only while these widgets sit directly on the form.
    for (const Case& c : cases) {
        QWidget* widget = child<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        at[c.name] = widget->geometry();
        EXPECT_TRUE(form.rect().contains(widget->geometry())) << c.name << " lies inside";
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* log = qobject_cast<QPlainTextEdit*>(widget))
            text = log->toPlainText();
        // Check boxes and push buttons are both read through QAbstractButton. A widget of a class
        // not handled above would leave the text empty.
        EXPECT_EQ(text, c.text) << c.name;
        // A button, box or label shows its text whole.
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget)) {
            EXPECT_LE(widget->sizeHint().width(), widget->width()) << c.name << " shows its text";
        }
    }
    for (const Case& a : cases) {
        for (const Case& b : cases) {
            // Comparing the names takes each pair once and leaves out a widget with itself, which
            // would always intersect: ten widgets make 45 pairs.
            if (QLatin1String(a.name) < QLatin1String(b.name)) {
                EXPECT_FALSE(at[a.name].intersects(at[b.name])) << a.name << " and " << b.name;
            }
        }
    }
    // Read from top to bottom: the banner, the folder with its button beside it, the options,
    // the progress line, the log, and the two buttons at the bottom right, "Close" last.
    const auto above = [&](const char* upper, const char* lower) {
        // QRect::bottom() is the last row inside the rectangle: a widget at row 10 with height 20
        // ends at 29, and its neighbour may start at 30.
        EXPECT_LE(at[upper].bottom(), at[lower].top()) << upper << " above " << lower;
    };
    const auto leftOf = [&](const char* left, const char* right) {
        EXPECT_LE(at[left].right(), at[right].left()) << left << " left of " << right;
        // Widgets in one row may differ in height, so their centres are compared, with three
        // pixels to spare.
        EXPECT_NEAR(at[left].center().y(), at[right].center().y(), 3)
            << left << " beside " << right;
    };
    above("FBanner", "FTargetEdit");
    leftOf("FTargetEdit", "FBrowseButton");
    above("FTargetEdit", "FDesktopShortcut");
    leftOf("FDesktopShortcut", "FStartMenuShortcut");
    above("FDesktopShortcut", "FRunAfterInstall");
    above("FRunAfterInstall", "FProgressLabel");
    above("FProgressLabel", "FLog");
    above("FLog", "FInstallButton");
    leftOf("FInstallButton", "FCloseButton");
    EXPECT_NEAR(at["FCloseButton"].right(), at["FLog"].right(), 2)
        << "the buttons end with the log";
    EXPECT_NEAR(at["FBrowseButton"].right(), at["FLog"].right(), 2)
        << "so does the folder's button";
    EXPECT_EQ(at["FBanner"].width(), at["FLog"].width());
    EXPECT_EQ(form.windowTitle(), "Sheet Korvane Demo Installer");
    EXPECT_EQ(form.size(), QSize(700, 640));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "fixed size";
    // The table above compares the field with this same function, so it would accept any folder;
    // these two checks pin the folder itself.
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
    // This label is searched for by its text and position among all labels of the form, not by an
    // object name.
    const auto labels = form.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() == "Installation folder:" && label->pos() == QPoint(16, 154);
    }));
}

TEST_F(InstallerFormTest, FocusMovesInTheOrderOfCreation) {
    // The focus chain is a ring that also holds widgets Tab does not stop at and unnamed inner
    // ones; the inner loop skips both. It ends because the named edit it started from qualifies
    // itself. The start is recorded before the first move, so eight rounds list eight widgets.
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
    // In a dialog, Enter presses a default or auto-default button, so with either property set,
    // Enter in the folder field could trigger one of these.
    for (const char* name : {"FBrowseButton", "FInstallButton", "FCloseButton"}) {
        EXPECT_FALSE(child<QPushButton>(name)->isDefault()) << name;
        EXPECT_FALSE(child<QPushButton>(name)->autoDefault()) << name;
    }
}

TEST_F(InstallerFormTest, BusyDisablesEverythingButCloseAndTheLog) {
    const QStringList switched = {"FInstallButton",   "FBrowseButton",      "FTargetEdit",
                                  "FDesktopShortcut", "FStartMenuShortcut", "FRunAfterInstall"};
    // Switching off and then on again also shows that every control comes back; Close and the log
    // have to stay enabled in both states.
    for (bool busy : {true, false}) {
        form.SetBusy(busy);
        for (const QString& name : switched)
            EXPECT_EQ(child<QWidget>(name.toLatin1())->isEnabled(), !busy) << name.toStdString();
        EXPECT_TRUE(child<QWidget>("FCloseButton")->isEnabled());
        EXPECT_TRUE(child<QWidget>("FLog")->isEnabled());
    }
}

TEST_F(InstallerFormTest, LogLinesCarryTheTimeTwoBlanksAndTheMessage) {
    // Fixed times make the exact text testable: hours, minutes and seconds keep their leading
    // zeros, and an empty message still leaves the two blanks.
    EXPECT_EQ(TInstallerForm::LogLine(QTime(14, 3, 7), "Extracting program..."),
              "14:03:07  Extracting program...");
    EXPECT_EQ(TInstallerForm::LogLine(QTime(0, 0, 0), "x"), "00:00:00  x");
    EXPECT_EQ(TInstallerForm::LogLine(QTime(23, 59, 59), ""), "23:59:59  ");

    form.resize(700, 640);
    // There have to be more lines than the log can show. If all of them fitted, the scroll bar's
    // value and maximum would both be 0 and the check at the end would prove nothing.
    for (int i = 0; i < 40; ++i)
        form.AddLog(QStringLiteral("step %1").arg(i));
    EXPECT_EQ(child<QLabel>("FProgressLabel")->text(), "step 39");
    const QStringList lines = child<QPlainTextEdit>("FLog")->toPlainText().split('\n');
    // Stops here on a wrong count, since last() needs a list that is not empty; a trailing line
    // break would already make it 41.
    ASSERT_EQ(lines.size(), 40);
    // AddLog puts in the current time, so only its shape can be checked.
    EXPECT_TRUE(
        QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  step 39$").match(lines.last()).hasMatch());
    const QScrollBar* bar = child<QPlainTextEdit>("FLog")->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the last line is in view";
}

TEST_F(InstallerFormTest, BrowseStartsAtAnExistingFolderAndTakesOnlyAConfirmedChoice) {
    auto* edit = child<QLineEdit>("FTargetEdit");
    // This folder does not exist, so the request recorded below has nothing after the bar, while
    // the second one carries the existing root. With no answer scripted the prompt counts as
    // cancelled and the field keeps its text.
    edit->setText(folders.root() + "/missing");
    form.BrowseClick(); // cancelled
    EXPECT_EQ(edit->text(), folders.root() + "/missing");

    edit->setText(folders.root());
    // The chosen folder is never created here: a confirmed answer goes into the field without
    // having to exist.
    prompts.folderAnswers = {folders.root() + "/chosen"};
    form.BrowseClick();
    EXPECT_EQ(edit->text(), folders.root() + "/chosen");

    EXPECT_EQ(prompts.folderRequests,
              (QStringList{"Select installation folder|",
                           "Select installation folder|" + folders.root()}));
}

TEST_F(InstallerFormTest, CloseClosesTheWindow) {
    // The window has to be visible first, or the last check would hold without any click. click()
    // runs the connected slots before it returns, so no events need processing.
    form.show();
    ASSERT_TRUE(form.isVisible());
    child<QPushButton>("FCloseButton")->click();
    EXPECT_FALSE(form.isVisible());
}

} // namespace
