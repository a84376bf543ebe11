#include "SheetReader.h"

#include "SheetBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane {

namespace {

enum class SheetKind { Xlsx, Xls, Csv, Unknown };

SheetKind kindOf(const QString& path, const QByteArray& head) {
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return SheetKind::Xlsx;
    if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return SheetKind::Xls;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return SheetKind::Csv;
    return SheetKind::Unknown;
}

} // namespace

TCellArray ReadActiveSheet(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ESheetError(QStringLiteral("Не удалось открыть файл «%1»: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.size() > TSheetLimits::MaxFileBytes)
        throw ESheetError(sheetTooLargeText(path));
    const QByteArray head = file.read(8);
    file.close();
    switch (kindOf(path, head)) {
    case SheetKind::Xlsx:
        return ReadXlsxSheet(path);
    case SheetKind::Xls:
        return ReadXlsSheet(path);
    case SheetKind::Csv:
        return ReadCsvSheet(path);
    case SheetKind::Unknown:
        break;
    }
    throw ESheetError(QStringLiteral("Файл «%1» не является книгой Excel (.xlsx, .xls) или файлом "
                                     "CSV")
                          .arg(QDir::toNativeSeparators(path)));
}

} // namespace korvane
