// The calculation run from the main window: progress panel, status texts, cancel, errors.
#include "AppFixture.h"
#include "CalculationFrame.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <atomic>
#include <iostream>
#include <thread>

using namespace korvane;
using namespace korvane::test;

namespace {

// Judges a run by the status line, the panel, the prompts and the tables. Tests call recordStatus
// once the window is open, so that start-up texts stay out of the list, and compare tablesOfTheRun
// before and after to show that a stopped run left nothing behind.
class CalculationRunTest : public AppTest {
protected:
    // Every text the status line shows, in order.
    void recordStatus(TForm1& f1) {
        // The status bar is also the context object, so the connection ends with it.
        QObject::connect(f1.StatusBar1, &QStatusBar::messageChanged, f1.StatusBar1,
                         [this](const QString& text) { statusTexts.append(text); });
    }
    // The texts without the pass notifications and repeats.
    QStringList stages() const {
        QStringList result;
        for (const QString& text : statusTexts) {
            // Cuts "Расщепление исходных поддонов: проход 2" down to the stage name. Only
            // neighbouring repeats are merged below, so a stage that came back later would show up
            // twice.
            const QString stage = text.section(QStringLiteral(": проход "), 0, 0);
            if (result.isEmpty() || result.last() != stage)
                result.append(stage);
        }
        return result;
    }
    // Positions are compared row by row, pallets and solutions by their number. The fixed order by
    // ID makes two snapshots comparable.
    QStringList tablesOfTheRun() {
        return rows("select ID, Width, Height, Quantity, coalesce(Comment, '') from "
                    "ApplicatePositions order by ID") +
               rows("select count(*) from Palletes") + rows("select count(*) from Solutions");
    }

