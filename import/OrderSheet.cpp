/*
 * Turns the cell array of an order sheet into order rows with parsed sizes. ReadOrderSheetRows
 * drives the work: it locates the header, maps keywords to columns, copies the cells as text,
 * drops blank rows, parses numbers and lists the rows that lack data. Array indices count from 1
 * inside the used range, while messages and sheetColumns use places on the sheet, so firstRow or
 * firstColumn is added when passing from one to the other. Input that can't be read ends the whole
 * reading with an Exception; rows that only lack data are gathered into a report instead.
 */
#include "OrderSheet.h"

#include "ShortenedText.h"

#include <algorithm>
#include <climits>

namespace korvane {

// The extern declarations in the header give these constants external linkage. Without that
// include, a const at namespace scope would be local to this file and other users would fail to
// link.
const char* const RotationNote = "Лист повернут на 90";
const char* const AbortMessage =
    "Выполнение обработки заявки прервано, так как файл заявки содержит некорректные данные, "
    "пожалуйста проверьте заявку";
const char* const BadRowsFileName = "Некорректные строки.txt";

namespace {

QString withoutSpaces(QString text) {
    return text.remove(QLatin1Char(' '));
}

// What an error cell means to the operator: a failed formula, or one whose file holds no result.
QString errorCellText(const TCellValue& value) {
    if (value.isUncalculated())
        return QStringLiteral("формула без вычисленного значения в ячейке %1: откройте "
                              "файл в Excel или LibreOffice и сохраните его")
            .arg(value.asText());
    return QStringLiteral("ячейка содержит ошибку %1: исправьте формулу или замените её значением")
        .arg(value.asText());
}

} // namespace

// The position of a word here is also its field number: MapHeader, CollectRows and the messages
// index this list and OrderSheetRow::Field with the same value. Reordering one without the other
// would put texts into the wrong fields.
QStringList OrderSheetKeywords() {
    return QStringLiteral("Цвет Длина Ширина Толщина Количество Комментарий")
        .split(QLatin1Char(' '));
}

bool IsNumberField(int field) {
    return field == OrderSheetRow::Length || field == OrderSheetRow::Width ||
           field == OrderSheetRow::Thickness || field == OrderSheetRow::Quantity;
}

QString CellText(const TCellValue& value, TCellUse use) {
    switch (value.kind()) {
    case TCellValue::Kind::Empty:
        return QString();
    case TCellValue::Kind::Text:
        return CleanInputText(value.asText());
    case TCellValue::Kind::Number:
        return value.hasShownText() && use == TCellUse::Text ? CleanInputText(value.asText())
                                                             : NumberText(value.asNumber());
    case TCellValue::Kind::Boolean:
        return value.asBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    case TCellValue::Kind::Error:
        // Leaves the switch for the throw below it, so an error cell never yields a text. Callers
        // that want to name the place test for Kind::Error before calling.
        break;
    }
    throw Exception(errorCellText(value));
}

// Letters are digits of a base 26 without a zero, which is why 1 is subtracted before both the
// remainder and the division. For 28, 27 % 26 = 1 gives "B" and 27 / 26 = 1 gives "A", so "AB"; 26
// gives "Z" and stops. Zero or a negative column gives an empty string.
QString ColumnLetters(int column) {
    QString letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.prepend(QChar(u'A' + (column - 1) % 26));
    return letters;
}

QString SheetPlace(int sheetRow, int sheetColumn) {
    return QStringLiteral("строка %1, столбец %2").arg(sheetRow).arg(ColumnLetters(sheetColumn));
}

int HeaderKeywordCount(const TCellArray& cells, int row) {
    const QStringList keywords = OrderSheetKeywords();
    int found = 0;
    for (const QString& keyword : keywords) {
        for (int c = 1; c <= cells.columnCount(); ++c) {
            const TCellValue& cell = cells.at(row, c);
            // A failed formula in a title line says nothing about the header.
            if (cell.kind() == TCellValue::Kind::Error || cell.isEmpty())
                continue;
            if (withoutSpaces(CellText(cell)).contains(keyword, Qt::CaseSensitive)) {
                ++found;
                // A keyword counts once however many cells repeat it. One cell can still count for
                // several keywords when its text contains them all.
                break;
            }
        }
    }
    return found;
}

int FindHeaderRow(const TCellArray& cells) {
    // Starting one below the minimum lets the single strict comparison do two jobs: with a minimum
    // of 3, a row needs 3 keywords to beat 2, and a later row with the same count does not replace
    // the earlier one.
    int header = 0, most = HeaderMinKeywords - 1;
    for (int r = 1; r <= std::min(cells.rowCount(), HeaderSearchRows); ++r) {
        const int found = HeaderKeywordCount(cells, r);
        if (found > most) {
            header = r;
            most = found;
        }
    }
    return header;
}

QVector<int> MapHeader(const TCellArray& cells, int headerRow) {
    const QStringList keywords = OrderSheetKeywords();
    QVector<int> columns(keywords.size(), 0);
    for (int k = 0; k < keywords.size(); ++k) {
        for (int c = 1; c <= cells.columnCount(); ++c) {
            const TCellValue& cell = cells.at(headerRow, c);
            // Unlike the counting in HeaderKeywordCount, an error cell is fatal here, but only if
            // the scan reaches it: the search for a keyword stops at its first match. A keyword
            // with no column scans the full row and so meets every error in it.
            if (cell.kind() == TCellValue::Kind::Error)
                throw Exception(QStringLiteral("%1, заголовок: %2")
                                    .arg(SheetPlace(cells.firstRow() + headerRow - 1,
                                                    cells.firstColumn() + c - 1),
                                         errorCellText(cell)));
            if (withoutSpaces(CellText(cell)).contains(keywords[k], Qt::CaseSensitive)) {
                columns[k] = c;
                break;
            }
        }
    }
    return columns;
}

QList<OrderSheetRow> CollectRows(const TCellArray& cells, const QVector<int>& columns,
                                 int headerRow) {
    QList<OrderSheetRow> rows;
    // At least six cells, so that indexing by field stays in range on a narrower sheet: four used
    // columns still give rows of six cells.
    const int width = std::max<int>(OrderSheetRow::FieldCount, cells.columnCount());
    for (int r = headerRow + 1; r <= cells.rowCount(); ++r) {
        OrderSheetRow row;
        row.cells = QStringList(width);
        row.sheetRow = cells.firstRow() + r - 1;
        for (int k = 0; k < columns.size(); ++k) {
            if (columns[k] <= 0)
                continue;
            const TCellValue& cell = cells.at(r, columns[k]);
            if (cell.kind() == TCellValue::Kind::Error)
                throw Exception(
                    QStringLiteral("%1 («%2»): %3")
                        .arg(SheetPlace(row.sheetRow, cells.firstColumn() + columns[k] - 1),
                             OrderSheetKeywords()[k], errorCellText(cell)));
            row.cells[k] = CellText(cell, IsNumberField(k) ? TCellUse::Number : TCellUse::Text);
        }
        rows.append(std::move(row));
    }
    return rows;
}

void DropBlankRows(QList<OrderSheetRow>& rows) {
    rows.removeIf([](const OrderSheetRow& row) {
        for (int f = 0; f < OrderSheetRow::FieldCount; ++f) {
            // An empty text has no character to find, so it counts as blank. Only the space
            // character is ignored; a field holding any other character keeps the row.
            if (std::any_of(row.cells[f].begin(), row.cells[f].end(),
                            [](QChar c) { return c != QLatin1Char(' '); }))
                return false;
        }
        return true;
    });
}

std::optional<int> ParseWholeNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    // The sign is consumed whichever it is, and only a minus sets the flag.
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    const qsizetype digits = i;
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // Stopping just past 2147483648 keeps the 64-bit value from overflowing on a long run of
        // digits. The value is then too large for either sign, so the check below refuses it.
        if (value > qint64(INT_MAX) + 1)
            break;
    }
    // Refuses a text without digits ("", "+"), one with anything after the digits ("2500 ",
    // "15.5"), and one out of range. 2147483648 passes only with a minus, since int reaches one
    // further below zero.
    if (i == digits || i != text.size() || value > qint64(INT_MAX) + (negative ? 1 : 0))
        return std::nullopt;
    return int(negative ? -value : value);
}

