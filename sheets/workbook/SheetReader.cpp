/*
 * Chooses a reader for a workbook by the file's first bytes, falling back on the name's suffix
 * where they match no known signature. ReadActiveSheet has the builder load the file, lets the
 * chosen reader fill it with cells, and returns the block the builder lays out. The builder
 * carries the path and limits through both steps. Content of any other kind ends in an exception.
 */
#include "SheetReader.h"

#include "SheetBuilder.h"

#include <QDir>
#include <QFileInfo>

namespace korvane {

namespace {

enum class SheetKind { Xlsx, Xls, Csv, OldXls, Unknown };

// Excel 2.x to 4.0 wrote a bare record stream, not a compound file: it begins with their BOF
// record, four or six bytes long.
QString oldXlsKind(const QByteArray& head) {
    // Bytes 2 and 3 are the record's length and bytes 0 and 1 its type, low byte first: 09 04 06
    // 00 is type 0x0409, length 6. The quint8 casts keep a byte above 7F from turning negative.
    if (head.size() < 4 || (head[2] != 4 && head[2] != 6) || head[3] != 0)
        return QString();
    return OldExcelKind(quint8(head[0]) | quint8(head[1]) << 8);
}

SheetKind kindOf(const QString& path, const QByteArray& head) {
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return SheetKind::Xlsx;
    if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return SheetKind::Xls;
    if (!oldXlsKind(head).isEmpty())
        return SheetKind::OldXls;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return SheetKind::Csv;
    return SheetKind::Unknown;
}

} // namespace

TCellArray ReadActiveSheet(const QString& path, const TSheetLimits& limits) {
    TSheetBuilder builder(path, limits);
    const QByteArray file = builder.readFile();
    switch (kindOf(path, file.left(8))) {
    case SheetKind::Xlsx:
        ReadXlsxSheet(builder, file);
        return builder.build();
    case SheetKind::Xls:
        ReadXlsSheet(builder, file);
        return builder.build();
    case SheetKind::Csv:
        ReadCsvSheet(builder, file);
        return builder.build();
    case SheetKind::OldXls:
        // Does not return, so control cannot run on into the next case.
        builder.unreadableKind(oldXlsKind(file.left(8)));
    case SheetKind::Unknown:
        break;
    }
    throw ESheetError(QStringLiteral("Файл «%1» не является книгой Excel (.xlsx, .xls) или файлом "
                                     "CSV")
                          .arg(QDir::toNativeSeparators(path)));
}

} // namespace korvane
