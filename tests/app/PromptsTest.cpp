#include "QtPrompts.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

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

} // namespace
