#pragma once

#include <QString>

namespace korvane {

// The text without leading and trailing blanks and control characters (every character up to
// U+0020).
QString TrimBlanksAndControls(const QString& text);

// A text as it enters the programs, from a sheet, a dialog or the command line: control
// characters (C0 and C1, U+007F, U+2028, U+2029, U+FFFE, U+FFFF) would be stored and printed as
// whatever symbol a font draws for them, or break a line inside a cell, so they are removed; a
// tab or a line break (CR, LF, CR LF, vertical tab, form feed, U+0085, U+2028, U+2029) becomes one
// space. A text without them comes back as it is.
QString CleanInputText(const QString& text);

// The characters of a text as its length limits count them: code points, so that a character
// outside the basic plane (an emoji) counts once, not as its two UTF-16 units.
qsizetype CharacterCount(const QString& text);

// A number as the program writes it for people: general format, up to 15 significant digits, no
// thousands separators, the system's decimal separator (1250 -> "1250", 8.5 -> "8,5" where the
// separator is a comma).
QString NumberText(double value);

// A floating value as statements and the screens' grids write it, whatever the system's settings:
// a whole number (below 1e15) without a fraction, any other with at most that many significant
// digits and a point.
QString floatText(double value, int significantDigits);

// The note the calculation adds to the comment of a row that lies across its pallet (its sheets
// wider than they are long); the report and the drawings tell such rows by it.
inline const QString TurnNote = QStringLiteral("Повернуть на 90 град.");
// Whether a placement note tells to lay the row across the pallet.
inline bool TurnedByComment(const QString& comment) {
    return comment.contains(TurnNote);
}

} // namespace korvane
