/*
 * Fills workbooks through TWorkbookWriter, saves them into a temporary folder and compares what is
 * read back from the file with what was put in. The read-back goes mostly through XlsxInspector,
 * once through the program's own reader and in a few places through raw zip entries. A workbook
 * reaches the disk in two ways: kept whole and written by saveAs, or streamed. Streaming begins
 * with streamActiveSheet, hands over rows with finishRows while the sheet is being filled, then
 * fits columns and sets up pages, and ends with finishStream. The failure tests also list the
 * folder, so that a damaged earlier file or a forgotten temporary one shows up.
 */
#include "WorkbookWriter.h"
#include "Exception.h"
#include "FileKinds.h"
#include "SheetReader.h"
#include "XlsxInspector.h"
#include <QFileInfo>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// The file measures drawings in EMU, 914400 to an inch, so a pixel at 96 dpi is 914400 / 96 =
// 9525.
constexpr qint64 EmuPerPixel = 9525;

// Where a picture of a saved sheet stands and how large it is, in pixels.
struct PicturePlace {
    int row, column;
    // Brace lists fill these in order, the column offset before the row offset: {5, 2, 10, 4, 144,
    // 48} is cell B5, 10 px to the right and 4 px down.
    qint64 columnOffset, rowOffset, width, height;
};

// Compares pictures by position, so the places have to be listed in the order the pictures were
// added.
void expectPlaces(const QVector<XlsxPicture>& pictures, const std::vector<PicturePlace>& places) {
    // Guards the indexing below. A failed ASSERT leaves this helper but not the test that called
    // it, which is why the callers check the count themselves before they index the pictures.
    ASSERT_EQ(pictures.size(), qsizetype(places.size()));
    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(i);
        const XlsxPicture& p = pictures[qsizetype(i)];
        EXPECT_EQ(p.row, places[i].row);
        EXPECT_EQ(p.column, places[i].column);
        EXPECT_EQ(p.columnOffset, places[i].columnOffset * EmuPerPixel);
        EXPECT_EQ(p.rowOffset, places[i].rowOffset * EmuPerPixel);
        EXPECT_EQ(p.width, places[i].width * EmuPerPixel);
        EXPECT_EQ(p.height, places[i].height * EmuPerPixel);
    }
}

// GoogleTest builds a new fixture for each test, so a test starts with an empty folder of its own
// and may reuse file names such as "book.xlsx" freely.
class WorkbookWriterTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // A picture file of the given pixel size, at 96 dpi.
    QString picture(const QString& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        // Qt stores the resolution in dots per metre: 96 / 0.0254 = 3779.5, rounded up to 3780.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        const QString file = path(name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_TRUE(image.save(file));
        return file;
    }

    // Saves the book and opens the result in one step. A second call with the same name replaces
    // the first file, so a test that compares two workbooks gives them different names.
    XlsxInspector saved(const TWorkbookWriter& book, const QString& name = "book.xlsx") {
        book.saveAs(path(name));
        return XlsxInspector(path(name));
    }

    // Names of the files in the test's folder, hidden ones included so that a hidden temporary
    // file is noticed. Subfolders are left out, and so are FIFOs, which QDir lists only when asked
    // for system entries. The list comes sorted by name, so it can be compared with a fixed list.
    QStringList folderEntries() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Deletes the folder with everything in it when the fixture goes away, after failed tests too.
    QTemporaryDir dir;
};

TEST_F(WorkbookWriterTest, AddedSheetComesFirstAndActiveBesidesTheNewWorkbooksSheet) {
    TWorkbookWriter book;
    ASSERT_EQ(book.sheetCount(), 1);
    TWorksheetWriter& added = book.addWorksheet();
    added.setCell(1, 1, QStringLiteral("первый"));
    EXPECT_EQ(&book.activeSheet(), &added);
    // Sheets are counted from 1, and the added sheet takes number 1, pushing the workbook's own
    // sheet to number 2.
    EXPECT_EQ(&book.worksheet(1), &added);

    const XlsxInspector file = saved(book);
    ASSERT_EQ(file.sheetCount(), 2);
    EXPECT_EQ(file.activeSheet(), 1);
    EXPECT_EQ(file.sheet(1).name, added.name());
    // Sheet names must differ within a workbook, so the added sheet may not take the name of the
    // one already there.
    EXPECT_NE(file.sheet(1).name, file.sheet(2).name);
    EXPECT_EQ(file.sheet(1).text(1, 1), "первый");
    EXPECT_TRUE(file.sheet(2).cells.isEmpty());
}

TEST_F(WorkbookWriterTest, CellsKeepTextsAndNumbersAndAnEmptyTextClears) {
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    sheet.setCell(1, 1, QStringLiteral(" Фиброцементные плиты")); // leading blank kept
    sheet.setCell(1, 2, QStringLiteral("3000"));                  // numeric-looking text stays text
    sheet.setCell(2, 4, 72.0);
    sheet.setCell(2, 5, 49.5);
    sheet.setCell(3, 1, QStringLiteral("x"));
    // Setting an empty text over a value removes the value, so A3 reads back as empty rather than
    // as a text of no length.
    sheet.setCell(3, 1, QString());
    // Covers A5:C6 with the outer list as rows. Empty strings among the values leave their cells
    // empty, and "1,5" must stay a text even though it looks like a number with a decimal comma.
    sheet.range(5, 1, 6, 3)
        .setValue({{QStringLiteral("a"), 1.5, QString()},
                   {QString(), QStringLiteral("b"), QStringLiteral("1,5")}});

    // Read back with the program's own reader; the used range starts at A1.
    book.saveAs(path("book.xlsx"));
    const TCellArray cells = ReadActiveSheet(path("book.xlsx"));
    ASSERT_EQ(cells.firstRow(), 1);
    ASSERT_EQ(cells.firstColumn(), 1);
    // Row 6 comes from the range assignment, column 5 from the 49.5 in E2: the size spans the
    // furthest row and the furthest column, even though they belong to different cells.
    EXPECT_EQ(cells.rowCount(), 6);
    EXPECT_EQ(cells.columnCount(), 5);
    EXPECT_EQ(cells.at(1, 1), TCellValue::text(QStringLiteral(" Фиброцементные плиты")));
    EXPECT_EQ(cells.at(1, 2), TCellValue::text(QStringLiteral("3000")));
    EXPECT_EQ(cells.at(2, 4), TCellValue::number(72));
    EXPECT_EQ(cells.at(2, 5), TCellValue::number(49.5));
    EXPECT_TRUE(cells.at(3, 1).isEmpty());
    EXPECT_EQ(cells.at(5, 1), TCellValue::text(QStringLiteral("a")));
    EXPECT_EQ(cells.at(5, 2), TCellValue::number(1.5));
    EXPECT_TRUE(cells.at(5, 3).isEmpty());
    EXPECT_TRUE(cells.at(6, 1).isEmpty());
    EXPECT_EQ(cells.at(6, 3), TCellValue::text(QStringLiteral("1,5")));
}

