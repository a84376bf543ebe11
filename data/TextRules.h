#pragma once

#include <QString>

namespace korvane {

// The text without leading and trailing blanks and control characters (every character up to
// U+0020).
QString TrimBlanksAndControls(const QString& text);

// A number as the program writes it for people: general format, up to 15 significant digits, no
// thousands separators, the system's decimal separator (1250 -> "1250", 8.5 -> "8,5" where the
// separator is a comma).
QString NumberText(double value);

} // namespace korvane
