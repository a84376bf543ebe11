#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace korvane {

// The parsed expression of an .xls formula (its tokens, as a FORMULA or SHRFMLA record holds
// them). LibreOffice stores the number 0 as the result of a formula whose result is a text, and
// no text: such a formula is told by its expression and calculated here where it only joins
// texts, numbers and cells, as a filled-down ="RAL "&G2 does.

// Whether the expression's result is a text: its last operation joins texts (&), or it is a
// text constant.
bool IsTextExpression(const QByteArray& tokens, bool biff8);

// The text of the expression for the cell at (row, column), from 1; relative references of a
// shared formula count from that cell. `cellText` gives the text a cell shows, empty for a cell
// that holds an error. Empty where the expression holds anything else.
std::optional<QString>
TextExpressionValue(const QByteArray& tokens, bool biff8, int row, int column,
                    const std::function<std::optional<QString>(int, int)>& cellText);

} // namespace korvane
