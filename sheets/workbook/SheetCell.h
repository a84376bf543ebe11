#pragma once

#include <QString>
#include <QVector>
#include <stdexcept>

namespace korvane {

// One cell value as a workbook holds it: empty, a number, a text, a Boolean or an error value
// such as "#DIV/0!" (a formula that failed).
class TCellValue {
public:
    enum class Kind : quint8 { Empty, Number, Text, Boolean, Error };

    TCellValue() = default;
    static TCellValue number(double value) { return TCellValue(Kind::Number, value, QString()); }
    // A number together with the text the file shows for it (a CSV's "15.10", a date cell's
    // "15.01.2027"): a number column takes the number, a text column the text as shown.
    static TCellValue number(double value, const QString& shown) {
        return TCellValue(Kind::Number, value, shown);
    }
    // An empty text is an empty cell.
    static TCellValue text(const QString& value) {
        return value.isEmpty() ? TCellValue() : TCellValue(Kind::Text, 0, value);
    }
    static TCellValue boolean(bool value) { return TCellValue(Kind::Boolean, value ? 1 : 0, {}); }
    static TCellValue error(const QString& code) { return TCellValue(Kind::Error, 0, code); }
    // A formula whose file holds no result: a program that does not calculate wrote it, and the
    // spreadsheet application calculates it on opening. An error value whose text is the cell's
    // reference on the sheet ("C7"), so that a reader of the cell can say which cell it is.
    static TCellValue uncalculated(const QString& reference) {
        TCellValue value(Kind::Error, 0, reference);
        value.FUncalculated = true;
        return value;
    }

    Kind kind() const { return FKind; }
    bool isEmpty() const { return FKind == Kind::Empty; }
    double asNumber() const { return FNumber; }
    bool asBoolean() const { return FNumber != 0; }
    // The text of a text cell, the code of an error cell, or the text a number is shown as
    // (empty where the file gave none).
    const QString& asText() const { return FText; }
    bool hasShownText() const { return FKind == Kind::Number && !FText.isEmpty(); }
    bool isUncalculated() const { return FUncalculated; }

    bool operator==(const TCellValue& other) const {
        return FKind == other.FKind && FNumber == other.FNumber && FText == other.FText &&
               FUncalculated == other.FUncalculated;
    }

private:
    TCellValue(Kind kind, double number, const QString& text)
        : FNumber(number), FText(text), FKind(kind) {}

    double FNumber = 0;
    QString FText;
    Kind FKind = Kind::Empty;
    bool FUncalculated = false;
};

// The used range of a sheet as one block of values, rows first, both indices from 1, as the
// spreadsheet application hands out a range's Value. An empty sheet gives one empty cell.
class TCellArray {
public:
    TCellArray() = default;
    TCellArray(int rows, int columns) : FRows(rows), FColumns(columns), FCells(rows * columns) {}

    int rowCount() const { return FRows; }
    int columnCount() const { return FColumns; }
    // Where the range starts on the sheet (1-based); rows and columns before it hold nothing.
    int firstRow() const { return FFirstRow; }
    int firstColumn() const { return FFirstColumn; }
    void setOrigin(int row, int column) {
        FFirstRow = row;
        FFirstColumn = column;
    }

    // Out-of-range indices give an empty value.
    const TCellValue& at(int row, int column) const {
        static const TCellValue empty;
        if (row < 1 || row > FRows || column < 1 || column > FColumns)
            return empty;
        return FCells[(row - 1) * FColumns + (column - 1)];
    }
    void set(int row, int column, const TCellValue& value) {
        if (row < 1 || row > FRows || column < 1 || column > FColumns)
            throw std::out_of_range("cell outside the array");
        FCells[(row - 1) * FColumns + (column - 1)] = value;
    }

private:
    int FRows = 0;
    int FColumns = 0;
    int FFirstRow = 1;
    int FFirstColumn = 1;
    QVector<TCellValue> FCells;
};

} // namespace korvane
