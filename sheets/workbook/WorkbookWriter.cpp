#include "WorkbookWriter.h"

#include "Exception.h"
#include "RegularFile.h"
#include "XlsxPackage.h"

#include <QSaveFile>
#include <algorithm>

// The workbook's sheets and their saving as .xlsx: the sheet model (Worksheet.h) written into the
// package (XlsxPackage.h).

namespace korvane {

TWorkbookWriter::TWorkbookWriter() {
    FSheets.push_back(std::make_unique<TWorksheetWriter>(QStringLiteral("Лист1")));
}

TWorkbookWriter::~TWorkbookWriter() = default;

QString TWorkbookWriter::newSheetName() const {
    int number = int(FSheets.size()) + 1;
    auto taken = [&](const QString& name) {
        return std::any_of(FSheets.begin(), FSheets.end(),
                           [&](const auto& sheet) { return sheet->name() == name; });
    };
    while (taken(QStringLiteral("Лист%1").arg(number)))
        ++number;
    return QStringLiteral("Лист%1").arg(number);
}

TWorksheetWriter& TWorkbookWriter::addWorksheet() {
    FSheets.insert(FSheets.begin() + FActive, std::make_unique<TWorksheetWriter>(newSheetName()));
    return *FSheets[FActive];
}

namespace {

// The workbook's file, written under a temporary name beside the target and put in its place
// only when complete, so that a failed save leaves an earlier file of that name as it was and
// nothing beside it. A link is written through; a folder, FIFO or device is never replaced.
class TWorkbookFile {
public:
    explicit TWorkbookFile(const QString& fileName)
        : FFileName(fileName), FFile(checkedTarget(fileName)) {
        if (!FFile.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Не удалось записать файл %1: %2")
                                .arg(fileName, FFile.errorString()));
    }
    QIODevice& device() { return FFile; }
    const QString& name() const { return FFileName; }
    void commit() {
        if (!FFile.commit())
            throw Exception(QStringLiteral("Не удалось записать файл %1: %2")
                                .arg(FFileName, FFile.errorString()));
    }

private:
    static QString checkedTarget(const QString& fileName) {
        if (fileName.trimmed().isEmpty())
            throw Exception(QStringLiteral("Не задано имя файла книги"));
        return RegularWriteTarget(fileName);
    }

    QString FFileName;
    QSaveFile FFile;
};

std::vector<QString> sheetNames(const std::vector<std::unique_ptr<TWorksheetWriter>>& sheets) {
    std::vector<QString> names;
    for (const auto& sheet : sheets)
        names.push_back(sheet->name());
    return names;
}

// A sheet kept in memory, written whole: its rows (a row without cells may still have its
// height, as the row a drawing fills), then its pictures.
void writeWholeSheet(TXlsxSheetPart& part, const TWorksheetWriter& sheet, bool selected) {
    int last = sheet.lastRowInUse();
    for (const auto& area : sheet.merges())
        last = std::max(last, area.lastRow);
    part.writeRows(sheet, 1, last, sheet.merges());
    for (const TSheetPicture& picture : sheet.pictures())
        part.addPicture(picture);
    part.finish(sheet, selected);
}

} // namespace

// The workbook being streamed: its file, and the streamed sheet's part, which takes the rows as
// they are finished and the pictures anchored in them.
class TWorkbookWriter::Stream : public TSheetStream {
public:
    Stream(const QString& fileName, int sheet)
        : FFile(fileName), FPackage(FFile.device(), FFile.name()), FSheet(sheet),
          FPart(std::make_unique<TXlsxSheetPart>(FPackage, sheet)) {}

    void writeRows(const TWorksheetWriter& sheet, int firstRow, int lastRow) override {
        // A streamed row is written once: its merged areas with it.
        std::vector<TWorksheetWriter::Area> merges;
        for (const auto& area : sheet.merges()) {
            if (area.firstRow < firstRow || area.firstRow > lastRow)
                continue;
            if (area.lastRow != area.firstRow)
                throw Exception(QStringLiteral("Объединение строк %1–%2 не записать потоком")
                                    .arg(area.firstRow)
                                    .arg(area.lastRow));
            merges.push_back(area);
        }
        FPart->writeRows(sheet, firstRow, lastRow, merges);
        for (const TSheetPicture& picture : sheet.pictures()) {
            if (picture.anchorRow >= firstRow && picture.anchorRow <= lastRow)
                FPart->addPicture(picture);
        }
    }

