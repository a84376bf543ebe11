#include "QtPrompts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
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

} // namespace
