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

} // namespace