    // Writes the end of the streamed sheet and streams the next one, number `next`, which is put
    // right after it.
    void next(const TWorksheetWriter& finished, bool selected, int next) {
        FPart->finish(finished, selected);
        FFinished.push_back({FSheet, FPart->hasDrawing()});
        FPart.reset();
        FPart = std::make_unique<TXlsxSheetPart>(FPackage, next);
        FSheet = next;
    }

    // Writes the end of the streamed sheet, the other sheets whole and the workbook's own parts,
    // and puts the file in place.
    void finish(const std::vector<std::unique_ptr<TWorksheetWriter>>& sheets, int active) {
        std::vector<bool> drawings(sheets.size());
        for (size_t i = 0; i < sheets.size(); ++i) {
            const int number = int(i) + 1;
            const auto finished = std::find_if(FFinished.begin(), FFinished.end(),
                                               [&](const auto& f) { return f.first == number; });
            if (finished != FFinished.end()) {
                drawings[i] = finished->second;
            } else if (number == FSheet) {
                FPart->finish(*sheets[i], number == active);
                drawings[i] = FPart->hasDrawing();
            } else {
                TXlsxSheetPart part(FPackage, number);
                writeWholeSheet(part, *sheets[i], number == active);
                drawings[i] = part.hasDrawing();
            }
        }
        FPackage.finish(sheetNames(sheets), active, drawings);
        FFile.commit();
    }

private:
    TWorkbookFile FFile;
    TXlsxPackage FPackage;
    int FSheet;
    std::unique_ptr<TXlsxSheetPart> FPart;
    std::vector<std::pair<int, bool>> FFinished; // sheets streamed before: number, has a drawing
};

void TWorkbookWriter::streamActiveSheet(const QString& fileName, const TRowFormat& format) {
    if (FStream)
        throw Exception(QStringLiteral("Книга уже записывается"));
    TWorksheetWriter& sheet = activeSheet();
    sheet.setRowFormat(format);
    FStreamed = FActive;
    FStream = std::make_unique<Stream>(fileName, FStreamed + 1);
    sheet.setRowFormat(format, FStream.get());
}

TWorksheetWriter& TWorkbookWriter::streamNextSheet() {
    if (!FStream)
        throw Exception(QStringLiteral("Книга не записывается"));
    TWorksheetWriter& finished = *FSheets[FStreamed];
    finished.finishRemainingRows();
    const int next = FStreamed + 1;
    FSheets.insert(FSheets.begin() + next, std::make_unique<TWorksheetWriter>(newSheetName()));
    FStream->next(finished, FStreamed == FActive, next + 1);
    FStreamed = next;
    TWorksheetWriter& sheet = *FSheets[FStreamed];
    sheet.setRowFormat(finished.rowFormat(), FStream.get());
    return sheet;
}

void TWorkbookWriter::finishStream() {
    if (!FStream)
        throw Exception(QStringLiteral("Книга не записывается"));
    FSheets[FStreamed]->finishRemainingRows();
    FStream->finish(FSheets, FActive + 1);
    FStream.reset();
}

void TWorkbookWriter::saveAs(const QString& fileName) const {
    TWorkbookFile file(fileName);
    {
        TXlsxPackage package(file.device(), file.name());
        std::vector<bool> drawings;
        for (size_t i = 0; i < FSheets.size(); ++i) {
            TXlsxSheetPart part(package, int(i) + 1);
            writeWholeSheet(part, *FSheets[i], int(i) == FActive);
            drawings.push_back(part.hasDrawing());
        }
        package.finish(sheetNames(FSheets), FActive + 1, drawings);
    }
    file.commit();
}

} // namespace korvane
