// The colour dictionary opened from the main window's menu, and the new colour dialog.
#include "AppFixture.h"
#include "ColorADD.h"
#include "SColor.h"

#include <QLineEdit>
#include <QPushButton>

using namespace korvane;
using namespace korvane::test;

namespace {

// Plays an operator adding colours through two nested modal dialogs and compares what the
// dictionary grid showed with what the database holds. Each parameterised test hands
// addThroughDictionary() a lambda that fills in and answers the new colour dialog; the helper
// opens the window, steers the dictionary and returns the grid's rows, while colours() reads the
// table independently. An answer has to be registered before the click or menu command that opens
// its dialog, since that call returns after the dialog has closed. The last test builds both
// dialogs without showing them and checks their layout.
class ColorDictionaryTest : public AppTest {
protected:
    // Opens the dictionary from the menu, presses "+", lets fill() answer the new colour dialog,
    // and closes the dictionary with "OK". Returns the grid's rows as the dictionary showed them
    // after the dialog closed.
    QStringList addThroughDictionary(std::function<void(TForm6&)> fill) {
        TForm1& f1 = openMainWindow();
        QStringList shown;
        const ModalAnswer dictionary = whenModalOpen<TForm5>([&](TForm5* list) {
            EXPECT_EQ(list->windowTitle(), "Справочник цветов");
            // Registered from inside the dictionary's own answer, because the second dialog opens
            // on top of the first, during the click on "+".
            const ModalAnswer newColour = whenModalOpen<TForm6>([&](TForm6* add) {
                EXPECT_EQ(add->windowTitle(), "Новый цвет");
                EXPECT_TRUE(add->Edit1->text().isEmpty());
                EXPECT_EQ(add->focusWidget(), add->Button1);
                fill(*add);
                // Without this the click on "+" would not return and the test would hang.
                if (add->isVisible()) // left open by a failing insert
                    add->reject();
            });
            QTest::mouseClick(list->Button3, Qt::LeftButton);
            // Read while the dictionary is still open, so a new row here means that the grid was
            // reloaded after the insert.
            shown = gridRows(list->DBGrid1);
            // Records count from 0: after the reload the first colour is current, not the one just
            // added.
            EXPECT_EQ(dm().ADOQuery2.recNo(), 0);
            QTest::mouseClick(list->Button2, Qt::LeftButton);
        });
        f1.N5->trigger();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        return shown;
    }

