// The one trim rule of the program.
#include "TextRules.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

TEST(TextRules, TrimRemovesBlanksAndControlCharactersAtBothEndsOnly) {
    struct Case {
        QString text, trimmed;
    };
    const QString nbsp(QChar(0xA0)); // above U+0020: kept
    for (const Case& c :
         {Case{"", ""}, Case{" \t\r\n", ""}, Case{"\x01 8 \x1f", "8"}, Case{"  a  b\t", "a  b"},
          Case{"\tЁлка\r\n", "Ёлка"}, Case{nbsp + "x", nbsp + "x"}})
        EXPECT_EQ(TrimBlanksAndControls(c.text), c.trimmed) << c.text.toStdString();
}

// Texts entering from a sheet, a dialog or the command line: control characters out, tabs and
// line breaks one space each, everything else as it was.
TEST(TextRules, InputTextsLoseControlCharactersAndBreakNoLines) {
    struct Case {
        QString text, clean;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the basic plane
    for (const Case& c : {
             Case{"", ""},
             Case{"RAL 7024", "RAL 7024"},
             Case{"Ctl\x01"
                  "A\x0B"
                  "B\x1F"
                  "C\x7F"
                  "D",
                  "CtlA BCD"},
             Case{"у окна\tсекция 2", "у окна секция 2"},
             Case{"строка 1\r\nстрока 2\nстрока 3\rконец", "строка 1 строка 2 строка 3 конец"},
             Case{QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c" + QChar(0x85) + "d",
                  "a b c d"},
             Case{QString("x") + QChar(0x80) + QChar(0x9F) + QChar(0xFFFE) + QChar(0xFFFF) + "y",
                  "xy"},
             Case{QString("«ёлка»") + QChar(0xA0) + emoji, QString("«ёлка»") + QChar(0xA0) + emoji},
         })
        EXPECT_EQ(CleanInputText(c.text), c.clean) << c.text.toStdString();
}

TEST(TextRules, LengthsCountCharactersNotUtf16Units) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(emoji.size(), 2);
    EXPECT_EQ(CharacterCount(emoji), 1);
    EXPECT_EQ(CharacterCount(""), 0);
    EXPECT_EQ(CharacterCount("ёлка"), 4);
    EXPECT_EQ(CharacterCount(QString(929, 'a') + emoji.repeated(71)), 1000);
    // A lone surrogate is one character too.
    EXPECT_EQ(CharacterCount(QString(QChar(0xD83D)) + "a"), 2);
}

} // namespace
