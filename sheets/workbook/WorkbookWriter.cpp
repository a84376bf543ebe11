#include "WorkbookWriter.h"

#include "DrawnPictures.h"
#include "Exception.h"
#include "RegularFile.h"
#include "SheetReader.h"
#include "ShortenedText.h"
#include "XlsxWriterLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <utility>

// The workbook's sheets and their saving as .xlsx: the sheet model (Worksheet.h) written through
// libxlsxwriter.

namespace korvane {

namespace {

void check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR)
        throw Exception(
            QStringLiteral("Ошибка записи книги (%1): %2")
                .arg(QString::fromUtf8(what), QString::fromUtf8(xlsxwriter().lxw_strerror(error))));
}

// Owns a libxlsxwriter workbook: closing writes the file and frees the workbook, so it is done
// on every path.
class XlsxFile {
public:
    explicit XlsxFile(const QString& path) : FPath(QFile::encodeName(path)) {
        FBook = xlsxwriter().workbook_new(FPath.constData());
        if (!FBook)
            throw Exception(QStringLiteral("Не удалось создать книгу %1").arg(path));
    }
    ~XlsxFile() {
        if (FBook)
            xlsxwriter().workbook_close(FBook);
    }
    XlsxFile(const XlsxFile&) = delete;
    XlsxFile& operator=(const XlsxFile&) = delete;
    lxw_workbook* get() const { return FBook; }
    void close() {
        lxw_workbook* book = std::exchange(FBook, nullptr);
        check(xlsxwriter().workbook_close(book), "save");
    }

private:
    QByteArray FPath;
    lxw_workbook* FBook = nullptr;
};

uint8_t xlsxAlignment(THorizontalAlignment alignment) {
    switch (alignment) {
    case THorizontalAlignment::General:
        return LXW_ALIGN_NONE;
    case THorizontalAlignment::Left:
        return LXW_ALIGN_LEFT;
    case THorizontalAlignment::Center:
        return LXW_ALIGN_CENTER;
    case THorizontalAlignment::Right:
        return LXW_ALIGN_RIGHT;
    case THorizontalAlignment::Fill:
        return LXW_ALIGN_FILL;
    case THorizontalAlignment::Justify:
        return LXW_ALIGN_JUSTIFY;
    case THorizontalAlignment::CenterAcrossSelection:
        return LXW_ALIGN_CENTER_ACROSS;
    }
    return LXW_ALIGN_NONE;
}

std::vector<lxw_format*> xlsxFormats(lxw_workbook* book, const QVector<TCellStyle>& styles) {
    std::vector<lxw_format*> formats{nullptr}; // the default style needs no format
    for (int i = 1; i < styles.size(); ++i) {
        const TCellStyle& s = styles[i];
        lxw_format* format = xlsxwriter().workbook_add_format(book);
        xlsxwriter().format_set_font_name(format, s.fontName.toUtf8().constData());
        xlsxwriter().format_set_font_size(format, s.fontSize);
        if (s.bold)
            xlsxwriter().format_set_bold(format);
        if (s.border)
            xlsxwriter().format_set_border(format, LXW_BORDER_THIN);
        if (s.alignment != THorizontalAlignment::General)
            xlsxwriter().format_set_align(format, xlsxAlignment(s.alignment));
        formats.push_back(format);
    }
    return formats;
}

void writeCells(lxw_worksheet* ws, const TWorksheetWriter& sheet,
                const std::vector<lxw_format*>& formats) {
    for (const auto& area : sheet.merges()) {
        check(xlsxwriter().worksheet_merge_range(
                  ws, area.firstRow - 1, area.firstColumn - 1, area.lastRow - 1,
                  area.lastColumn - 1, "",
                  formats[sheet.styleIndex(area.firstRow, area.firstColumn)]),
              "merge");
    }
    // A row without cells may still have its height, as the row a drawing fills.
    for (int r = 1; r <= std::max(sheet.rowsInUse(), sheet.rowsWithHeight()); ++r) {
        if (sheet.rowHeight(r) != TWorksheetWriter::DefaultRowHeight)
            check(xlsxwriter().worksheet_set_row(ws, r - 1, sheet.rowHeight(r), nullptr), "row");
        for (int c = 1; c <= sheet.columnsInUse(r); ++c) {
            const QVariant value = sheet.cell(r, c);
            lxw_format* format = formats[sheet.styleIndex(r, c)];
            if (value.isNull()) {
                if (format)
                    check(xlsxwriter().worksheet_write_blank(ws, r - 1, c - 1, format), "cell");
            } else if (value.typeId() == QMetaType::Double) {
                check(
                    xlsxwriter().worksheet_write_number(ws, r - 1, c - 1, value.toDouble(), format),
                    "cell");
            } else {
                // A stored text may be longer than a cell holds: it is shortened, not refused.
                const QString text = ShortenedText(value.toString(), TSheetLimits().maxCellChars);
                check(xlsxwriter().worksheet_write_string(ws, r - 1, c - 1,
                                                          text.toUtf8().constData(), format),
                      "cell");
            }
        }
    }
}

void writeColumns(lxw_worksheet* ws, const TWorksheetWriter& sheet) {
    for (int c = 1; c <= sheet.columnsWithWidth(); ++c) {
        if (sheet.columnWidth(c) != TWorksheetWriter::DefaultColumnWidth)
            check(
                xlsxwriter().worksheet_set_column(ws, c - 1, c - 1, sheet.columnWidth(c), nullptr),
                "column");
    }
}