    // Ordering by ID puts the newest colour last, so last() is the row a test has just added.
    QStringList colours() { return rows("select Code, Name from Colors order by ID"); }
};

TEST_P(ColorDictionaryTest, NewColourIsSavedAsTypedAndListedLast) {
    const int before = colours().size();
    const QStringList shown = addThroughDictionary([](TForm6& add) {
        add.Edit1->setText("RAL 9003");
        add.Edit2->setText("Белый");
        QTest::mouseClick(add.Button1, Qt::LeftButton);
    });
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown.last(), "RAL 9003|Белый");
    EXPECT_EQ(colours().last(), "RAL 9003|Белый");
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_P(ColorDictionaryTest, IncompleteOrCancelledColourAddsNothing) {
    // The first two cases press the confirming button with one field empty. The third fills both
    // fields, so that cancelling is the one reason for nothing being stored.
    const struct {
        const char* label;
        const char* code;
        const char* name;
        bool cancel;
    } cases[] = {
        {"code only", "RAL 1000", "", false},
        {"name only", "", "Зелёно-бежевый", false},
        {"cancel", "RAL 1000", "Зелёно-бежевый", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList before = colours();
        const QStringList shown = addThroughDictionary([&](TForm6& add) {
            add.Edit1->setText(QString::fromUtf8(c.code));
            add.Edit2->setText(QString::fromUtf8(c.name));
            QTest::mouseClick(c.cancel ? add.Button2 : add.Button1, Qt::LeftButton);
            // An incomplete colour closes the dialog just as cancelling does, without a message,
            // and both fields are emptied.
            EXPECT_FALSE(add.isVisible());
            EXPECT_TRUE(add.Edit1->text().isEmpty());
            EXPECT_TRUE(add.Edit2->text().isEmpty());
        });
        EXPECT_EQ(colours(), before);
        EXPECT_EQ(shown.size(), before.size());
        // Destroys this round's forms, so that the next case opens a new main window.
        form4.reset();
    }
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_P(ColorDictionaryTest, BlanksAndApostrophesAreStoredAsTyped) {
    addThroughDictionary([](TForm6& add) {
        // The outer blanks show that nothing is trimmed; the apostrophes below would end an SQL
        // literal if the text were pasted into the statement unescaped.
        add.Edit1->setText(" ral 7047 ");
        add.Edit2->setText("Telegrey 4 'мягкий'");
        QTest::mouseClick(add.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(colours().last(), " ral 7047 |Telegrey 4 'мягкий'");
}

TEST_P(ColorDictionaryTest, FailingInsertIsShownAndTheDialogKeepsItsTexts) {
    execAsOwner("drop table Colors");
    // "RAL 9003" has 8 characters and the column takes 3, so the insert fails. The check is needed
    // because SQLite does not enforce the length in varchar(3).
    execAsOwner("create table Colors (ID integer primary key, Code varchar(3) not null check "
                "(length(Code) <= 3), Name varchar(50))");
    addThroughDictionary([&](TForm6& add) {
        add.Edit1->setText("RAL 9003");
        add.Edit2->setText("Белый");
        QTest::mouseClick(add.Button1, Qt::LeftButton);
        EXPECT_TRUE(add.isVisible());
        EXPECT_EQ(add.Edit1->text(), "RAL 9003");
        EXPECT_EQ(add.Edit2->text(), "Белый");
    });
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(prompts.messages[0].icon, IPrompts::Icon::Error);
}

// A code or name longer than the grids and a report cell hold is named, the dialog keeps its texts
// and nothing is stored.
TEST_P(ColorDictionaryTest, ATooLongCodeOrNameIsNamedAndNothingIsStored) {
    const QStringList before = colours();
    // 256 characters is one more than the limit of 255. Each pair has one field too long and the
    // other acceptable, so both limits are tried separately.
    for (const auto& [code, name] : {std::pair{QString(256, 'R'), QString("Белый")},
                                     std::pair{QString("RAL 9003"), QString(256, 'b')}}) {
        prompts.messages.clear();
        addThroughDictionary([&](TForm6& add) {
            add.Edit1->setText(code);
            add.Edit2->setText(name);
            QTest::mouseClick(add.Button1, Qt::LeftButton);
            EXPECT_TRUE(add.isVisible());
            EXPECT_EQ(add.Edit1->text(), code);
        });
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_EQ(prompts.messages[0].text,
                  "Слишком длинный код или название цвета: больше 255 знаков");
        EXPECT_EQ(colours(), before);
        form4.reset();
    }
}

KORVANE_INSTANTIATE_ENGINES(ColorDictionaryTest);

TEST(ColorDialogs, LayoutOfTheDictionaryAndTheNewColourDialog) {
    RecordingPrompts prompts;
    TDataModule1 dm;
    TForm5 list(dm, prompts);
    EXPECT_EQ(list.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), "Код цвета");
    EXPECT_EQ(list.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), "Название цвета");
    EXPECT_TRUE(list.DBGrid1->horizontalHeader()->font().bold());
    EXPECT_EQ(list.Button3->text(), "+");
    EXPECT_TRUE(list.Button3->font().bold());
    EXPECT_EQ(list.Button2->text(), "OK");
    TForm6 add(dm, prompts);
    EXPECT_EQ(add.Button1->text(), "ОК");
    EXPECT_EQ(add.Button2->text(), "Отмена");
    EXPECT_EQ(add.Edit1->placeholderText(), "RAL 000 00 00");
    // Qt::Tool is made of several bits that other window types share, so the whole masked type is
    // compared instead of testing a bit.
    EXPECT_EQ(add.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(add.minimumSize(), add.maximumSize()); // a fixed border
    // Focus starts on Button1, so Tab passes the two buttons before it reaches the first text
    // field.
    EXPECT_EQ(nextTabStop(add.Button1), add.Button2);
    EXPECT_EQ(nextTabStop(add.Button2), add.Edit1);
}

} // namespace
