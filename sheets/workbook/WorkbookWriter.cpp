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
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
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
    // A workbook kept in memory until it is closed; or, streamed, one whose rows go to temporary
    // files as they are written, in order, and are not kept.
    explicit XlsxFile(const QString& path, bool streamed = false) : FPath(QFile::encodeName(path)) {
        lxw_workbook_options options{};
        options.constant_memory = streamed ? LXW_TRUE : LXW_FALSE;
        FBook = xlsxwriter().workbook_new_opt(FPath.constData(), &options);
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

// Formats for the sheet's styles that have none yet; the default style needs none.
void addXlsxFormats(lxw_workbook* book, const QVector<TCellStyle>& styles,
                    std::vector<lxw_format*>& formats) {
    if (formats.empty())
        formats.push_back(nullptr);
    for (int i = int(formats.size()); i < styles.size(); ++i) {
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
}

void writeMerge(lxw_worksheet* ws, const TWorksheetWriter& sheet,
                const TWorksheetWriter::Area& area, const std::vector<lxw_format*>& formats) {
    check(xlsxwriter().worksheet_merge_range(
              ws, area.firstRow - 1, area.firstColumn - 1, area.lastRow - 1, area.lastColumn - 1,
              "", formats[sheet.styleIndex(area.firstRow, area.firstColumn)]),
          "merge");
}

void writeRow(lxw_worksheet* ws, const TWorksheetWriter& sheet, int r,
              const std::vector<lxw_format*>& formats) {
    if (sheet.rowHeight(r) != sheet.defaultRowHeight())
        check(xlsxwriter().worksheet_set_row(ws, r - 1, sheet.rowHeight(r), nullptr), "row");
    for (int c = 1; c <= sheet.columnsInUse(r); ++c) {
        const QVariant value = sheet.cell(r, c);
        lxw_format* format = formats[sheet.styleIndex(r, c)];
        if (value.isNull()) {
            if (format)
                check(xlsxwriter().worksheet_write_blank(ws, r - 1, c - 1, format), "cell");
        } else if (value.typeId() == QMetaType::Double) {
            check(xlsxwriter().worksheet_write_number(ws, r - 1, c - 1, value.toDouble(), format),
                  "cell");
        } else {
            // A stored text may be longer than a cell holds: it is shortened, not refused.
            const QString text = ShortenedText(value.toString(), TSheetLimits().maxCellChars);
            check(xlsxwriter().worksheet_write_string(ws, r - 1, c - 1, text.toUtf8().constData(),
                                                      format),
                  "cell");
        }
    }
}

void writeCells(lxw_worksheet* ws, const TWorksheetWriter& sheet,
                const std::vector<lxw_format*>& formats) {
    for (const auto& area : sheet.merges())
        writeMerge(ws, sheet, area, formats);
    // A row without cells may still have its height, as the row a drawing fills.
    for (int r = 1; r <= sheet.lastRowInUse(); ++r)
        writeRow(ws, sheet, r, formats);
}

// A row that nobody sized is as high as the sheet's default row. Written before any row.
void writeDefaultRowHeight(lxw_worksheet* ws, const TWorksheetWriter& sheet) {
    if (sheet.defaultRowHeight() == TWorksheetWriter::DefaultRowHeight)
        return;
    xlsxwriter().worksheet_set_default_row(ws, sheet.defaultRowHeight(), LXW_FALSE);
    // The default height alone moves no row against another, so libxlsxwriter may place each
    // picture by multiplying rather than by adding up every row above it, which over a sheet of
    // thousands of pictures is most of the saving's time. A row of a height of its own marks the
    // sheet again when it is written.
    ws->row_size_changed = LXW_FALSE;
}

// libxlsxwriter's tree of rows, for putting rows into it (its own functions are its own).
int compareRows(const lxw_row* a, const lxw_row* b) {
    return a->row_num < b->row_num ? -1 : a->row_num > b->row_num ? 1 : 0;
}
RB_GENERATE_INSERT_COLOR(lxw_table_rows, lxw_row, tree_pointers, static)
RB_GENERATE_INSERT(lxw_table_rows, lxw_row, tree_pointers, compareRows, static)

// libxlsxwriter places the pictures when the workbook is closed, from the heights of the rows it
// holds then; a streamed sheet holds none, so every picture would be placed as if each row had
// the default height, and one in a taller row would reach down over the rows below. The rows of a
// height of their own are therefore given back to it, heights only (they are written already:
// it writes nothing of them again and frees them with the sheet). The sheet stays marked as one
// of rows at the default height, so that each picture is placed by looking up only its own rows;
// the absolute position libxlsxwriter notes beside a picture's cells then counts the rows above
// at the default height, which the applications do not use (a picture goes where its cells are).
void keepRowHeightsForPlacing(lxw_worksheet* ws, const TWorksheetWriter& sheet) {
    for (const auto& [row, height] : sheet.rowHeights()) {
        auto* node = static_cast<lxw_row*>(std::calloc(1, sizeof(lxw_row)));
        auto* cells = static_cast<lxw_table_cells*>(std::calloc(1, sizeof(lxw_table_cells)));
        if (!node || !cells) {
            std::free(node);
            std::free(cells);
            throw std::bad_alloc();
        }
        RB_INIT(cells);
        node->row_num = lxw_row_t(row - 1);
        node->height = height;
        node->cells = cells;
        if (lxw_table_rows_RB_INSERT(ws->table, node)) {
            std::free(cells);
            std::free(node);
        }
    }
    ws->row_size_changed = LXW_FALSE;
}

void writeColumns(lxw_worksheet* ws, const TWorksheetWriter& sheet) {
    for (int c = 1; c <= sheet.columnsWithWidth(); ++c) {
        if (sheet.columnWidth(c) != TWorksheetWriter::DefaultColumnWidth)
            check(
                xlsxwriter().worksheet_set_column(ws, c - 1, c - 1, sheet.columnWidth(c), nullptr),
                "column");
    }
}

// Puts a picture file (a drawing's too) at its picture's place. libxlsxwriter sizes a picture as
// its pixels at 96 dpi times the scale, so the scale turns the picture's own size into the size
// asked for in points.
void insertPicture(lxw_worksheet* ws, const TSheetPicture& p, const QString& fileName) {
    const double pixelsPerPoint = TWorkbookWriter::PixelsPerInch / TWorkbookWriter::PointsPerInch;
    lxw_image_options options{};
    options.x_offset = int32_t(std::lround(p.offsetX * pixelsPerPoint));
    options.y_offset = int32_t(std::lround(p.offsetY * pixelsPerPoint));
    options.x_scale = p.width * pixelsPerPoint / (p.pixelWidth * 96.0 / p.dpiX);
    options.y_scale = p.height * pixelsPerPoint / (p.pixelHeight * 96.0 / p.dpiY);
    options.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
    // Without a text of its own a picture file is described by its name, a drawing by nothing.
    QByteArray description = p.description.toUtf8();
    options.description =
        p.description.isEmpty() && !p.fileName.isEmpty() ? nullptr : description.data();
    check(xlsxwriter().worksheet_insert_image_opt(ws, p.anchorRow - 1, p.anchorColumn - 1,
                                                  QFile::encodeName(fileName).constData(),
                                                  &options),
          "picture");
}

// Drawings that look alike are drawn once; the workbook then holds their picture file once too.
// All the sheet's drawings are handed to the painters first, so that they are painted on all
// cores while the pictures go in, in their order.
void writePictures(lxw_worksheet* ws, const TWorksheetWriter& sheet, TDrawnPictureFiles& drawn) {
    std::vector<std::shared_future<QString>> files;
    files.reserve(sheet.pictures().size());
    for (const TSheetPicture& p : sheet.pictures())
        files.push_back(p.drawing ? drawn.file(p.drawing) : std::shared_future<QString>());
    for (size_t i = 0; i < files.size(); ++i) {
        const TSheetPicture& p = sheet.pictures()[i];
        insertPicture(ws, p, files[i].valid() ? files[i].get() : p.fileName);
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

namespace {

// A file written beside the target and put in its place only when it is complete, so that a
// failed save leaves an earlier file of that name as it was.
class TReplacingFile {
public:
    explicit TReplacingFile(const QString& fileName)
        : FFileName(fileName), FTarget(checkedTarget(fileName)),
          FTemporary(QDir(FTarget.absolutePath())
                         .filePath(QStringLiteral(".~") + FTarget.fileName() +
                                   QStringLiteral(".XXXXXX"))) {
        if (!FTemporary.open())
            throw Exception(QStringLiteral("Не удалось записать файл %1: %2")
                                .arg(fileName, FTemporary.errorString()));
        FTemporary.close();
    }
    QString path() const { return FTemporary.fileName(); }
    void commit() {
        setUsualPermissions(FTemporary.fileName());
        if (std::rename(QFile::encodeName(FTemporary.fileName()).constData(),
                        QFile::encodeName(FTarget.absoluteFilePath()).constData()) != 0)
            throw Exception(QStringLiteral("Не удалось записать файл %1").arg(FFileName));
        FTemporary.setAutoRemove(false);
    }

private:
    static QFileInfo checkedTarget(const QString& fileName) {
        if (fileName.trimmed().isEmpty())
            throw Exception(QStringLiteral("Не задано имя файла книги"));
        // A link is written through; a folder, FIFO or device is never replaced.
        return QFileInfo(RegularWriteTarget(fileName));
    }

    QString FFileName;
    QFileInfo FTarget;
    QTemporaryFile FTemporary;
};

lxw_worksheet* addXlsxSheet(lxw_workbook* book, const TWorksheetWriter& sheet) {
    lxw_worksheet* ws =
        xlsxwriter().workbook_add_worksheet(book, sheet.name().toUtf8().constData());
    if (!ws)
        throw Exception(QStringLiteral("Не удалось добавить лист %1").arg(sheet.name()));
    return ws;
}

// A sheet kept in memory, written whole.
void writeSheet(lxw_workbook* book, lxw_worksheet* ws, const TWorksheetWriter& sheet,
                TDrawnPictureFiles& drawn) {
    std::vector<lxw_format*> formats;
    addXlsxFormats(book, sheet.styles(), formats);
    writeDefaultRowHeight(ws, sheet);
    writeColumns(ws, sheet);
    writeCells(ws, sheet, formats);
    writePictures(ws, sheet, drawn);
    writePageSetup(ws, sheet);
}

} // namespace

// The workbook being streamed: its file, the streamed sheet's formats so far, and its pictures in
// the order the sheet placed them, each waiting until its file is painted.
class TWorkbookWriter::Stream : public TSheetStream {
public:
    Stream(const QString& fileName, const std::vector<std::unique_ptr<TWorksheetWriter>>& sheets,
           const TWorksheetWriter& streamed)
        : FFile(fileName), FBook(FFile.path(), true) {
        // libxlsxwriter writes the sheets in the order they are added.
        for (const auto& sheet : sheets)
            FSheets.push_back(addXlsxSheet(FBook.get(), *sheet));
        const auto at = std::find_if(sheets.begin(), sheets.end(),
                                     [&](const auto& sheet) { return sheet.get() == &streamed; });
        FSheet = FSheets[size_t(at - sheets.begin())];
        // Rows at the default height are written without one; it must be known before the first.
        writeDefaultRowHeight(FSheet, streamed);
    }

    void writeRows(const TWorksheetWriter& sheet, int firstRow, int lastRow) override {
        addXlsxFormats(FBook.get(), sheet.styles(), FFormats);
        for (int r = firstRow; r <= lastRow; ++r) {
            // A streamed row is written once: its merged areas with it, before its cells.
            for (const auto& area : sheet.merges()) {
                if (area.firstRow != r)
                    continue;
                if (area.lastRow != r)
                    throw Exception(QStringLiteral("Объединение строк %1–%2 не записать потоком")
                                        .arg(area.firstRow)
                                        .arg(area.lastRow));
                writeMerge(FSheet, sheet, area, FFormats);
            }
            writeRow(FSheet, sheet, r, FFormats);
        }
        for (const TSheetPicture& picture : sheet.pictures()) {
            if (picture.anchorRow < firstRow || picture.anchorRow > lastRow)
                continue;
            FWaiting.push_back({picture, picture.drawing ? FDrawn.file(picture.drawing)
                                                         : std::shared_future<QString>()});
            FWaiting.back().picture.drawing.reset();
        }
        insertPictures(false);
    }

    void finish(const std::vector<std::unique_ptr<TWorksheetWriter>>& sheets,
                const TWorksheetWriter& streamed, bool active) {
        insertPictures(true);
        keepRowHeightsForPlacing(FSheet, streamed);
        writeColumns(FSheet, streamed);
        writePageSetup(FSheet, streamed);
        TDrawnPictureFiles drawn;
        for (size_t i = 0; i < sheets.size(); ++i) {
            if (sheets[i].get() != &streamed)
                writeSheet(FBook.get(), FSheets[i], *sheets[i], drawn);
        }
        if (active)
            xlsxwriter().worksheet_activate(FSheet);
        FBook.close();
        FFile.commit();
    }

private:
    // Inserts the pictures whose files are ready, in their order; with too many waiting, or at
    // the end, waits for them.
    void insertPictures(bool all) {
        while (!FWaiting.empty()) {
            Waiting& next = FWaiting.front();
            const bool ready = !next.file.valid() || next.file.wait_for(std::chrono::seconds(0)) ==
                                                         std::future_status::ready;
            if (!ready && !all && int(FWaiting.size()) <= FDrawn.busyLimit())
                return;
            insertPicture(FSheet, next.picture,
                          next.file.valid() ? next.file.get() : next.picture.fileName);
            FWaiting.pop_front();
        }
    }

    struct Waiting {
        TSheetPicture picture;
        std::shared_future<QString> file; // a drawing's PNG; none for a picture file
    };
    TReplacingFile FFile;
    XlsxFile FBook;
    std::vector<lxw_worksheet*> FSheets;
    lxw_worksheet* FSheet = nullptr;
    std::vector<lxw_format*> FFormats;
    std::deque<Waiting> FWaiting;
    TDrawnPictureFiles FDrawn; // last, so that painting stops before the rest goes
};

void TWorkbookWriter::streamActiveSheet(const QString& fileName, const TRowFormat& format) {
    if (FStream)
        throw Exception(QStringLiteral("Книга уже записывается"));
    TWorksheetWriter& sheet = activeSheet();
    sheet.setRowFormat(format);
    FStream = std::make_unique<Stream>(fileName, FSheets, sheet);
    sheet.setRowFormat(format, FStream.get());
}

void TWorkbookWriter::finishStream() {
    if (!FStream)
        throw Exception(QStringLiteral("Книга не записывается"));
    activeSheet().finishRemainingRows();
    FStream->finish(FSheets, activeSheet(), true);
    FStream.reset();
}

void TWorkbookWriter::saveAs(const QString& fileName) const {
    TReplacingFile file(fileName);
    {
        TDrawnPictureFiles drawn;
        XlsxFile book(file.path());
        for (const auto& sheet : FSheets) {
            lxw_worksheet* ws = addXlsxSheet(book.get(), *sheet);
            writeSheet(book.get(), ws, *sheet, drawn);
            if (sheet.get() == FSheets[FActive].get())
                xlsxwriter().worksheet_activate(ws);
        }
        book.close();
    }
    file.commit();
}

} // namespace korvane