TEST_F(WorkbookWriterTest, RangeAssignmentRejectsAnArrayOfAnotherShape) {
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    const struct {
        const char* name;
        QVector<QVector<QVariant>> values;
    } cases[] = {
        {"too few rows", {{1.0, 2.0}}},
        {"too many rows", {{1.0, 2.0}, {1.0, 2.0}, {1.0, 2.0}}},
        {"a short row", {{1.0, 2.0}, {1.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(sheet.range(1, 1, 2, 2).setValue(c.values), Exception);
        // The shape has to be checked before the first value is stored. In the "short row" case
        // the first row fits, so a writer that checked while copying would leave 1.0 in A1.
        EXPECT_TRUE(sheet.cell(1, 1).isNull());
    }
    // Rows and columns count from 1, so 0 is outside the sheet just as MaxColumns + 1 is.
    EXPECT_THROW(sheet.setCell(0, 1, 1.0), Exception);
    EXPECT_THROW(sheet.setCell(1, TWorksheetWriter::MaxColumns + 1, 1.0), Exception);
}

TEST_F(WorkbookWriterTest, MergeKeepsTheTopLeftValueAndTakesInOverlappingAreas) {
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    sheet.setCell(3, 3, QStringLiteral("keep"));
    sheet.setCell(3, 5, QStringLiteral("dropped"));
    // Goes through select() and selection() instead of merging the range directly, to show that
    // the selection stands for the same cells. The merges further down use the range itself.
    sheet.range(3, 3, 3, 8).select();
    sheet.selection().setMergeCells(true);
    EXPECT_EQ(sheet.cell(3, 3).toString(), "keep");
    EXPECT_TRUE(sheet.cell(3, 5).isNull());

    sheet.range(10, 1, 10, 2).setMergeCells(true);
    // The merged result is the rectangle around both areas. A10:B10 and B10:C11 become A10:C11,
    // which takes in A11 although neither area covered it, because merged areas may not overlap in
    // a workbook.
    sheet.range(10, 2, 11, 3).setMergeCells(true); // overlaps: one area A10:C11
    ASSERT_EQ(sheet.merges().size(), 2u);
    // The sheet is copied out because the inspector returned by saved() is a temporary that is
    // gone at the end of this statement.
    const XlsxSheet s = saved(book).sheet(1);
    EXPECT_EQ(s.merges, (QStringList{"C3:H3", "A10:C11"}));
    EXPECT_EQ(s.text(3, 3), "keep");
    EXPECT_FALSE(s.value(3, 5).isValid());
}

TEST_F(WorkbookWriterTest, UsedRangeSpansValuesFormatsAndMerges) {
    struct Case {
        const char* name;
        std::function<void(TWorksheetWriter&)> fill;
        // The expected corners of the used range, both inclusive. An empty sheet still has a used
        // range, the single cell A1.
        int row, column, lastRow, lastColumn;
    };
    const Case cases[] = {
        {"empty sheet", [](TWorksheetWriter&) {}, 1, 1, 1, 1},
        {"one value", [](TWorksheetWriter& s) { s.setCell(4, 2, 1.0); }, 4, 2, 4, 2},
        {"values and a merge reaching further",
         [](TWorksheetWriter& s) {
             // The values in B1 and A3 give the top row and the left column, and the merge C3:H3
             // gives the last column, so the corner A1 belongs to the range although it is blank.
             s.setCell(1, 2, QStringLiteral("a"));
             s.setCell(3, 1, QStringLiteral("b"));
             s.range(3, 3, 3, 8).setMergeCells(true);
         },
         1, 1, 3, 8},
        {"a bordered blank below the values",
         [](TWorksheetWriter& s) {
             s.setCell(2, 2, QStringLiteral("a"));
             // A border counts as use even on blank cells: the value in B2 gives the top row 2,
             // while A5:G6 supplies column 1, row 6 and column 7.
             s.range(5, 1, 6, 7).setBorderLineStyle(TBorderLineStyle::Continuous);
         },
         2, 1, 6, 7},
        {"a cleared value leaves no trace",
         [](TWorksheetWriter& s) {
             s.setCell(2, 2, QStringLiteral("a"));
             s.setCell(9, 9, QStringLiteral("b"));
             // The cleared I9 must not stretch the range, which falls back to B2 alone.
             s.setCell(9, 9, QString());
         },
         2, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWorkbookWriter book;
        TWorksheetWriter& sheet = book.addWorksheet();
        c.fill(sheet);
        const TSheetRange used = sheet.usedRange();
        EXPECT_EQ(used.row(), c.row);
        EXPECT_EQ(used.column(), c.column);
        EXPECT_EQ(used.lastRow(), c.lastRow);
        EXPECT_EQ(used.lastColumn(), c.lastColumn);
    }
}

TEST_F(WorkbookWriterTest, FormatsOfARangeReachTheFileCellByCell) {
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    sheet.range(1, 1, 2, 3)
        .setValue({{QStringLiteral("Длина"), QStringLiteral("Ширина"), QString()},
                   {QStringLiteral("3000"), QStringLiteral("1200"), QString()}});
    sheet.range(1, 1, 2, 3).select();
    // Borders cover rows 1 and 2 with the blank column C, which is what makes the used range three
    // columns wide later. Row 3 is filled afterwards and stays without a border.
    sheet.selection().setBorderLineStyle(TBorderLineStyle::Continuous);
    sheet.setCell(3, 1, QStringLiteral("ИТОГО:"));
    // Taken after the total row is filled, so that it spans A1:C3. A range taken before that would
    // end at row 2 and leave the total unformatted.
    TSheetRange used = sheet.usedRange();
    used.setFontName(QStringLiteral("Calibri"));
    used.setFontSize(14);
    used.setFontBold(true);
    used.setHorizontalAlignment(THorizontalAlignment::Left);

    const XlsxSheet s = saved(book).sheet(1);
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c) {
            SCOPED_TRACE(QString("cell %1,%2").arg(r).arg(c).toStdString());
            const XlsxCell cell = s.cell(r, c);
            ASSERT_TRUE(s.has(r, c)); // formatted blanks are written too
            EXPECT_EQ(cell.fontName, "Calibri");
            EXPECT_EQ(cell.fontSize, 14);
            EXPECT_TRUE(cell.bold);
            EXPECT_EQ(cell.alignment, "left");
            // The font and alignment set on the whole range must add to the earlier borders, not
            // replace them, and must not give row 3 a border it did not have.
            EXPECT_EQ(cell.thinBorder, r <= 2);
        }
    }
    // Formatting stops at the edge of the range: neither the row below nor the column to the right
    // gets cells in the file.
    EXPECT_FALSE(s.has(4, 1));
    EXPECT_FALSE(s.has(1, 4));
    // Rows fit the larger font.
    EXPECT_DOUBLE_EQ(s.rowHeights.value(1), 18.75);
    EXPECT_DOUBLE_EQ(s.rowHeights.value(3), 18.75);
    EXPECT_FALSE(s.rowHeights.contains(4));
}

TEST_F(WorkbookWriterTest, FormatValuesOutsideTheApplicationsRangesAreRefused) {
    TWorkbookWriter book;
    TSheetRange r = book.addWorksheet().range(1, 1, 1, 1);
    EXPECT_THROW(r.setFontSize(0), Exception);
    // A cast can bring a number into the enum that is none of the permitted alignments, so the
    // setter has to check the value itself.
    EXPECT_THROW(r.setHorizontalAlignment(THorizontalAlignment(0)), Exception);
    EXPECT_THROW(r.setHorizontalAlignment(THorizontalAlignment(8)), Exception);
}

TEST_F(WorkbookWriterTest, AutoFitFollowsTheWidestTextOfTheRangeAndIgnoresMergedCells) {
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    sheet.setCell(1, 1, QStringLiteral("Номер партии, смена:"));
    sheet.setCell(2, 1, QStringLiteral("Цвет"));
    sheet.setCell(1, 2, QStringLiteral("1"));
    sheet.setCell(3, 3, QStringLiteral(" Фиброцементные плиты, очень длинный текст"));
    // The long text in C3 now belongs to C3:H3 and is not a measure for column C alone, so the
    // column keeps its default width.
    sheet.range(3, 3, 3, 8).setMergeCells(true);
    sheet.setCell(40, 2, QStringLiteral("очень длинный текст вне диапазона подбора"));
    TSheetRange fitted = sheet.range(1, 1, 3, 8);
    fitted.autoFitColumns();
    const double small = sheet.columnWidth(1);
    // The text has 20 characters and widths are counted in characters, so the fitted width lies
    // around 20. The bounds are loose because the exact figure depends on the font's metrics.
    EXPECT_GT(small, 15);
    EXPECT_LT(small, 30);
    EXPECT_LT(sheet.columnWidth(2), 5); // only "1" counts; row 40 is outside the range
    EXPECT_DOUBLE_EQ(sheet.columnWidth(3), TWorksheetWriter::DefaultColumnWidth); // merged only
    EXPECT_DOUBLE_EQ(sheet.columnWidth(9), TWorksheetWriter::DefaultColumnWidth); // not fitted

    fitted.setFontSize(14);
    fitted.setFontBold(true);
    // Fitting is not repeated by itself when the font changes, so the test fits again and expects
    // the larger bold font to need clearly more room.
    fitted.autoFitColumns();
    EXPECT_GT(sheet.columnWidth(1), small * 1.2);

    const XlsxSheet s = saved(book).sheet(1);
    // The file counts the cell padding into the width.
    EXPECT_NEAR(s.columnWidths.value(1), sheet.columnWidth(1), 1.0);
    // A column left at the default width gets no entry of its own in the file.
    EXPECT_FALSE(s.columnWidths.contains(3));
}

TEST_F(WorkbookWriterTest, PictureSitsAtTheCellUnderItsCornerWithTheSizeAskedFor) {
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    const QString logo = picture("logo.png", 144, 48);
    // Cell tops at 15 pt per row, lefts at 48 pt (64 px) per default column.
    EXPECT_DOUBLE_EQ(sheet.cellTop(20, 1), 19 * 15.0);
    EXPECT_DOUBLE_EQ(sheet.cellLeft(20, 3), 2 * 48.0);
    // Sizes are given in points and checked in pixels, 4/3 px to a point at 96 dpi: 108 x 36 pt is
    // 144 x 48 px, and 54 x 18 pt is 72 x 24 px.
    sheet.addPicture(logo, sheet.cellLeft(1, 1), sheet.cellTop(1, 1), 108, 36);
    sheet.addPicture(logo, sheet.cellLeft(20, 1), sheet.cellTop(20, 1), 54, 18);
    // The position falls 7.5 pt past the left edge of column 2 (48 pt) and 3 pt below the top of
    // row 5 (60 pt), which gives offsets of 10 px and 4 px.
    sheet.addPicture(logo, 48 + 7.5, 15 * 4 + 3, 108, 36);       // inside B5, 10 px and 4 px in
    sheet.addPicture(logo, TCellAnchor{4000, 7, 6, 3}, 108, 36); // 8 px and 4 px into G4000
    // Rows growing afterwards keep the pictures at their cells.
    sheet.range(1, 1, 30, 2).setFontSize(14);

    const XlsxSheet s = saved(book).sheet(1);
    ASSERT_EQ(s.pictures.size(), 4);
    expectPlaces(s.pictures, {
                                 {1, 1, 0, 0, 144, 48},
                                 {20, 1, 0, 0, 72, 24},
                                 {5, 2, 10, 4, 144, 48},
                                 {4000, 7, 8, 4, 144, 48},
                             });
}

// A drawing of the program: a frame and a block of colour on white.
class BlockDrawing : public TSheetDrawing {
public:
    // The colour is the one thing in which two of these drawings differ, and key() is made from
    // it, so two objects of the same colour count as one look.
    explicit BlockDrawing(QColor colour) : FColour(colour) {}
    QSize pixels() const override { return {80, 60}; }
    void paint(QPainter& painter) const override {
        painter.setPen(Qt::black);
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so 79 x
        // 59 fills the 80 x 60 image exactly to its last row and column.
        painter.drawRect(QRect(0, 0, 79, 59));
        painter.fillRect(QRect(10, 10, 30, 20), FColour);
    }
    // Names the look of the drawing. Drawings with equal keys share one stored image, so whatever
    // changes what paint() draws has to change the key as well.
    QString key() const override { return FColour.name(); }

private:
    QColor FColour;
};

TEST_F(WorkbookWriterTest, ADrawingReachesTheFileAsAPictureOfItsPixelsAtItsCell) {
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    const auto green = std::make_shared<BlockDrawing>(Qt::darkGreen);
    sheet.addDrawing(green, {3, 9}, 60, 45, QStringLiteral("Поддон 1"));
    // A separate object with the same key as the first, shown at half size: 30 x 22.5 pt is 40 x
    // 30 px, and the offsets of 1.5 and 0.75 pt become 2 px and 1 px. The scaling belongs to the
    // place, so the stored image stays 80 x 60.
    sheet.addDrawing(std::make_shared<BlockDrawing>(Qt::darkGreen), {30, 9, 1.5, 0.75}, 30, 22.5,
                     QStringLiteral("Поддон 2"));
    sheet.addDrawing(std::make_shared<BlockDrawing>(Qt::red), {60, 2}, 60, 45, QString());

    const XlsxSheet s = saved(book).sheet(1);
    ASSERT_EQ(s.pictures.size(), 3);
    expectPlaces(s.pictures, {
                                 {3, 9, 0, 0, 80, 60},
                                 {30, 9, 2, 1, 40, 30},
                                 {60, 2, 0, 0, 80, 60},
                             });
    EXPECT_EQ(s.pictures[0].description, "Поддон 1");
    EXPECT_EQ(s.pictures[1].description, "Поддон 2");
    EXPECT_EQ(s.pictures[2].description, "");
    // The file holds the drawing's pixels, painted on white.
    QImage painted(green->pixels(), QImage::Format_RGB32);
    painted.fill(Qt::white);
    {
        // The painter must finish before the image is read, so the block ends its life here.
        QPainter painter(&painted);
        green->paint(painter);
    }
    QImage first;
    ASSERT_TRUE(first.loadFromData(s.pictures[0].file));
    // Both images are brought to the same pixel format first, because QImage's comparison also
    // looks at the format.
    EXPECT_EQ(first.convertToFormat(QImage::Format_RGB32), painted);
    EXPECT_EQ(s.pictures[1].file, s.pictures[0].file);
    QImage red;
    ASSERT_TRUE(red.loadFromData(s.pictures[2].file));
    // The pixel (20, 20) lies inside the coloured block, which covers x from 10 to 39 and y from
    // 10 to 29.
    EXPECT_EQ(red.pixel(20, 20), QColor(Qt::red).rgb());
}

TEST_F(WorkbookWriterTest, APictureOrDrawingOutsideTheSheetOrOfNoSizeIsRefused) {
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    const QString logo = picture("logo.png", 16, 16);
    const auto drawing = std::make_shared<BlockDrawing>(Qt::blue);
    const struct {
        // The anchor's fields are row, column, then the offsets to the right and down. Each case
        // breaks one rule and keeps the rest valid, so a missing check cannot hide behind another.
        TCellAnchor at;
        double width, height;
    } places[] = {
        {{0, 1}, 10, 10},
        {{1, 0}, 10, 10},
        {{TWorksheetWriter::MaxRows + 1, 1}, 10, 10},
        {{1, TWorksheetWriter::MaxColumns + 1}, 10, 10},
        {{1, 1, -1, 0}, 10, 10},
        {{1, 1, 0, -0.5}, 10, 10},
        {{1, 1}, 0, 10},
        {{1, 1}, 10, -1},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(::testing::Message()
                     << place.at.row << " " << place.at.column << " " << place.at.offsetX << " "
                     << place.at.offsetY << " " << place.width << " " << place.height);
        EXPECT_THROW(sheet.addPicture(logo, place.at, place.width, place.height), Exception);
        EXPECT_THROW(sheet.addDrawing(drawing, place.at, place.width, place.height, "d"),
                     Exception);
    }
    EXPECT_THROW(sheet.addDrawing(nullptr, {1, 1}, 10, 10, "none"), Exception);
    // The overload that takes a position in points has to refuse a place left of the sheet too.
    EXPECT_THROW(sheet.addPicture(logo, -1, 0, 10, 10), Exception);
    // A refused call must add nothing. A picture left behind would turn up at the next save.
    EXPECT_TRUE(sheet.pictures().empty());
}

TEST_F(WorkbookWriterTest, APictureThatCannotBeReadIsRefusedWhenAdded) {
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    QFile text(path("not-a-picture.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain text");
    text.close();
    // Three kinds of unreadable picture: a missing file, a file whose content is no image in spite
    // of its extension, and a folder.
    for (const QString& file : {path("missing.png"), path("not-a-picture.png"), dir.path()}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_THROW(sheet.addPicture(file, 0, 0, 10, 10), Exception);
    }
    EXPECT_TRUE(sheet.pictures().empty());
}

TEST_F(WorkbookWriterTest, SavingReplacesAnExistingFileWhateverItsExtension) {
    for (const QString& name : {QString("report.xlsx"), QString("report.xls"), QString("report")}) {
        SCOPED_TRACE(name.toStdString());
        QFile old(path(name));
        // Puts a file in the way, so the save has to replace it. Its content is no workbook, which
        // makes a file left unreplaced fail when it is opened.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file");
        old.close();
        TWorkbookWriter book;
        book.addWorksheet().setCell(1, 1, name);
        EXPECT_EQ(saved(book, name).sheet(1).text(1, 1), name);
    }
    // The three names and nothing else: the replaced files stay under their own names and no
    // temporary file remains beside them.
    EXPECT_EQ(folderEntries(), (QStringList{"report", "report.xls", "report.xlsx"}));
}

TEST_F(WorkbookWriterTest, AFailedSaveLeavesTheEarlierFileAndNoLeftovers) {
    QFile old(path("report.xlsx"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();
    const QString logo = picture("logo.png", 16, 16);
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    sheet.setCell(1, 1, QStringLiteral("новый"));
    sheet.addPicture(logo, 0, 0, 12, 12);
    // The picture was readable when it was added, so adding succeeds. The file is needed again at
    // the save, which therefore fails after the work has begun.
    ASSERT_TRUE(QFile::remove(logo)); // the picture vanishes before the save

    EXPECT_THROW(book.saveAs(path("report.xlsx")), Exception);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "an older file");
    // The logo is gone as well, so the earlier report is the one file that may be left in the
    // folder.
    EXPECT_EQ(folderEntries(), QStringList{"report.xlsx"});
}

// A stored text longer than a cell holds is shortened, "…" marking the cut, instead of failing.
TEST_F(WorkbookWriterTest, ATextLongerThanACellHoldsIsShortened) {
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    // One character past the limit is already too many. The cut leaves 32,766 characters and the
    // mark, together the 32,767 that a cell holds; the text beside it has exactly that length and
    // must come through unchanged.
    sheet.setCell(1, 1, QString(40'000, QChar(0x44F)));
    sheet.setCell(1, 2, QString(32'767, QChar(0x44E)));
    const XlsxInspector file = saved(book);
    EXPECT_EQ(file.sheet(1).text(1, 1), QString(32'766, QChar(0x44F)) + QChar(0x2026));
    EXPECT_EQ(file.sheet(1).text(1, 2), QString(32'767, QChar(0x44E)));
}

// A link is written through and stays a link; a FIFO, a device or a link that leads nowhere is
// refused and left as it was.
TEST_F(WorkbookWriterTest, ALinkIsWrittenThroughAndOnlyRegularFilesAreReplaced) {
    TWorkbookWriter book;
    book.addWorksheet().setCell(1, 1, QStringLiteral("через ссылку"));
    ASSERT_TRUE(makeLinkToEmptyFile(path("link.xlsx"), path("target.xlsx")));
    book.saveAs(path("link.xlsx"));
    // Replacing the link itself with a new file would lose the link and leave the target empty, so
    // both ends are checked.
    EXPECT_TRUE(QFileInfo(path("link.xlsx")).isSymLink());
    EXPECT_EQ(XlsxInspector(path("target.xlsx")).sheet(1).text(1, 1), "через ссылку");

    ASSERT_TRUE(makeFifo(path("fifo.xlsx")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path("null.xlsx")));
    ASSERT_TRUE(QFile::link(path("nowhere.xlsx"), path("dangling.xlsx")));
    // Pairs each target with a part of the message it must give. The link to /dev/null gets the
    // message for a non-regular file, so it is judged by what it leads to, not by being a link.
    for (const auto& [name, expected] : {std::pair{"fifo.xlsx", "не является обычным файлом"},
                                         std::pair{"null.xlsx", "не является обычным файлом"},
                                         std::pair{"dangling.xlsx", "несуществующий файл"}}) {
        // Written out instead of using EXPECT_THROW because the message is examined too.
        try {
            book.saveAs(path(name));
            ADD_FAILURE() << name << ": saved";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(expected)))
                << name << ": " << e.what();
        }
    }
    EXPECT_TRUE(isFifo(path("fifo.xlsx")));
    EXPECT_EQ(QFileInfo(path("null.xlsx")).symLinkTarget(), QStringLiteral("/dev/null"));
    EXPECT_TRUE(QFileInfo(path("dangling.xlsx")).isSymLink());
    // The refused save must not create the file that the dangling link names.
    EXPECT_FALSE(QFileInfo::exists(path("nowhere.xlsx")));
    EXPECT_EQ(folderEntries().filter(QStringLiteral(".~")), QStringList());
}

TEST_F(WorkbookWriterTest, SavingIntoAFolderThatCannotTakeTheFileFails) {
    QFile plain(path("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    TWorkbookWriter book;
    book.addWorksheet().setCell(1, 1, 1.0);
    // A folder that does not exist, a plain file in the place of a folder, a folder given as the
    // file, and no name at all.
    for (const QString& target :
         {path("no such folder/report.xlsx"), path("plain/report.xlsx"), dir.path(), QString()}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_THROW(book.saveAs(target), Exception);
    }
    EXPECT_EQ(folderEntries(), QStringList{"plain"});
}

TEST_F(WorkbookWriterTest, PageSetupReachesTheFileAndANewSheetHasNone) {
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    sheet.setCell(1, 1, "A");
    // A reference to the sheet's own page setup, so the assignments below take effect without
    // being handed back.
    TPageSetup& page = sheet.pageSetup();
    page.paper = TPageSetup::A4;
    page.orientation = TPageSetup::Orientation::Landscape;
    page.fitPagesWide = 1;
    // Zero pages tall sets no limit: the sheet is shrunk to one page in width and runs over as
    // many pages as its rows need.
    page.fitPagesTall = 0;
    page.marginLeft = page.marginRight = 0.4;
    page.marginTop = page.marginBottom = 0.6;
    page.marginHeader = page.marginFooter = 0.25;
    // In headers "&" starts a code, and "&D" would print the date. literal() doubles the sign, so
    // "R&D" is stored as "R&&D" and prints as typed, while the codes outside the call stay codes.
    page.header = "&L" + TPageSetup::literal("Заказ R&D") + "&RПоддон &P";
    page.footer = "&Cстр. &P из &N";
    page.rowBreaks = {1, 20, 37}; // a break before the first row means nothing

    // The local variable takes the name of the fixture's method, so the method has to be called
    // through this.
    const XlsxInspector saved = this->saved(book);
    const XlsxPageSetup& s = saved.sheet(1).page;
    EXPECT_EQ(s.paperSize, 9);
    EXPECT_EQ(s.orientation, "landscape");
    EXPECT_TRUE(s.fitToPage);
    EXPECT_EQ(s.fitToWidth, 1);
    EXPECT_EQ(s.fitToHeight, 0);
    EXPECT_EQ(s.margins.value("left"), 0.4);
    EXPECT_EQ(s.margins.value("bottom"), 0.6);
    EXPECT_EQ(s.margins.value("header"), 0.25);
    EXPECT_EQ(s.header, "&LЗаказ R&&D&RПоддон &P");
    EXPECT_EQ(s.footer, "&Cстр. &P из &N");
    EXPECT_EQ(s.rowBreaks, (QVector<int>{20, 37}));

    // The workbook's own sheet prints as a new sheet does.
    const XlsxPageSetup& plain = saved.sheet(2).page;
    EXPECT_FALSE(plain.fitToPage);
    EXPECT_EQ(plain.paperSize, 0);
    EXPECT_TRUE(plain.header.isEmpty());
    EXPECT_TRUE(plain.rowBreaks.isEmpty());
}

TEST_F(WorkbookWriterTest, ASheetKeepsAsManyPageBreaksAsTheFileFormatAllows) {
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.addWorksheet();
    // Adds 1100 breaks at the even rows 2 to 2200, more than are kept. The surplus is dropped from
    // the end, so the last one kept is at row 2 * MaxBreaks.
    for (int row = 2; row <= 2 * 1100; row += 2)
        sheet.pageSetup().rowBreaks.push_back(row);
    const XlsxPageSetup s = saved(book).sheet(1).page;
    ASSERT_EQ(s.rowBreaks.size(), TPageSetup::MaxBreaks);
    EXPECT_EQ(s.rowBreaks.first(), 2);
    EXPECT_EQ(s.rowBreaks.last(), 2 * TPageSetup::MaxBreaks);
}

} // namespace

// Blocks of a sheet like the layout sheets: labels and numbers, a bordered table, a title merged
// across a row, a picture file and a drawing at the block's first row, and an empty row between
// blocks; drawings of every other block look alike. Every third block, the last among them, ends
// with a tall row of a height of its own that a drawing fills, below its last cell.
void writeBlock(TWorksheetWriter& sheet, int block, const QString& logo) {
    // A block takes nine rows. Block 3 starts at row 28: label 28, merged title 29, table 31 to
    // 34, tall row 35 and the empty row 36.
    const int r = 1 + block * 9;
    sheet.setCell(r, 2, QStringLiteral("Блок"));
    sheet.setCell(r, 3, block + 0.5);
    sheet.range(r + 1, 3, r + 1, 6).setMergeCells(true);
    sheet.setCell(r + 1, 3, QStringLiteral("заголовок через несколько столбцов"));
    TSheetRange table = sheet.range(r + 3, 1, r + 6, 4);
    QVector<QVector<QVariant>> values;
    // The last column holds i letters, so the first row of the table has a blank cell there that
    // exists because of its border.
    for (int i = 0; i < 4; ++i)
        values.append({QString::number(block * 100 + i), QStringLiteral("ширина"), 3.25 * i,
                       QString(i, QLatin1Char('x'))});
    table.setValue(values);
    table.setBorderLineStyle(TBorderLineStyle::Continuous);
    sheet.addPicture(logo, TCellAnchor{r, 1}, 54, 18);
    // Odd blocks share the red look, while even blocks get a blue of their own, so the streamed
    // file has to handle both a repeated image and a new one after earlier rows are gone.
    sheet.addDrawing(std::make_shared<BlockDrawing>(block % 2 ? Qt::red : QColor(0, 0, 40 + block)),
                     {r, 8}, 60, 45, QStringLiteral("Блок %1").arg(block));
    if (block % 3 == 0) {
        // The height differs from block to block, so a height written to the wrong row shows. The
        // drawing starts 4 pt down and is 110 pt high, ending at 114 pt, within the 120 pt or more
        // of the row.
        sheet.setRowHeight(r + 7, 120 + block);
        sheet.addDrawing(std::make_shared<BlockDrawing>(QColor(0, 80, 0)), {r + 7, 1, 3, 4}, 200,
                         110, QStringLiteral("Ряд %1").arg(block));
    }
}

// What a reader of the file sees of a sheet, rows at their heights whatever says them.
void expectSameSheets(const XlsxSheet& kept, const XlsxSheet& streamed, int lastRow) {
    // The loop below walks the kept cells alone, so comparing the keys first is what catches a
    // cell that exists only in the streamed sheet.
    EXPECT_EQ(kept.cells.keys(), streamed.cells.keys());
    for (auto it = kept.cells.begin(); it != kept.cells.end(); ++it) {
        SCOPED_TRACE(
            QStringLiteral("%1,%2").arg(it.key().first).arg(it.key().second).toStdString());
        const XlsxCell b = streamed.cells.value(it.key());
        EXPECT_EQ(it->value, b.value);
        EXPECT_EQ(it->fontName, b.fontName);
        EXPECT_EQ(it->fontSize, b.fontSize);
        EXPECT_EQ(it->bold, b.bold);
        EXPECT_EQ(it->thinBorder, b.thinBorder);
        EXPECT_EQ(it->alignment, b.alignment);
    }
    EXPECT_EQ(kept.merges, streamed.merges);
    EXPECT_EQ(kept.columnWidths, streamed.columnWidths);
    for (int r = 1; r <= lastRow; ++r)
        EXPECT_EQ(kept.rowHeight(r), streamed.rowHeight(r)) << "row " << r;
    // The same index is used for both lists below, so the counts must agree before the loop
    // starts.
    ASSERT_EQ(kept.pictures.size(), streamed.pictures.size());
    for (qsizetype i = 0; i < kept.pictures.size(); ++i) {
        SCOPED_TRACE(i);
        const XlsxPicture &a = kept.pictures[i], &b = streamed.pictures[i];
        EXPECT_EQ(std::tuple(a.row, a.column, a.rowOffset, a.columnOffset, a.width, a.height),
                  std::tuple(b.row, b.column, b.rowOffset, b.columnOffset, b.width, b.height));
        // The far corner is worked out from the rows' heights when the file is closed.
        EXPECT_EQ(std::tuple(a.toRow, a.toColumn, a.toRowOffset, a.toColumnOffset),
                  std::tuple(b.toRow, b.toColumn, b.toRowOffset, b.toColumnOffset));
        EXPECT_EQ(a.description, b.description);
        EXPECT_EQ(a.file, b.file);
    }
    EXPECT_EQ(kept.page.header, streamed.page.header);
    EXPECT_EQ(kept.page.rowBreaks, streamed.page.rowBreaks);
}

TEST_F(WorkbookWriterTest, AStreamedSheetIsTheSheetFormattedAndFittedAtTheEnd) {
    constexpr int Blocks = 40;
    const QString logo = picture("logo.png", 72, 24);
    // Streamed rows are written as soon as they are finished and cannot be formatted afterwards,
    // so their font, alignment and last column are given in advance. The kept sheet gets the same
    // values at its end.
    TRowFormat format;
    format.lastColumn = 6;
    format.fontName = QStringLiteral("Calibri");
    format.fontSize = 14;
    format.bold = true;
    format.alignment = THorizontalAlignment::Left;
    // Puts a break before the first row of each block except the first: rows 10, 19 and so on up
    // to 352.
    auto setUpPages = [](TWorksheetWriter& sheet) {
        sheet.pageSetup().header = QStringLiteral("&LБлоки");
        for (int block = 1; block < Blocks; ++block)
            sheet.pageSetup().rowBreaks.push_back(1 + block * 9);
    };

    // Kept whole, then its used range formatted and fitted.
    TWorkbookWriter kept;
    TWorksheetWriter& whole = kept.addWorksheet();
    for (int block = 0; block < Blocks; ++block)
        writeBlock(whole, block, logo);
    TSheetRange used = whole.usedRange();
    // The format was announced with six columns, and the two sheets can match only if the kept one
    // really ends there. Column 6 comes from the merged title C:F; the pictures further right do
    // not count.
    ASSERT_EQ(used.lastColumn(), format.lastColumn);
    used.setFontName(format.fontName);
    used.setFontSize(format.fontSize);
    used.setFontBold(true);
    used.setHorizontalAlignment(format.alignment);
    used.autoFitColumns();
    setUpPages(whole);
    const int lastRow = used.lastRow();

    // Streamed: each block's rows finished and written as soon as the block is done.
    TWorkbookWriter streamed;
    TWorksheetWriter& sheet = streamed.addWorksheet();
    streamed.streamActiveSheet(path("streamed.xlsx"), format);
    for (int block = 0; block < Blocks; ++block) {
        writeBlock(sheet, block, logo);
        // Finishing a block includes the empty row after it: block 0 ends at row 9. The last block
        // stops at the used range's last row, 358, where the kept sheet's formatting ends too,
        // which leaves the tall row 359 to the end of the stream.
        sheet.finishRows(block + 1 == Blocks ? lastRow : 9 + block * 9);
        // Nothing of the finished rows stays.
        EXPECT_EQ(sheet.cell(2 + block * 9, 3), QVariant());
        // Only the last block's drawing below the used range waits for the end.
        EXPECT_EQ(sheet.pictures().size(), block + 1 == Blocks ? 1u : 0u);
        EXPECT_TRUE(sheet.merges().empty());
    }
    // A finished row is already written, so a late value is refused instead of being lost
    // silently.
    EXPECT_THROW(sheet.setCell(lastRow, 1, QStringLiteral("поздно")), Exception);
    // Called when the last row is finished, because a column's width depends on the texts of the
    // whole sheet, which by now are no longer held as cells.
    sheet.fitFinishedColumns();
    setUpPages(sheet);
    // What the end of the sheet decides is taken from the rows let go too.
    EXPECT_EQ(sheet.usedRange().lastRow(), lastRow);
    EXPECT_EQ(sheet.usedRange().lastColumn(), format.lastColumn);
    EXPECT_DOUBLE_EQ(sheet.usedWidthPoints(), whole.usedWidthPoints());
    // Completes the file. The inspector below can open it only after this call.
    streamed.finishStream();

    const XlsxInspector a = saved(kept, "kept.xlsx"), b(path("streamed.xlsx"));
    ASSERT_EQ(b.sheetCount(), 2);
    EXPECT_EQ(b.activeSheet(), 1);
    EXPECT_EQ(a.sheet(1).name, b.sheet(1).name);
    EXPECT_EQ(a.sheet(2).name, b.sheet(2).name);
    // The last block's tall row lies below the used range, and is written all the same.
    expectSameSheets(a.sheet(1), b.sheet(1), lastRow + 1);
    // Row 5 is a table row of block 0 and has the height that the 14 pt font asks for.
    EXPECT_EQ(b.sheet(1).rowHeight(5), 18.75);
    EXPECT_EQ(b.sheet(1).rowHeight(1 + 39 * 9 + 7), 120 + 39);
    // A drawing in a tall row ends within it, whatever the rows above it.
    const XlsxPicture& tallest = b.sheet(1).pictures.last();
    EXPECT_EQ(std::tuple(tallest.row, tallest.toRow), std::tuple(1 + 39 * 9 + 7, 1 + 39 * 9 + 7));
}

namespace {

// The names of a package's entries.
QStringList packageEntries(const QString& fileName) {
    QuaZip zip(fileName);
    // EXPECT because the function returns a value. A package that does not open is reported here
    // and not only by the comparisons that follow.
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    return zip.getFileNameList();
}

// A drawing whose painting fails, as when the painter runs out of memory.
class FailingDrawing : public BlockDrawing {
public:
    FailingDrawing() : BlockDrawing(Qt::gray) {}
    void paint(QPainter&) const override {
        throw Exception(QStringLiteral("Рисунок не нарисован"));
    }
    // Differs from the "#rrggbb" names that BlockDrawing uses as keys, so this drawing cannot be
    // taken for one already painted and paint() is really called.
    QString key() const override { return QStringLiteral("failing"); }
};

} // namespace

// A picture file placed twice and drawings that look alike are stored once, whichever rows they
// were streamed with, and each place shows that one picture.
TEST_F(WorkbookWriterTest, APictureSharedByTwoPlacesIsStoredOnce) {
    const QString logo = picture("logo.png", 72, 24);
    // Both ways of writing go through the same checks. The second pass replaces the file of the
    // first.
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "streamed" : "kept");
        TWorkbookWriter book;
        TWorksheetWriter& sheet = book.addWorksheet();
        if (stream)
            book.streamActiveSheet(path("shared.xlsx"), TRowFormat{3});
        for (int block = 0; block < 3; ++block) {
            // Blocks start at rows 1, 5 and 9. Each adds the logo and then its drawing, so the
            // logos are pictures 0, 2 and 4 and the drawings 1, 3 and 5.
            const int top = 1 + block * 4;
            sheet.setCell(top, 1, QStringLiteral("Блок %1").arg(block));
            sheet.addPicture(logo, {top, 2}, 54, 18);
            // Blocks 0 and 2 look alike; they are separate drawings of one look.
            sheet.addDrawing(std::make_shared<BlockDrawing>(block == 1 ? Qt::red : Qt::darkGreen),
                             {top + 1, 1}, 60, 45, QStringLiteral("Поддон %1").arg(block));
            if (stream)
                sheet.finishRows(top + 3);
        }
        if (stream)
            book.finishStream();
        else
            book.saveAs(path("shared.xlsx"));

        const QStringList media = packageEntries(path("shared.xlsx")).filter("xl/media/");
        // Six places but three images: the logo, the green look and the red one.
        EXPECT_EQ(media.size(), 3) << media.join(' ').toStdString();
        const XlsxSheet s = XlsxInspector(path("shared.xlsx")).sheet(1);
        ASSERT_EQ(s.pictures.size(), 6);
        EXPECT_EQ(s.pictures[0].file, s.pictures[2].file);
        EXPECT_EQ(s.pictures[0].file, s.pictures[4].file);
        EXPECT_EQ(s.pictures[1].file, s.pictures[5].file);
        EXPECT_NE(s.pictures[1].file, s.pictures[3].file);
        EXPECT_NE(s.pictures[0].file, s.pictures[1].file);
        QImage red;
        ASSERT_TRUE(red.loadFromData(s.pictures[3].file));
        EXPECT_EQ(red.pixel(20, 20), QColor(Qt::red).rgb());
        // A picture file is described by its name without the folder, a drawing by the text given
        // with it.
        EXPECT_EQ(s.pictures[0].description, "logo.png");
        EXPECT_EQ(s.pictures[5].description, "Поддон 2");
        EXPECT_EQ(std::tuple(s.pictures[4].row, s.pictures[4].column), std::tuple(9, 2));
    }
}

// A stream that fails (a drawing that cannot be painted) or is given up half way (the operator
// cancels) leaves the file it was to replace as it was, and nothing beside it.
TEST_F(WorkbookWriterTest, AnInterruptedStreamLeavesTheEarlierFile) {
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "a drawing fails" : "given up");
        QFile old(path("report.xlsx"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file");
        old.close();
        // The workbook lives inside this block. In the run that is given up it is destroyed here
        // without finishStream, and that alone has to clear away what was written so far.
        try {
            TWorkbookWriter book;
            TWorksheetWriter& sheet = book.addWorksheet();
            book.streamActiveSheet(path("report.xlsx"), TRowFormat{2});
            for (int block = 0; block < 20; ++block) {
                sheet.setCell(1 + block * 2, 1, QStringLiteral("Блок %1").arg(block));
                // The drawing that fails comes in block 10, after ten blocks have been handed
                // over. The two branches have different pointer types, so one is converted to the
                // base type to give the conditional a common one.
                sheet.addDrawing(
                    block == 10 && failing
                        ? std::shared_ptr<TSheetDrawing>(std::make_shared<FailingDrawing>())
                        : std::make_shared<BlockDrawing>(QColor(block, 0, 0)),
                    {2 + block * 2, 1}, 60, 45, QString());
                sheet.finishRows(2 + block * 2);
            }
            // The painting error may surface at a call in the loop or as late as finishStream.
            // Getting past that call means it was swallowed.
            if (failing) {
                book.finishStream();
                ADD_FAILURE() << "a drawing that failed made a workbook";
            }
        } catch (const Exception& e) {
            // The run that is given up must not throw. In the other one, the drawing's own message
            // has to arrive unchanged.
            EXPECT_TRUE(failing);
            EXPECT_EQ(e.message(), QStringLiteral("Рисунок не нарисован"));
        }
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "an older file");
        old.close();
        EXPECT_EQ(folderEntries(), QStringList{"report.xlsx"});
    }
}

namespace {

// The text of one entry of a zip file; empty when it has none of that name.
QByteArray zipEntry(const QString& zipFile, const QString& entry) {
    // Declared before the entry's file, which uses it, so the file is destroyed first.
    QuaZip zip(zipFile);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(entry))
        return {};
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// A streamed sheet that goes on in a next one: the first ends with its own widths and page setup,
// the next is put after it with the same row format, and the workbook's own first sheet follows
// them; a text wider than its column's widest width wraps there.
TEST_F(WorkbookWriterTest, AStreamGoesOnInANextSheetPutAfterIt) {
    TWorkbookWriter book;
    // A pointer rather than a reference, because it moves on to the next sheet halfway through the
    // loop.
    TWorksheetWriter* sheet = &book.addWorksheet();
    TRowFormat format{2};
    format.fontSize = 14;
    // Limits column 1 to 10 characters. The second text has about 40, so it has to wrap over
    // several lines.
    format.widestColumns = {10, 0};
    book.streamActiveSheet(path("two.xlsx"), format);
    for (int part = 1; part <= 2; ++part) {
        sheet->setCell(1, 1, QStringLiteral("Лист %1").arg(part));
        sheet->setCell(2, 1, QStringLiteral("текст шире своего столбца, он переносится"));
        sheet->addDrawing(std::make_shared<BlockDrawing>(QColor(part, 0, 0)), {3, 1}, 60, 45,
                          QString());
        sheet->finishRows(3);
        sheet->fitFinishedColumns();
        sheet->pageSetup().header = QStringLiteral("&P");
        // The first sheet leaves the number at 0, which writes no page number to the file. The
        // second starts at 1025.
        sheet->pageSetup().firstPageNumber = part == 2 ? 1025 : 0;
        // Moving on closes the current sheet, so its rows, widths and page setup must be complete
        // by now. Row numbers start again at 1 on the next sheet.
        if (part == 1)
            sheet = &book.streamNextSheet();
    }
    book.finishStream();

    const XlsxInspector written(path("two.xlsx"));
    ASSERT_EQ(written.sheetCount(), 3);
    EXPECT_EQ(written.activeSheet(), 1);
    // The workbook's own sheet was created first and is called "Лист1", but the streamed sheets
    // stand before it in the order they were written.
    EXPECT_EQ(written.sheet(1).name, QStringLiteral("Лист2"));
    EXPECT_EQ(written.sheet(2).name, QStringLiteral("Лист3"));
    EXPECT_EQ(written.sheet(3).name, QStringLiteral("Лист1"));
    for (int part = 1; part <= 2; ++part) {
        const XlsxSheet& s = written.sheet(part);
        EXPECT_EQ(s.cells.value({1, 1}).value.toString(), QStringLiteral("Лист %1").arg(part));
        EXPECT_EQ(s.cells.value({2, 1}).fontSize, 14);
        // The widest width, 10 characters, as the file stores it (with its padding).
        EXPECT_NEAR(s.columnWidths.value(1), 10.71, 0.01);
        // The wrapped text's row is as tall as its lines.
        EXPECT_GT(s.rowHeights.value(2), 2 * 18.75);
        EXPECT_EQ(s.pictures.size(), 1);
        EXPECT_EQ(s.page.header, QStringLiteral("&P"));
    }
    EXPECT_TRUE(written.sheet(3).cells.isEmpty());
    // The inspector's fields used here do not tell about wrapping, so the style is looked up in
    // the raw XML.
    EXPECT_TRUE(zipEntry(path("two.xlsx"), "xl/styles.xml").contains("wrapText=\"1\""));
    const QByteArray second = zipEntry(path("two.xlsx"), "xl/worksheets/sheet2.xml");
    EXPECT_TRUE(second.contains("firstPageNumber=\"1025\" useFirstPageNumber=\"1\""))
        << second.data();
    EXPECT_FALSE(
        zipEntry(path("two.xlsx"), "xl/worksheets/sheet1.xml").contains("firstPageNumber"));
}
