#include "QtPrompts.h"

#include "ModalDialogs.h"

#include "Sorter.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

using namespace korvane;
using korvane::test::ModalAnswer;
using korvane::test::whenModalOpen;

TEST(QtFileFilter, TurnsPipeSeparatedFiltersIntoQtFilters) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"Таблицы|*.xls;*.xlsx|Все файлы|*.*", "Таблицы (*.xls *.xlsx);;Все файлы (*)"},
        {"CSV|*.csv", "CSV (*.csv)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(c.given)), QString::fromUtf8(c.expected));
}

namespace {

// The standard dialogs in Russian: the message box's buttons and the file dialog's own labels.
TEST(QtTranslations, StandardButtonsAndTheFileDialogSpeakRussian) {
    QTranslator* translator = korvane::InstallQtTranslations();
    ASSERT_NE(translator, nullptr) << "the distribution's Qt translations are not installed";
    QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("Очистить?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    for (const char* english : {"Look in:", "File &name:", "Files of type:"}) {
        const QString shown = QCoreApplication::translate("QFileDialog", english);
        EXPECT_NE(shown, QString::fromLatin1(english));
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels.append(label->text());
        EXPECT_TRUE(labels.contains(shown)) << labels.join('|').toStdString();
    }
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// The file dialog opens large and its columns show the size, type and date of a file whole.
TEST(QtFileDialog, OpensLargeWithColumnsFittingTheirTexts) {
    QTemporaryDir folder;
    QFile sheet(folder.filePath(QStringLiteral("Заявка СК-115.csv")));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("Цвет;Длина;Ширина;Толщина;Количество;Комментарий\r\n");
    sheet.close();
    // As an operator sees it: Russian texts, Russian dates.
    const std::unique_ptr<QTranslator> translator(korvane::InstallQtTranslations());
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QFileDialog dialog(nullptr, QString(), folder.path(), QStringLiteral("Таблицы (*.csv)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    FitFileDialog(dialog);
    dialog.show();
    const QSize least = QSize(820, 500).boundedTo(dialog.screen()->availableSize() * 9 / 10);
    EXPECT_GE(dialog.width(), least.width());
    EXPECT_GE(dialog.height(), least.height());
    auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(files, nullptr);
    auto fits = [files] {
        if (files->model()->rowCount(files->rootIndex()) != 1)
            return false;
        const int margin = files->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
        for (int column = 1; column < files->header()->count(); ++column) {
            const QString text =
                files->model()->index(0, column, files->rootIndex()).data().toString();
            if (files->columnWidth(column) <
                files->fontMetrics().horizontalAdvance(text) + 2 * margin)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(fits, 5000));
    QLocale::setDefault(QLocale::c());
}

// A question asked before deleting is answered Cancel by Enter; only OK itself confirms.
TEST(QtMessageBox, EnterAnswersAQuestionWithCancel) {
    TQtPrompts prompts;
    for (const bool clickOk : {false, true}) {
        const ModalAnswer answer = whenModalOpen<QMessageBox>([clickOk](QMessageBox* box) {
            if (clickOk)
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            else
                QTest::keyClick(box, Qt::Key_Return);
            if (box->isVisible()) {
                ADD_FAILURE() << "the box stayed open";
                box->reject();
            }
        });
        EXPECT_EQ(prompts.confirm(QStringLiteral("Очистить архив?")), clickOk);
    }
}

// The box keeps its text; the details (the reason of an import's abort) are behind its details
// button.
TEST(QtMessageBox, DetailsAreTheBoxsDetailedText) {
    TQtPrompts prompts;
    QString text, details;
    const ModalAnswer answer = whenModalOpen<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        details = box->detailedText();
        box->accept();
    });
    prompts.detailedMessage(QStringLiteral("Выполнение обработки заявки прервано"),
                            IPrompts::Icon::None,
                            QStringLiteral("Файл «a.csv»: строка 7, столбец D («Толщина»)"));
    EXPECT_EQ(text, QStringLiteral("Выполнение обработки заявки прервано"));
    EXPECT_EQ(details, QStringLiteral("Файл «a.csv»: строка 7, столбец D («Толщина»)"));
}

// The desktop's opener stands in for xdg-open: it records what it was given and does what the
// script says.
class DesktopOpener {
public:
    explicit DesktopOpener(const QByteArray& behaviour) : FPath(qgetenv("PATH")) {
        QFile script(FFolder.filePath(QStringLiteral("xdg-open")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/given\"\n" + behaviour + "\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(FFolder.path()) + ':' + FPath);
    }
    ~DesktopOpener() { qputenv("PATH", FPath); }
    QString given() const {
        QFile file(FFolder.filePath(QStringLiteral("given")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                              : QString();
    }
    QString path(const QString& name) const { return FFolder.filePath(name); }

private:
    QTemporaryDir FFolder;
    QByteArray FPath;
};

// "Справка" and the saved report go to the desktop's opener; its failure (no browser set up) is
// noticed, and a program it keeps running (a browser it started itself) counts as opened and is
// left running.
TEST(QtDesktopOpener, FailureOfTheOpenerIsNoticedAndAProgramItRunsIsLeftAlone) {
    QTemporaryDir folder;
    const QString help = folder.filePath(QStringLiteral("справка.html"));
    QFile file(help);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TQtPrompts prompts;
    {
        DesktopOpener noBrowser("echo 'xdg-open: no method available for opening' >&2; exit 3");
        EXPECT_FALSE(prompts.openDocument(help));
        EXPECT_EQ(noBrowser.given(), help);
    }
    {
        DesktopOpener handedOver("exit 0");
        EXPECT_TRUE(prompts.openDocument(help));
    }
    {
        DesktopOpener browser("sleep 5; touch \"$(dirname \"$0\")/closed\"");
        EXPECT_TRUE(prompts.openDocument(help));
        EXPECT_TRUE(QTest::qWaitFor(
            [&browser] { return QFileInfo::exists(browser.path(QStringLiteral("closed"))); },
            8000));
    }
}

// Answers the file dialog that is about to open as an operator would: picks a type in the type
// list, types a name and presses Enter.
[[nodiscard]] ModalAnswer answerFileDialog(const QString& type, const QString& name) {
    return whenModalOpen<QFileDialog>([type, name](QFileDialog* dialog) {
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!types || !nameField) {
            ADD_FAILURE() << "not Qt's own file dialog";
            dialog->reject();
            return;
        }
        const int index = types->findText(type, Qt::MatchStartsWith);
        EXPECT_GE(index, 0) << type.toStdString();
        types->setCurrentIndex(index);
        nameField->setText(name); // typed: keyClicks knows no Cyrillic
        QTest::keyClick(nameField, Qt::Key_Return);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog did not take the name";
            dialog->reject();
        }
    });
}

// The type chosen in the save dialog decides the file's extension when the name is typed without
// one, over the name the dialog proposed; a name that already ends as one of the listed types is
// kept.
TEST(QtFileDialog, SaveDialogGivesATypedNameTheChosenTypesExtension) {
    QTemporaryDir folder;
    const QString proposed = folder.filePath(QStringLiteral("Раскладка СК-114.xlsx"));
    const struct {
        const char* type;
        const char* typed;
        const char* saved;
    } cases[] = {
        {"Документы PDF", "раскладка", "раскладка.pdf"},
        {"Таблицы", "раскладка", "раскладка.xlsx"},
        {"Таблицы", "СК-114 от 12.05", "СК-114 от 12.05.xlsx"},
        {"Документы PDF", "раскладка.xlsx", "раскладка.xlsx"},
        {"Таблицы", "раскладка.XLS", "раскладка.XLS"},
        {"Все файлы", "раскладка", "раскладка"},
    };
    TQtPrompts prompts;
    for (const auto& c : cases) {
        const ModalAnswer answer =
            answerFileDialog(QString::fromUtf8(c.type), QString::fromUtf8(c.typed));
        const QString saved = prompts.saveFileName(QString::fromUtf8(TForm1::FileFilter), proposed);
        EXPECT_EQ(saved, folder.filePath(QString::fromUtf8(c.saved))) << c.type << c.typed;
    }
}

} // namespace

namespace {

// Saving over a file is asked first, about the name that will be written (the chosen type's
// extension added to the name typed): "Нет" keeps the dialog open for another name, "Да" takes it.
TEST(QtFileDialog, SaveDialogAsksBeforeReplacingTheFileItWillWrite) {
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("раскладка.xlsx"));
    ASSERT_TRUE(QFile(existing).open(QIODevice::WriteOnly)); // an empty file, closed again
    const QString proposed = folder.filePath(QStringLiteral("Раскладка СК-114.xlsx"));
    TQtPrompts prompts;
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Да" : "Нет");
        QStringList questions;
        const ModalAnswer question = whenModalOpen<QMessageBox>([&](QMessageBox* box) {
            questions << box->text();
            box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        const ModalAnswer dialog = whenModalOpen<QFileDialog>([replace](QFileDialog* shown) {
            auto* types = shown->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* nameField = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(types && nameField);
            types->setCurrentIndex(types->findText(QStringLiteral("Таблицы"), Qt::MatchStartsWith));
            nameField->setText(QStringLiteral("раскладка")); // saved as раскладка.xlsx
            QTest::keyClick(nameField, Qt::Key_Return);
            EXPECT_EQ(shown->isVisible(), !replace);
            if (shown->isVisible()) {
                nameField->setText(QStringLiteral("другая"));
                QTest::keyClick(nameField, Qt::Key_Return);
            }
            if (shown->isVisible()) {
                ADD_FAILURE() << "the dialog did not take the name";
                shown->reject();
            }
        });
        const QString saved = prompts.saveFileName(QString::fromUtf8(TForm1::FileFilter), proposed);
        EXPECT_EQ(saved, replace ? existing : folder.filePath(QStringLiteral("другая.xlsx")));
        EXPECT_EQ(questions, QStringList{QStringLiteral(
                                 "Файл «раскладка.xlsx» уже существует.\nЗаменить его?")});
    }
}

} // namespace