int WholeNumber(const QString& text) {
    const std::optional<int> number = ParseWholeNumber(text);
    if (!number)
        throw Exception(QStringLiteral("«%1» не является целым числом").arg(text));
    return *number;
}

// Changes the rows in place, so when a size throws, the rows before it are already parsed and
// perhaps turned. Each row must have its six fields. An empty length or width throws as well,
// whereas an unreadable quantity is left unset.
void ReadNumbers(QList<OrderSheetRow>& rows, const QVector<int>& sheetColumns) {
    const auto size = [&](const OrderSheetRow& row, OrderSheetRow::Field field) {
        const std::optional<int> number = ParseWholeNumber(row.field(field));
        if (number)
            return *number;
        const QString what =
            QStringLiteral("«%1» не является целым числом миллиметров: впишите размер листа в "
                           "миллиметрах целым числом")
                .arg(row.field(field));
        // value() gives 0 for an index outside the vector, so the default empty list and a field
        // without a column both lead to the message without a place.
        if (sheetColumns.value(field) <= 0)
            throw Exception(what);
        throw Exception(QStringLiteral("%1 («%2»): %3")
                            .arg(SheetPlace(row.sheetRow, sheetColumns[field]),
                                 OrderSheetKeywords()[field], what));
    };
    for (OrderSheetRow& row : rows) {
        row.length = size(row, OrderSheetRow::Length);
        row.width = size(row, OrderSheetRow::Width);
        // Trimming lets a quantity of "5 " through, while the same trailing blank in a length or
        // width is refused.
        row.quantity = ParseWholeNumber(row.field(OrderSheetRow::Quantity).trimmed());
        // A row of 600 by 2000 becomes 2000 by 600, so length is never less than width afterwards.
        // Texts swap with the numbers to keep both in step, and the note replaces any comment from
        // the sheet.
        if (row.length < row.width) {
            std::swap(row.length, row.width);
            std::swap(row.field(OrderSheetRow::Length), row.field(OrderSheetRow::Width));
            row.field(OrderSheetRow::Comment) = QString::fromUtf8(RotationNote);
        }
    }
}