    QStringList statusTexts;
};

TEST_P(CalculationRunTest, RunShowsEveryStageInOrderAndTheOrderWithItsPallets) {
    TForm1& f1 = openMainWindow();
    ASSERT_TRUE(f1.Button3->isEnabled());
    recordStatus(f1);
    QStringList panelTitles;
    QObject::connect(f1.StatusBar1, &QStatusBar::messageChanged, f1.StatusBar1,
                     [&](const QString&) {
                         // Texts that arrive while the panel is hidden are left out, so the first
                         // and last titles are those the user could see.
                         if (f1.Panel17->isVisible())
                             panelTitles.append(f1.Label13->text() + " " +
                                                QString::number(f1.ProgressBar1->value()) + "/" +
                                                QString::number(f1.ProgressBar1->maximum()));
                     });
    // The click returns when the run is over, so the checks can follow directly.
    QTest::mouseClick(f1.Button3, Qt::LeftButton);

    // Seven texts for six steps: the first stands at 0 of 6 and the last at 6 of 6, as the panel
    // titles below confirm.
    EXPECT_EQ(stages(), (QStringList{"Подготовка расчета", "Расщепление больших позиций",
                                     "Начальное распределение поддонов",
                                     "Расщепление исходных поддонов", "Переброска целых поддонов",
                                     "Уточнение размеров поддонов", "Расчет завершен"}));
    EXPECT_EQ(panelTitles.first(), "Подготовка расчета 0/6");
    EXPECT_EQ(panelTitles.last(), "Расчет завершен 6/6");
    EXPECT_EQ(f1.StatusText(), "Расчет завершен");
    EXPECT_EQ(f1.Label14->text(), "Прошло времени: 0 мин.");
    EXPECT_TRUE(f1.Panel17->isHidden());
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.texts().join('\n').toStdString();
    // The list holds the calculated order alone, with its pallets: no second run offered.
    EXPECT_EQ(f1.cxGrid1->model()->rowCount(), 1);
    EXPECT_EQ(f1.Label7->text(), "ФС-0457");
    EXPECT_GT(f1.cxGrid3->model()->rowCount(), 0);
    EXPECT_GT(f1.cxGrid4->model()->rowCount(), 0);
    EXPECT_FALSE(f1.Button3->isEnabled());
    EXPECT_TRUE(f1.Button1->isEnabled());
    EXPECT_TRUE(f1.Button2->isEnabled());
    EXPECT_TRUE(f1.Button5->isEnabled());
    // Override cursors form a stack in Qt, so null means that none set for the run was left
    // behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(CalculationRunTest, CancelDuringPreparationRollsBackAndSaysSo) {
    TForm1& f1 = openMainWindow();
    // Taken before the click, as the state that the cancelled run has to return to.
    const QStringList before = tablesOfTheRun();
    recordStatus(f1);
    // Handled in the first notification's message processing.
    QTimer::singleShot(0, f1.Button4, [&] { QTest::mouseClick(f1.Button4, Qt::LeftButton); });
    QTest::mouseClick(f1.Button3, Qt::LeftButton);

    // The raw texts are compared here, not the stages. Cancelling does not stop the run on the
    // spot: one more stage is announced after the request before the run reports its end.
    EXPECT_EQ(statusTexts, (QStringList{"Подготовка расчета", "Прерывание расчета...",
                                        "Расщепление больших позиций", "Расчет прерван"}));
    EXPECT_EQ(f1.StatusText(), "Расчет прерван");
    EXPECT_FALSE(f1.Button4->isEnabled());
    EXPECT_TRUE(f1.Panel17->isHidden());
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(tablesOfTheRun(), before);
    // Still no pallets: the calculation is offered again, no layouts or labels.
    EXPECT_TRUE(f1.Button3->isEnabled());
    EXPECT_FALSE(f1.Button1->isEnabled());
    EXPECT_FALSE(f1.Button5->isEnabled());
}

// While another program writes, the panel says the run waits for it, and "Прервать" ends the
// wait at once (within half a second; the bound here leaves room for a loaded machine), with
// nothing changed.
TEST_P(CalculationRunTest, CancelWhileAnotherProgramWritesEndsTheWaitAtOnce) {
    TForm1& f1 = openMainWindow();
    const QStringList before = tablesOfTheRun();
    // Shared by the two threads: locked tells that the other transaction has begun, release lets
    // it end.
    std::atomic<bool> locked{false}, release{false};
    std::thread otherProgram([&] {
        TDbConnection other;
        other.open(params());
        TWriterTransaction work(other);
        locked = true;
        // Waits in steps of 10 ms for at most about 30 seconds, so the thread ends by itself even
        // if release is never set.
        for (int waited = 0; waited < 30000 && !release; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    // Without this wait the run could start before the other writer and meet no lock.
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QString waiting;
    QElapsedTimer sinceCancel;
    // A second gives the run time to reach the wait. The timer fires inside the click below,
    // because the run handles messages while it waits.
    QTimer::singleShot(1000, f1.Button4, [&] {
        waiting = f1.Panel17->isVisible() ? f1.Label13->text() : QString();
        sinceCancel.start();
        QTest::mouseClick(f1.Button4, Qt::LeftButton);
    });
    QTest::mouseClick(f1.Button3, Qt::LeftButton);
    // The timer is started in the callback, so -1 means that the cancel click never happened, and
    // the check for at least 0 catches that.
    const qint64 cancelMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    // Set after the click has returned, so the run must have ended while the other program still
    // held its transaction. The join comes before the checks, so no failure can leave the thread
    // running.
    release = true;
    otherProgram.join();

    EXPECT_EQ(waiting, QString::fromUtf8(TCalculationFrame::WaitingStage));
    std::cout << "[ measured ] cancel to end of the wait: " << cancelMs << " ms" << std::endl;
    EXPECT_GE(cancelMs, 0);
    EXPECT_LT(cancelMs, 3000);
    EXPECT_EQ(f1.StatusText(), "Расчет прерван");
    EXPECT_TRUE(f1.Panel17->isHidden());
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(tablesOfTheRun(), before);
}

TEST_P(CalculationRunTest, CommandsThatWriteAreOffWhileTheRunLastsAndBackAfterIt) {
    TForm1& f1 = openMainWindow();
    QList<bool> duringRun;
    // A zero timer runs as soon as the calculation handles messages, so the states are read in the
    // middle of the run. The same callback then cancels it to keep the test short.
    QTimer::singleShot(0, f1.Button4, [&] {
        duringRun = {f1.N5->isEnabled(), f1.N6->isEnabled(), f1.N7->isEnabled(),
                     f1.NewZayavka->isEnabled(), f1.Button5->isEnabled()};
        // Triggering a disabled command does nothing: the archive stays out of the run.
        f1.N7->trigger();
        QTest::mouseClick(f1.Button4, Qt::LeftButton);
    });
    QTest::mouseClick(f1.Button3, Qt::LeftButton);

    // The values are collected and checked here, after the run. Had the callback not fired, the
    // list would be empty and the comparison would fail.
    EXPECT_EQ(duringRun, (QList<bool>{false, false, false, false, false}));
    EXPECT_TRUE(prompts.messages.isEmpty()) << "the archive was not offered for clearing";
    EXPECT_EQ(f1.StatusText(), "Расчет прерван");
    for (QAction* command : {f1.N5, f1.N6, f1.N7})
        EXPECT_TRUE(command->isEnabled()) << command->objectName().toStdString();
    EXPECT_TRUE(f1.NewZayavka->isEnabled());
}

TEST_P(CalculationRunTest, DatabaseErrorShowsTheBoxRollsBackAndStillReloadsTheOrder) {
    TForm1& f1 = openMainWindow();
    // Every pallet insert fails, as a full disk or a broken constraint would make it.
    if (GetParam() == Engine::Sqlite) {
        // SQLite takes the error in the trigger body, while PostgreSQL needs a function for it.
        // Both raise the same text, so one check of the message serves both engines.
        execAsOwner("create trigger no_pallets before insert on Palletes begin "
                    "select raise(abort, 'поддоны не записываются'); end");
    } else {
        execAsOwner("create function no_pallets() returns trigger language plpgsql as $$ begin "
                    "raise exception 'поддоны не записываются'; end $$");
        execAsOwner(
            "create trigger no_pallets before insert on Palletes for each row execute function "
            "no_pallets()");
    }
    // The trigger stops inserts into Palletes only; position changes made earlier in the run must
    // be undone by the rollback, which this snapshot shows.
    const QStringList before = tablesOfTheRun();
    recordStatus(f1);
    QTest::mouseClick(f1.Button3, Qt::LeftButton);

    EXPECT_EQ(f1.StatusText(), "Ошибка расчета");
    ASSERT_EQ(prompts.messages.size(), 1);
    // The start and the database's text are checked apart, as a driver may put words of its own
    // between them.
    EXPECT_TRUE(prompts.messages[0].text.startsWith("Ошибка расчета: "));
    EXPECT_TRUE(prompts.messages[0].text.contains("поддоны не записываются"));
    EXPECT_EQ(prompts.messages[0].icon, IPrompts::Icon::Error);
    EXPECT_EQ(tablesOfTheRun(), before);
    EXPECT_TRUE(f1.Panel17->isHidden());
    EXPECT_EQ(f1.cxGrid1->model()->rowCount(), 1);
    // The order still has no pallets, so the calculation can be started again.
    EXPECT_TRUE(f1.Button3->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(CalculationRunTest, WithoutOrdersTheButtonDoesNothing) {
    TForm1& f1 = openMainWindow();
    // A date without demo orders; the button's handler then reloads the list for it.
    f1.DateTimeZayavki->setDate(QDate(2001, 1, 1));
    f1.BitBtn1Click();
    recordStatus(f1);
    // Called directly, because a click on a disabled button would not reach the handler and its
    // own check would go untested.
    f1.Button3Click();
    EXPECT_TRUE(statusTexts.isEmpty());
    EXPECT_EQ(scalar("select count(*) from Palletes").toInt(), 0);
}

// Parameterised tests run only once they are instantiated; the panel test below is a plain one and
// needs no engine.
KORVANE_INSTANTIATE_ENGINES(CalculationRunTest);

TEST(CalculationProgressPanel, IsCentredEvenInAWindowSmallerThanItself) {
    RecordingPrompts prompts;
    QTemporaryDir folder;
    TDataModule1 dm;
    TForm4 f4(prompts, folder.path() + '/');
    TForm1 f1(dm, prompts, f4, TProgramLayout::inProgramFolder(folder.path()));
    f1.resize(1000, 600);
    EXPECT_TRUE(f1.Panel17->isHidden());
    f1.CalcProgress("Расщепление исходных поддонов: проход 2", 3, 6);
    // The panel is 440 by 127, so in a window of 1000 by 600 it stands at (280, 236), the half
    // pixel being dropped.
    EXPECT_EQ(f1.Panel17->pos(), QPoint((1000 - 440) / 2, (600 - 127) / 2));
    // Shown within the window (which itself is never shown here).
    EXPECT_TRUE(f1.Panel17->isVisibleTo(&f1));
    EXPECT_EQ(f1.Label13->text(), "Расщепление исходных поддонов: проход 2");
    EXPECT_EQ(f1.ProgressBar1->maximum(), 6);
    EXPECT_EQ(f1.ProgressBar1->value(), 3);
    EXPECT_EQ(f1.StatusText(), "Расщепление исходных поддонов: проход 2");
    // Lifts the minimum size, which would otherwise keep the window from shrinking below the
    // panel.
    f1.setMinimumSize(0, 0);
    f1.resize(301, 101);
    f1.CalcProgress("Уточнение размеров поддонов", 5, 6);
    // Uses the size the window really took, in case the resize was not met in full. At a width of
    // 301 the position is (301 - 440) / 2 = -69.
    EXPECT_EQ(f1.Panel17->pos(), QPoint((f1.width() - 440) / 2, (f1.height() - 127) / 2));
    // A negative position shows that the panel stays centred and sticks out on both sides, and is
    // not moved to the left edge.
    EXPECT_LT(f1.Panel17->x(), 0);
}

} // namespace