// libxlsxwriter sizes a picture as its pixels at 96 dpi times the scale, so the scale turns the
// picture's own size into the size asked for in points. Drawings that look alike are drawn once;
// the workbook then holds their picture file once too.
void writePictures(lxw_worksheet* ws, const TWorksheetWriter& sheet, TDrawnPictures& drawn) {
    const double pixelsPerPoint = TWorkbookWriter::PixelsPerInch / TWorkbookWriter::PointsPerInch;
    for (const TSheetPicture& p : sheet.pictures()) {
        const QByteArray* png = p.drawing ? &drawn.png(*p.drawing) : nullptr;
        lxw_image_options options{};
        options.x_offset = int32_t(std::lround(p.offsetX * pixelsPerPoint));
        options.y_offset = int32_t(std::lround(p.offsetY * pixelsPerPoint));
        options.x_scale = p.width * pixelsPerPoint / (p.pixelWidth * 96.0 / p.dpiX);
        options.y_scale = p.height * pixelsPerPoint / (p.pixelHeight * 96.0 / p.dpiY);
        options.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
        QByteArray description = p.description.toUtf8();
        options.description = p.description.isEmpty() ? nullptr : description.data();
        if (png)
            check(xlsxwriter().worksheet_insert_image_buffer_opt(
                      ws, p.anchorRow - 1, p.anchorColumn - 1,
                      reinterpret_cast<const unsigned char*>(png->constData()), size_t(png->size()),
                      &options),
                  "picture");
        else
            check(xlsxwriter().worksheet_insert_image_opt(ws, p.anchorRow - 1, p.anchorColumn - 1,
                                                          QFile::encodeName(p.fileName).constData(),
                                                          &options),
                  "picture");
    }
}

void writePageSetup(lxw_worksheet* ws, const TWorksheetWriter& sheet) {
    const TPageSetup& setup = sheet.pageSetup();
    if (setup.paper > 0)
        xlsxwriter().worksheet_set_paper(ws, uint8_t(setup.paper));
    if (setup.orientation == TPageSetup::Orientation::Landscape)
        xlsxwriter().worksheet_set_landscape(ws);
    if (setup.fitToPage())
        xlsxwriter().worksheet_fit_to_pages(ws, uint16_t(setup.fitPagesWide),
                                            uint16_t(setup.fitPagesTall));
    xlsxwriter().worksheet_set_margins(ws, setup.marginLeft, setup.marginRight, setup.marginTop,
                                       setup.marginBottom);
    lxw_header_footer_options header{};
    header.margin = setup.marginHeader;
    lxw_header_footer_options footer{};
    footer.margin = setup.marginFooter;
    if (!setup.header.isEmpty())
        check(xlsxwriter().worksheet_set_header_opt(ws, setup.header.toUtf8().constData(), &header),
              "header");
    if (!setup.footer.isEmpty())
        check(xlsxwriter().worksheet_set_footer_opt(ws, setup.footer.toUtf8().constData(), &footer),
              "footer");
    // The list of breaks ends with a 0; a break before the first row means nothing.
    std::vector<lxw_row_t> breaks;
    for (int row : setup.rowBreaks) {
        if (row > 1 && int(breaks.size()) < TPageSetup::MaxBreaks)
            breaks.push_back(lxw_row_t(row - 1));
    }
    if (!breaks.empty()) {
        breaks.push_back(0);
        check(xlsxwriter().worksheet_set_h_pagebreaks(ws, breaks.data()), "page breaks");
    }
}

// New files get the permissions an ordinary file of this user gets.
void setUsualPermissions(const QString& path) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
}

} // namespace

TWorkbookWriter::TWorkbookWriter() {
    FSheets.push_back(std::make_unique<TWorksheetWriter>(QStringLiteral("Лист1")));
}

TWorkbookWriter::~TWorkbookWriter() = default;

TWorksheetWriter& TWorkbookWriter::addWorksheet() {
    int number = int(FSheets.size()) + 1;
    auto taken = [&](const QString& name) {
        return std::any_of(FSheets.begin(), FSheets.end(),
                           [&](const auto& sheet) { return sheet->name() == name; });
    };
    while (taken(QStringLiteral("Лист%1").arg(number)))
        ++number;
    FSheets.insert(FSheets.begin() + FActive,
                   std::make_unique<TWorksheetWriter>(QStringLiteral("Лист%1").arg(number)));
    return *FSheets[FActive];
}

void TWorkbookWriter::saveAs(const QString& fileName) const {
    if (fileName.trimmed().isEmpty())
        throw Exception(QStringLiteral("Не задано имя файла книги"));
    // A link is written through; a folder, FIFO or device is never replaced.
    const QFileInfo target(RegularWriteTarget(fileName));
    QTemporaryFile temporary(
        QDir(target.absolutePath())
            .filePath(QStringLiteral(".~") + target.fileName() + QStringLiteral(".XXXXXX")));
    if (!temporary.open())
        throw Exception(QStringLiteral("Не удалось записать файл %1: %2")
                            .arg(fileName, temporary.errorString()));
    temporary.close();
    {
        TDrawnPictures drawn;
        XlsxFile file(temporary.fileName());
        for (const auto& sheet : FSheets) {
            lxw_worksheet* ws =
                xlsxwriter().workbook_add_worksheet(file.get(), sheet->name().toUtf8().constData());
            if (!ws)
                throw Exception(QStringLiteral("Не удалось добавить лист %1").arg(sheet->name()));
            const auto formats = xlsxFormats(file.get(), sheet->styles());
            writeColumns(ws, *sheet);
            writeCells(ws, *sheet, formats);
            writePictures(ws, *sheet, drawn);
            writePageSetup(ws, *sheet);
            if (sheet.get() == FSheets[FActive].get())
                xlsxwriter().worksheet_activate(ws);
        }
        file.close();
    }
    setUsualPermissions(temporary.fileName());
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw Exception(QStringLiteral("Не удалось записать файл %1").arg(fileName));
    temporary.setAutoRemove(false);
}

} // namespace korvane