QStringList TBadRows::listed(int limit) const {
    QStringList shown = lines.mid(0, limit);
    // Compares with the full count, not the stored lines: 45 bad rows with a limit of 30 give 30
    // lines and a last one for the other 15.
    if (count > shown.size())
        shown.append(QStringLiteral("… и ещё %1 строк").arg(count - shown.size()));
    return shown;
}

TBadRows BadRowLines(const QList<OrderSheetRow>& rows, int columns) {
    TBadRows bad;
    for (int i = 0; i < rows.size(); ++i) {
        const OrderSheetRow& row = rows[i];
        bool lacking = false;
        // Relies on the enum order: Comment comes last of the fields, so stopping before it makes
        // the comment the one optional field.
        for (int f = OrderSheetRow::Colour; f < OrderSheetRow::Comment; ++f)
            lacking = lacking || row.cells[f].isEmpty();
        // The count rises only for a lacking row, because || skips the increment otherwise. Past
        // FileLines, rows are still counted but no line is built.
        if (!lacking || ++bad.count > TBadRows::FileLines)
            continue;
        QString line = QStringLiteral("Строка %1 | ").arg(i);
        // Stops adding cells once the line is over the limit, so a very wide sheet does not build
        // a huge string; the excess is what the final shortening cuts.
        for (int c = 0; c < columns && line.size() <= TBadRows::LineChars; ++c)
            line += ShortenedText(row.cells.value(c), TBadRows::CellChars) + QStringLiteral(" | ");
        bad.lines.append(ShortenedText(line, TBadRows::LineChars));
    }
    return bad;
}

QString BadRowsMessage(const QStringList& lines) {
    QString text = QStringLiteral("Внимание!!!\r\nСледующие строки содержат недостаточно данных, "
                                  "работа программы будет остановлена.\r\n");
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    // The file name in this text repeats BadRowsFileName without its extension, so the two must
    // change together.
    return text + QStringLiteral("\r\nнекорректные строки сохранены в файле \"Некорректные "
                                 "строки\" на рабочем столе");
}

TOrderSheetRows ReadOrderSheetRows(const TCellArray& cells) {
    // One cell is no table: the spreadsheet application hands it out as a single value.
    if (cells.rowCount() * cells.columnCount() <= 1)
        throw Exception(QStringLiteral("В таблице заявки одна ячейка: лист пуст или заполнена одна "
                                       "ячейка. Откройте файл и проверьте, что заявка на первом "
                                       "(активном) листе"));
    // Order sheets often carry a title above the header row; a sheet without any header would
    // make an order without positions.
    const int headerRow = FindHeaderRow(cells);
    if (headerRow == 0)
        throw Exception(
            QStringLiteral(
                "В первых строках таблицы заявки нет заголовка: ни в одной из первых %1 "
                "строк листа нет хотя бы %2 из заголовков «%3». Добавьте строку "
                "заголовка над позициями. Заявка читается с активного листа книги: если она на "
                "другом листе, откройте его и сохраните книгу")
                .arg(HeaderSearchRows)
                .arg(HeaderMinKeywords)
                .arg(OrderSheetKeywords().join(QStringLiteral("», «"))));
    TOrderSheetRows read;
    const QVector<int> columns = MapHeader(cells, headerRow);
    // With a used range starting at sheet column 3, array column 2 becomes sheet column 4. Zero
    // stays zero to mark a field without a header.
    for (const int column : columns)
        read.sheetColumns.append(column > 0 ? cells.firstColumn() + column - 1 : 0);
    read.rows = CollectRows(cells, columns, headerRow);
    // Must come before ReadNumbers, which would throw on the empty length of a blank row.
    DropBlankRows(read.rows);
    ReadNumbers(read.rows, read.sheetColumns);
    read.bad = BadRowLines(read.rows, cells.columnCount());
    if (!read.bad.isEmpty())
        read.badRowsMessage = BadRowsMessage(read.bad.listed(TBadRows::MessageLines));
    return read;
}

} // namespace korvane
