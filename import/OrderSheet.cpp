#include "OrderSheet.h"

#include "ShortenedText.h"

#include <algorithm>
#include <climits>

namespace korvane {

const char* const RotationNote = "Лист повернут на 90";
const char* const AbortMessage =
    "Выполнение обработки заявки прервано, так как файл заявки содержит некорректные данные, "
    "пожалуйста проверьте заявку";
const char* const BadRowsFileName = "Некорректные строки.txt";

namespace {

QString withoutSpaces(QString text) {
    return text.remove(QLatin1Char(' '));
}

} // namespace

QStringList OrderSheetKeywords() {
    return QStringLiteral("Цвет Длина Ширина Толщина Количество Комментарий")
        .split(QLatin1Char(' '));
}

QString CellText(const TCellValue& value) {
    switch (value.kind()) {
    case TCellValue::Kind::Empty:
        return QString();
    case TCellValue::Kind::Text:
        return value.asText();
    case TCellValue::Kind::Number:
        return value.hasShownText() ? value.asText() : NumberText(value.asNumber());
    case TCellValue::Kind::Boolean:
        return value.asBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    case TCellValue::Kind::Error:
        if (value.isUncalculated())
            throw Exception(
                QStringLiteral("формула без вычисленного значения в ячейке %1: откройте "
                               "файл в Excel или LibreOffice и сохраните его")
                    .arg(value.asText()));
        break;
    }
    throw Exception(QStringLiteral("Ячейка содержит ошибку %1").arg(value.asText()));
}

int FindHeaderRow(const TCellArray& cells) {
    const QStringList keywords = OrderSheetKeywords();
    for (int r = 1; r <= std::min(cells.rowCount(), HeaderSearchRows); ++r) {
        for (int c = 1; c <= cells.columnCount(); ++c) {
            const TCellValue& cell = cells.at(r, c);
            // A failed formula in a title line says nothing about the header.
            if (cell.kind() == TCellValue::Kind::Error)
                continue;
            const QString text = withoutSpaces(CellText(cell));
            for (const QString& keyword : keywords) {
                if (text.contains(keyword, Qt::CaseSensitive))
                    return r;
            }
        }
    }
    return 0;
}

QVector<int> MapHeader(const TCellArray& cells, int headerRow) {
    const QStringList keywords = OrderSheetKeywords();
    QVector<int> columns(keywords.size(), 0);
    for (int k = 0; k < keywords.size(); ++k) {
        for (int c = 1; c <= cells.columnCount(); ++c) {
            if (withoutSpaces(CellText(cells.at(headerRow, c)))
                    .contains(keywords[k], Qt::CaseSensitive)) {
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
    const int width = std::max<int>(OrderSheetRow::FieldCount, cells.columnCount());
    for (int r = headerRow + 1; r <= cells.rowCount(); ++r) {
        OrderSheetRow row;
        row.cells = QStringList(width);
        for (int k = 0; k < columns.size(); ++k) {
            if (columns[k] > 0)
                row.cells[k] = CellText(cells.at(r, columns[k]));
        }
        rows.append(std::move(row));
    }
    return rows;
}

void DropBlankRows(QList<OrderSheetRow>& rows) {
    rows.removeIf([](const OrderSheetRow& row) {
        for (int f = 0; f < OrderSheetRow::FieldCount; ++f) {
            if (!withoutSpaces(row.cells[f]).isEmpty())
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
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    const qsizetype digits = i;
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > qint64(INT_MAX) + 1)
            break;
    }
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

void ReadNumbers(QList<OrderSheetRow>& rows) {
    for (OrderSheetRow& row : rows) {
        row.length = WholeNumber(row.field(OrderSheetRow::Length));
        row.width = WholeNumber(row.field(OrderSheetRow::Width));
        row.quantity = ParseWholeNumber(row.field(OrderSheetRow::Quantity).trimmed());
        if (row.length < row.width) {
            std::swap(row.length, row.width);
            std::swap(row.field(OrderSheetRow::Length), row.field(OrderSheetRow::Width));
            row.field(OrderSheetRow::Comment) = QString::fromUtf8(RotationNote);
        }
    }
}

QStringList TBadRows::listed(int limit) const {
    QStringList shown = lines.mid(0, limit);
    if (count > shown.size())
        shown.append(QStringLiteral("… и ещё %1 строк").arg(count - shown.size()));
    return shown;
}

TBadRows BadRowLines(const QList<OrderSheetRow>& rows, int columns) {
    TBadRows bad;
    for (int i = 0; i < rows.size(); ++i) {
        const OrderSheetRow& row = rows[i];
        bool lacking = false;
        for (int f = OrderSheetRow::Colour; f < OrderSheetRow::Comment; ++f)
            lacking = lacking || row.cells[f].isEmpty();
        if (!lacking || ++bad.count > TBadRows::FileLines)
            continue;
        QString line = QStringLiteral("Строка %1 | ").arg(i);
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
    return text + QStringLiteral("\r\nнекорректные строки сохранены в файле \"Некорректные "
                                 "строки\" на рабочем столе");
}

TOrderSheetRows ReadOrderSheetRows(const TCellArray& cells) {
    // One cell is no table: the spreadsheet application hands it out as a single value.
    if (cells.rowCount() * cells.columnCount() <= 1)
        throw Exception(QStringLiteral("В таблице заявки одна ячейка"));
    // Order sheets often carry a title above the header row; a sheet without any header would
    // make an order without positions.
    const int headerRow = FindHeaderRow(cells);
    if (headerRow == 0)
        throw Exception(QStringLiteral("В первых строках таблицы заявки нет заголовка"));
    TOrderSheetRows read;
    read.rows = CollectRows(cells, MapHeader(cells, headerRow), headerRow);
    DropBlankRows(read.rows);
    ReadNumbers(read.rows);
    read.bad = BadRowLines(read.rows, cells.columnCount());
    if (!read.bad.isEmpty())
        read.badRowsMessage = BadRowsMessage(read.bad.listed(TBadRows::MessageLines));
    return read;
}

} // namespace korvane
