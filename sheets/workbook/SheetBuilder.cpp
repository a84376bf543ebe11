/*
 * Collects the cells a reader finds, in any order, and turns them into one array that covers just
 * the used range. Each added cell is checked against the sheet's bounds and the limits on cells
 * and text before it is stored, so an oversized file is refused while it is being read. Failures
 * leave as ESheetError with a message for the user that names the file.
 */
#include "SheetBuilder.h"

#include "RegularFile.h"

#include <QDir>
#include <algorithm>

namespace korvane {

QString sheetDamagedText(const QString& path, const QString& detail) {
    return QStringLiteral("Не удалось прочитать файл «%1»: файл повреждён или не является книгой "
                          "Excel (%2)")
        .arg(QDir::toNativeSeparators(path), detail);
}

QString sheetTooLargeText(const QString& path, const TSheetLimits& limits) {
    return QStringLiteral("Файл «%1» слишком велик для файла заявки: в нём больше %2 ячеек или "
                          "больше %3 МБ данных")
        .arg(QDir::toNativeSeparators(path))
        .arg(limits.maxCells)
        .arg(limits.maxFileBytes / (1024 * 1024));
}

// A reader may hand over the XML reader's own English text as the detail.
void TSheetBuilder::damaged(const QString& detail) const {
    throw ESheetError(sheetDamagedText(FPath, detail));
}

void TSheetBuilder::tooLarge() const {
    throw ESheetError(sheetTooLargeText(FPath, FLimits));
}

void TSheetBuilder::tooLarge(const QString& detail) const {
    throw ESheetError(QStringLiteral("Файл «%1» слишком велик для файла заявки: %2")
                          .arg(QDir::toNativeSeparators(FPath), detail));
}

void TSheetBuilder::notATable() const {
    throw ESheetError(QStringLiteral("Активный лист книги «%1» не является таблицей")
                          .arg(QDir::toNativeSeparators(FPath)));
}

void TSheetBuilder::unreadableKind(const QString& kind) const {
    throw ESheetError(
        QStringLiteral("Файл «%1» — %2, такие книги не читаются: откройте его в Excel "
                       "или LibreOffice и сохраните как книгу Excel (.xlsx)")
            .arg(QDir::toNativeSeparators(FPath), kind));
}

void TSheetBuilder::passwordProtected() const {
    damaged(QStringLiteral("книга защищена паролем"));
}

// Letters are digits of base 26 without a zero, hence the c - 1: column 28 gives B, then A, so row
// 5 there is "AB5".
QString SheetCellReference(int row, int column) {
    QString letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

QByteArray TSheetBuilder::readFile() const {
    try {
        return ReadRegularFile(FPath, FLimits.maxFileBytes);
    } catch (const EFileError& e) {
        // tooLarge throws, so the line below is reached only by the other file errors, which keep
        // their own message.
        if (e.kind() == EFileError::Kind::TooLarge)
            tooLarge();
        throw ESheetError(e.message());
    }
}

void TSheetBuilder::countText(qint64 characters, qint64& total) {
    if (characters > FLimits.maxCellChars)
        tooLarge(QStringLiteral("в ячейке больше %1 знаков").arg(FLimits.maxCellChars));
    total += characters;
    if (total > FLimits.maxTextChars)
        tooLarge(QStringLiteral("в ячейках больше %1 знаков текста").arg(FLimits.maxTextChars));
}

// Shared text has its own total, apart from the text of the cells; each of the two may reach
// maxTextChars.
void TSheetBuilder::countSharedText(qint64 characters) {
    countText(characters, FSharedText);
}

void TSheetBuilder::add(int row, int column, const TCellValue& value) {
    if (row < 1 || row > MaxRow || column < 1 || column > MaxColumn)
        damaged(QStringLiteral("ячейка за пределами листа"));
    // An empty value is dropped before the range is updated, so it neither counts as a cell nor
    // stretches the used range.
    if (value.isEmpty())
        return;
    if (qint64(FEntries.size()) >= FLimits.maxCells)
        tooLarge();
    countText(value.asText().size(), FCellText);
    if (FEntries.empty()) {
        FTop = FBottom = row;
        FLeft = FRight = column;
    } else {
        FTop = std::min(FTop, row);
        FBottom = std::max(FBottom, row);
        FLeft = std::min(FLeft, column);
        FRight = std::max(FRight, column);
    }
    // The used range grows with every cell: refused as soon as it spans too many.
    if (qint64(FBottom - FTop + 1) * (FRight - FLeft + 1) > FLimits.maxCells)
        tooLarge();
    FEntries.push_back({row, column, value});
}

// Indexes only the entries added since the last call, so lookups can be mixed with adding. The key
// holds the row in its upper 32 bits and the column in the lower. For a cell added twice the later
// entry wins; one never added gives an empty value.
TCellValue TSheetBuilder::valueAt(int row, int column) {
    for (; FIndexed < qsizetype(FEntries.size()); ++FIndexed) {
        const Entry& entry = FEntries[size_t(FIndexed)];
        FIndex.insert(quint64(entry.row) << 32 | quint32(entry.column), FIndexed);
    }
    const auto found = FIndex.constFind(quint64(row) << 32 | quint32(column));
    return found == FIndex.constEnd() ? TCellValue() : FEntries[size_t(*found)].value;
}

void TSheetBuilder::reserve(qint64 cells) {
    // Only a hint: a count that is negative or above the limit is clamped, so a false one cannot
    // claim excessive memory.
    FEntries.reserve(size_t(std::clamp<qint64>(cells, 0, FLimits.maxCells)));
}

TCellArray TSheetBuilder::build() const {
    if (FEntries.empty())
        return TCellArray(1, 1);
    TCellArray cells{FBottom - FTop + 1, FRight - FLeft + 1};
    cells.setOrigin(FTop, FLeft);
    // Sheet positions become one-based positions in the array: with the range starting at row 3,
    // column 2, the cell at row 4, column 3 goes to (2, 2).
    for (const Entry& entry : FEntries)
        cells.set(entry.row - FTop + 1, entry.column - FLeft + 1, entry.value);
    return cells;
}

} // namespace korvane
