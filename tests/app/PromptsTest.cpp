#include "QtPrompts.h"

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
