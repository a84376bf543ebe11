#include "SheetBuilder.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace korvane {

QString sheetDamagedText(const QString& path, const QString& detail) {
    return QStringLiteral("Не удалось прочитать файл «%1»: файл повреждён или не является книгой "
                          "Excel (%2)")
        .arg(QDir::toNativeSeparators(path), detail);
}

QString sheetTooLargeText(const QString& path) {
    return QStringLiteral("Файл «%1» слишком велик для файла заявки: в нём больше %2 ячеек или "
                          "больше %3 МБ данных")
        .arg(QDir::toNativeSeparators(path))
        .arg(TSheetLimits::MaxCells)
        .arg(TSheetLimits::MaxFileBytes / (1024 * 1024));
}

void TSheetBuilder::damaged(const QString& detail) const {
    throw ESheetError(sheetDamagedText(FPath, detail));
}

void TSheetBuilder::tooLarge() const {
    throw ESheetError(sheetTooLargeText(FPath));
}

QByteArray TSheetBuilder::readFile() const {
    QFile file(FPath);
    if (!file.open(QIODevice::ReadOnly))
        damaged(file.errorString());
    if (file.size() > TSheetLimits::MaxFileBytes)
        tooLarge();
    return file.readAll();
}

void TSheetBuilder::add(int row, int column, const TCellValue& value) {
    if (row < 1 || row > MaxRow || column < 1 || column > MaxColumn)
        damaged(QStringLiteral("ячейка за пределами листа"));
    if (value.isEmpty())
        return;
    if (qint64(FEntries.size()) >= TSheetLimits::MaxCells)
        tooLarge();
    if (FEntries.empty()) {
        FTop = FBottom = row;
        FLeft = FRight = column;
    } else {
        FTop = std::min(FTop, row);
        FBottom = std::max(FBottom, row);
        FLeft = std::min(FLeft, column);
        FRight = std::max(FRight, column);
    }
    FEntries.push_back({row, column, value});
}

TCellArray TSheetBuilder::build() const {
    if (FEntries.empty())
        return TCellArray(1, 1);
    const qint64 rows = FBottom - FTop + 1;
    const qint64 columns = FRight - FLeft + 1;
    if (rows * columns > TSheetLimits::MaxCells)
        tooLarge();
    TCellArray cells{int(rows), int(columns)};
    cells.setOrigin(FTop, FLeft);
    for (const Entry& entry : FEntries)
        cells.set(entry.row - FTop + 1, entry.column - FLeft + 1, entry.value);
    return cells;
}

} // namespace korvane
