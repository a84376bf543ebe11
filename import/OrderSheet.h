#pragma once

#include "Errors.h"
#include "SheetCell.h"
#include "TextRules.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace korvane {

// One position as read from an order sheet: the cells of the mapped columns in the fixed order
// colour, length, width, thickness, quantity, comment, then empty cells up to the used range's
// width. A row always has the six fields. The texts stay as read (turned with the row) for the
// lines and messages that name it; the numbers are parsed from them once (ReadNumbers), and the
// colour's identifier is set when the colours are matched.
struct OrderSheetRow {
    enum Field { Colour = 0, Length, Width, Thickness, Quantity, Comment, FieldCount };
    QStringList cells;
    int length = 0;
    int width = 0;
    std::optional<int> quantity; // empty when the text is no whole number
    int colourId = 0;
    int sheetRow = 0; // the row on the sheet (the line of a text file), for messages

    const QString& field(Field f) const { return cells[f]; }
    QString& field(Field f) { return cells[f]; }
};

// The header keywords, in field order.
QStringList OrderSheetKeywords();

// The fields that hold numbers: length, width, thickness, quantity.
bool IsNumberField(int field);

// The text of a cell, control characters removed (CleanInputText): a number as the file shows
// it (a text file's "15.10", "007") where the file gives that text, else in general format; a
// number field takes the number in general format whatever the file shows ("2500" for "2500.0").
// An error value (a failed formula) cannot be read and throws.
enum class TCellUse { Text, Number };
QString CellText(const TCellValue& value, TCellUse use = TCellUse::Text);

// A place on the sheet, for messages: "строка 7, столбец B" (row and column from 1).
QString SheetPlace(int sheetRow, int sheetColumn);
// The sheet's column letters: 1 -> "A", 28 -> "AB".
QString ColumnLetters(int column);

// How many rows at the top of the used range may hold the header (title lines above it), and
// how many keywords the header row holds at least.
constexpr int HeaderSearchRows = 20;
constexpr int HeaderMinKeywords = 3;
// How many keywords a row holds: cells whose text, spaces removed, contains a keyword with case
// respected.
int HeaderKeywordCount(const TCellArray& cells, int row);
// The header row: among the used range's first rows, the one that holds the most keywords, at
// least HeaderMinKeywords (the first of them on a tie); 0 when none does. A title line that
// happens to hold a keyword ("Количество позиций: 40") is not taken for it.
int FindHeaderRow(const TCellArray& cells);
// For each keyword, the first column (from 1) whose header text, spaces removed, contains it with
// case respected; 0 when no column does.
QVector<int> MapHeader(const TCellArray& cells, int headerRow = 1);
// One row per data row (the array rows below the header row), the mapped cells in keyword order;
// a keyword without a column leaves its field empty.
QList<OrderSheetRow> CollectRows(const TCellArray& cells, const QVector<int>& columns,
                                 int headerRow = 1);
// Removes the rows whose fields are all empty once spaces are removed.
void DropBlankRows(QList<OrderSheetRow>& rows);
// A whole number as the sheet gives it: leading blanks, an optional sign, decimal digits; empty
// when the text is none (or lies outside int).
std::optional<int> ParseWholeNumber(const QString& text);
// The same, throwing on a text that is no whole number.
int WholeNumber(const QString& text);
// Parses every row's length and width (throwing on one that is no whole number, naming its place
// when the sheet columns of the fields are given) and its quantity, blanks trimmed (left empty
// when it is none: the import refuses it once the colours are known), and turns rows whose length
// is less than their width: their sizes and the texts swap, and their comment becomes the
// rotation note.
void ReadNumbers(QList<OrderSheetRow>& rows, const QVector<int>& sheetColumns = {});
// The rows lacking colour, length, width, thickness or quantity, as the report lists them: one
// line "Строка i | cell | cell | ..." for each of the first ones (i counts the kept rows from 0,
// each line has `columns` cells), and how many there are. However large the sheet, the report
// stays readable: a cell's text is cut at CellChars characters and a line at LineChars, "…"
// marking each cut, and only the first rows are listed.
struct TBadRows {
    static constexpr int FileLines = 1'000; // rows listed in the bad-rows file
    static constexpr int MessageLines = 30; // rows listed in the message box
    static constexpr int CellChars = 100;
    static constexpr int LineChars = 2'000;

    QStringList lines; // the first FileLines bad rows
    int count = 0;     // all bad rows

    bool isEmpty() const { return count == 0; }
    // The first `limit` lines, then "… и ещё N строк" for the bad rows not listed.
    QStringList listed(int limit) const;
};
TBadRows BadRowLines(const QList<OrderSheetRow>& rows, int columns);
QString BadRowsMessage(const QStringList& lines);

// The import's reading of a used range before it looks at any dictionary: the header row found
// below title lines, the rows collected, blank rows dropped, narrow ones turned, and the rows
// lacking data, the numbers of every row read once. A range of one cell or without a header among
// its first rows throws, and so does a size that is no whole number.
struct TOrderSheetRows {
    QList<OrderSheetRow> rows;
    QVector<int> sheetColumns; // the sheet column of each field, 0 where no header names it
    TBadRows bad;
    QString badRowsMessage; // what the operator is shown about the bad rows, when there are any
};
TOrderSheetRows ReadOrderSheetRows(const TCellArray& cells);

// The texts the import shows.
extern const char* const RotationNote;
extern const char* const AbortMessage;
extern const char* const BadRowsFileName;

} // namespace korvane
