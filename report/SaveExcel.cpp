#include "SaveExcel.h"

#include "BDConnect.h"
#include "Errors.h"
#include "LayoutDrawing.h"
#include "LayoutPages.h"
#include "OrderStatements.h"
#include "Prompts.h"
#include "SheetPdf.h"
#include "TextRules.h"
#include "WorkbookWriter.h"

#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

namespace {

constexpr int ContentsColumns = 7;
constexpr int MergedFirstColumn = 3;
constexpr int MergedLastColumn = 8;
const QString Underline = QStringLiteral("_____________");

// Values as the program turns numbers into text: decimals with the user's decimal separator,
// no group separators, whole numbers without a fraction. The same areas and counts come back
// pallet after pallet, and the locale's formatting is dear: each number's text is worked out once.
class TLocalTexts {
public:
    QString text(const QVariant& value) {
        if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
            return value.isNull() ? QString() : value.toString();
        const double number = value.toDouble();
        quint64 bits; // the key tells -0 from 0, as their texts do
        std::memcpy(&bits, &number, sizeof bits);
        const auto known = FTexts.constFind(bits);
        if (known != FTexts.cend())
            return *known;
        const QString text = NumberText(number);
        if (FTexts.size() < MaxKept)
            FTexts.insert(bits, text);
        return text;
    }

    // A number read back from its text, with the same locale; also read once for each text.
    double number(const QString& text) {
        const auto known = FNumbers.constFind(text);
        if (known != FNumbers.cend())
            return *known;
        bool ok = false;
        const double number = FLocale.toDouble(text, &ok);
        if (!ok)
            throw Exception(QStringLiteral("\"%1\" не является числом").arg(text));
        if (FNumbers.size() < MaxKept)
            FNumbers.insert(text, number);
        return number;
    }

private:
    static constexpr qsizetype MaxKept = 10000;
    QHash<quint64, QString> FTexts;
    QHash<QString, double> FNumbers;
    const QLocale FLocale; // the system's, unless the program chose another
};

// The server writes the area with a point; the page shows every number with the user's
// separator, as the cells below it do.
QString WithUsersDecimalSeparator(const QString& text) {
    const QString separator = QLocale().decimalPoint();
    if (separator == QStringLiteral("."))
        return text;
    static const QRegularExpression point(QStringLiteral("(\\d)\\.(\\d)"));
    return QString(text).replace(point, QStringLiteral("\\1") + separator + QStringLiteral("\\2"));
}

int keyOf(const QVariant& value) {
    bool ok = false;
    const int key = value.toString().trimmed().toInt(&ok);
    if (value.isNull() || !ok)
        throw Exception(QStringLiteral("Поддон без ключа"));
    return key;
}

// The order shown is no longer in the database (the archive was cleared since it was listed):
// said as it is, and nothing is written.
class EOrderGone : public Exception {
public:
    explicit EOrderGone(const QString& number)
        : Exception(QStringLiteral("Заявки № %1 больше нет в базе данных: раскладка не "
                                   "сохранена.")
                        .arg(number)) {}
};

// What the blocks read of their pallets' contents, kept by the measuring pass for the writing pass
// in one buffer of texts and numbers, so that the order is read once: a few hundred bytes a
// pallet.
class TKeptReads {
public:
    // Recording appends; after rewind() the same values are read back in the same order.
    void rewind() { FAt = 0; }

    void putText(const QString& text) {
        if (text.isNull()) {
            putNumber<qint32>(-1);
            return;
        }
        const QByteArray bytes = text.toUtf8();
        putNumber<qint32>(qint32(bytes.size()));
        FData.append(bytes);
    }
    QString text() {
        const qint32 size = number<qint32>();
        if (size < 0)
            return QString();
        const QString text = QString::fromUtf8(FData.constData() + FAt, size);
        FAt += size;
        return text;
    }

    template <class T> void putNumber(T value) {
        FData.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    template <class T> T number() {
        T value;
        std::memcpy(&value, FData.constData() + FAt, sizeof value);
        FAt += sizeof value;
        return value;
    }

private:
    QByteArray FData;
    qsizetype FAt = 0;
};

// A pallet's header as a block shows it: its texts.
struct TPalletHeader {
    QString orderNumber, length, width, customer, colourCode, colourName;
    bool found = false; // the statement found the pallet's header
};

// A pallet's contents: the texts of its rows and the rows its drawing shows.
struct TPalletContents {
    QVector<QVector<QVariant>> rows;
    std::vector<TStackRow> stack;
};

// One run of the report: the workbook being built and where the next block goes.
class TLayoutReport {
public:
    TLayoutReport(const TLayoutReportContext& context, const TLayoutReportRequest& request)
        : FContext(context), FDm(context.dataModule), FRequest(request),
          FResources(QDir(context.programFolder).filePath(QStringLiteral("resources"))),
          FHeader(FDm.ADOConnection1), FContents(FDm.ADOConnection1) {
        // The same two statements run for every pallet: prepared once.
        FHeader.keepPrepared();
        FContents.keepPrepared();
    }

    void write(const QString& fileName) {
        // Every block reads the same moment, also while another program recalculates.
        const TReadSnapshot snapshot(FDm.ADOConnection1);
        FOrderLoad = orderLoad();
        FTotals = orderTotals();
        const std::vector<int> pallets = palletList();
        FFirstShownNumber = FShownNumber;
        const TOrderStatements statements(FDm.dialect());
        FHeader.setSql(statements.ReportPalletHeader());
        FHeader.setIntParam(QStringLiteral("apno"), FRequest.order);
        FContents.setSql(statements.ReportPalletContents());
        FContents.setIntParam(QStringLiteral("apno"), FRequest.order);
        const TRowFormat format = usedRangeFormat(pallets.empty());
        const bool pdf = IsPdfFileName(fileName);
        FContext.progress.setMaximum(int(pallets.size()));
        if (pdf) {
            writePdf(pallets, format, fileName);
            return;
        }
        // The workbook is written as the rows come. The drawings' size and texts follow from
        // the columns' final widths, which only all the rows give: a first pass finishes the
        // same rows, keeping nothing of them but the widths.
        FFrame = measuredDrawingFrame(pallets, format);
        FBook = std::make_unique<TWorkbookWriter>();
        FSheet = &FBook->addWorksheet();
        FBook->streamActiveSheet(fileName, format);
        writeBlocks(pallets);
        FSheet->fitFinishedColumns();
        SetUpLayoutPages(*FSheet, FBlockStarts, titles());
        FBook->finishStream();
        FBook.reset();
    }

private:
    TQuery& scratch(const QString& sql) {
        TQuery& q = FDm.Scratch(sql);
        q.setIntParam(QStringLiteral("apno"), FRequest.order);
        return q;
    }

    // The limits every pallet of the order is held to, from the order's row.
    TPalletLoad orderLoad() {
        TQuery& q = FDm.Scratch(
            TOrderStatements(FDm.dialect()).OrderList(TDataModule1::IdCondition(FRequest.order)));
        q.open();
        // Read before anything is written: an order deleted since it was listed.
        if (q.isEmpty())
            throw EOrderGone(FRequest.orderNumber.isEmpty() ? QString::number(FRequest.order)
                                                            : FRequest.orderNumber);
        const TPalletLoad load = OrderLoad(q);
        q.close();
        return load;
    }

    QString orderTotals() {
        TQuery& q = scratch(TOrderStatements(FDm.dialect()).OrderTotals());
        q.open();
        QString text;
        for (q.first(); !q.eof(); q.next())
            text += q.asString(QStringLiteral("stroka"));
        q.close();
        return WithUsersDecimalSeparator(text);
    }

    std::vector<int> palletList() {
        std::vector<int> pallets;
        if (FRequest.pallet) {
            pallets.push_back(*FRequest.pallet);
            FShownNumber = FRequest.shownNumber;
            return pallets;
        }
        FDm.OpenPalletsForReport(FRequest.order);
        TQuery& q = FDm.QPalletesfromExcel;
        pallets.reserve(q.recordCount());
        for (q.first(); !q.eof(); q.next())
            pallets.push_back(keyOf(q.value(QStringLiteral("id"))));
        return pallets;
    }

    void writeBlocks(const std::vector<int>& pallets) {
        // A pass after the measuring one reads what that one kept.
        FReadsKept = !FMeasuring && FMeasured;
        FKept.rewind();
        FRow = 1;
        FShownNumber = FFirstShownNumber;
        FBlockStarts.clear();
        for (size_t i = 0; i < pallets.size(); ++i) {
            writeBlock(pallets[i], i, i + 1 == pallets.size());
            // The bar counts the pallets written, not those measured.
            if (!FMeasuring)
                FContext.progress.step();
        }
        if (pallets.empty())
            FSheet->finishRows(1);
        FMeasured = FMeasuring;
    }

    TLayoutPageTitles titles() const {
        return {FOrderNumber, FRequest.pallet ? QString::number(FShownNumber) : QString()};
    }

    // The drawings' frame on the sheet the blocks make, from a pass that lets every row go.
    TDrawingFrame measuredDrawingFrame(const std::vector<int>& pallets, const TRowFormat& format) {
        TWorksheetWriter measured(QStringLiteral("measured"));
        TRowHeightsStream heights;
        return measureBlocks(pallets, format, measured, heights);
    }

    // Writes the blocks into a sheet that keeps nothing of its rows but what they leave to the
    // sheet (the used range, the columns' widths) and their heights; returns the drawings' frame.
    TDrawingFrame measureBlocks(const std::vector<int>& pallets, const TRowFormat& format,
                                TWorksheetWriter& measured, TRowHeightsStream& heights) {
        measured.setRowFormat(format, &heights);
        FSheet = &measured;
        FMeasuring = true;
        writeBlocks(pallets);
        FMeasuring = false;
        FSheet->fitFinishedColumns();
        FSheet = nullptr;
        return BlockDrawingFrame(measured);
    }

    // The PDF prints each page as its block is written and lets it go. What the first page
    // already needs, the columns' widths, the drawings' frame and the number of pages (the footer
    // says "стр. N из M"), comes from the measuring pass.
    void writePdf(const std::vector<int>& pallets, const TRowFormat& format,
                  const QString& fileName) {
        TWorksheetWriter measured(QStringLiteral("measured"));
        TRowHeightsStream heights;
        FFrame = measureBlocks(pallets, format, measured, heights);
        TPrintMeasures measures = PrintMeasures(measured);
        if (!FBlockStarts.empty())
            measures.printedWidth = std::max(measures.printedWidth, FFrame->width);

        // The rows' heights as the writing pass will give them: as measured, and each block's
        // last row as tall as its drawing.
        const int lastRow = FBlockStarts.empty() ? 1 : FRow - 1;
        const auto eachRowHeight = [&](auto take) {
            size_t block = 0;
            double above = 0;
            for (int r = 1; r <= lastRow; ++r) {
                if (block + 1 < FBlockStarts.size() && r == FBlockStarts[block + 1]) {
                    ++block;
                    above = 0;
                }
                const int drawingRow =
                    block + 1 < FBlockStarts.size() ? FBlockStarts[block + 1] - 1 : lastRow;
                if (!FBlockStarts.empty() && r == drawingRow) {
                    take(block, BlockDrawingRowHeight(*FFrame, above));
                } else {
                    const double height = heights.height(r);
                    above += height;
                    take(block, height);
                }
            }
        };
        std::vector<double> blockHeights(FBlockStarts.size());
        eachRowHeight([&](size_t block, double height) {
            if (block < blockHeights.size())
                blockHeights[block] += height;
        });
        TWorksheetWriter sheet(QStringLiteral("Лист1"));
        TPageSetup& page = sheet.pageSetup();
        SetUpLayoutPages(page, FBlockStarts, blockHeights,
                         TPageSetup::fittedScale(LayoutPageRoom().width(), measures.printedWidth),
                         titles());
        TPageSplit split(page, measures.printedWidth);
        eachRowHeight([&](size_t, double height) { split.beginsPage(height); });
        measures.pages = split.pages();

        TSheetPdfStream document(fileName, page, std::move(measures));
        sheet.setRowFormat(format, &document);
        FSheet = &sheet;
        writeBlocks(pallets);
        sheet.finishRemainingRows();
        FSheet = nullptr;
        document.finish();
    }

    void writeBlock(int pallet, size_t listed, bool last) {
        if (!FRequest.pallet)
            ++FShownNumber;
        const int r = FRow;
        FBlockStarts.push_back(r);
        addLogo(r);
        writeHeader(r, pallet, listed);
        double pieces = 0, area = 0;
        const QVector<QVector<QVariant>> matrix = contentsMatrix(pallet, pieces, area);
        const int n = int(matrix.size()) - 1;
        TSheetRange table = FSheet->range(r + 10, 1, r + 10 + n, ContentsColumns);
        table.setValue(matrix);
        table.select();
        FSheet->selection().setBorderLineStyle(TBorderLineStyle::Continuous);
        put(r + 11 + n, 1, QStringLiteral("ИТОГО:"));
        put(r + 11 + n, 4, pieces);
        put(r + 11 + n, 5, area);
        put(r + 12 + n, 1, QStringLiteral("Контроллер ОТКиЛ"));
        put(r + 12 + n, 2, Underline);
        put(r + 13 + n, 1, QStringLiteral("Оператор:"));
        put(r + 13 + n, 2, Underline);
        put(r + 14 + n, 1, QStringLiteral("Мастер:"));
        put(r + 14 + n, 2, Underline);
        FRow = r + 16 + n;
        // The drawing fills the block's empty last row, sized by the rows above it.
        FSheet->finishRows(r + 14 + n);
        const TBlockDrawing drawing{r, r + 15 + n, FShownNumber, FLoad};
        if (FFrame)
            AddBlockDrawing(*FSheet, *FFrame, drawing);
        // The used range ends with the last block's signatures; the empty row after every other
        // block lies within it.
        if (!last)
            FSheet->finishRows(r + 15 + n);
    }

    // The BMP gives the size, the PNG is what the sheet shows.
    void addLogo(int r) {
        // Read once for the report: every block shows the same logo.
        if (!FLogoSize) {
            const QString bmp = QDir(FResources).filePath(QStringLiteral("C.bmp"));
            const QSize pixels = QImageReader(bmp).size();
            if (!pixels.isValid() || pixels.isEmpty())
                throw Exception(QStringLiteral("Не удалось прочитать рисунок %1").arg(bmp));
            FLogoSize = QSizeF(
                TWorkbookWriter::inchesToPoints(pixels.width() / TWorkbookWriter::PixelsPerInch),
                TWorkbookWriter::inchesToPoints(pixels.height() / TWorkbookWriter::PixelsPerInch));
            FLogo = TPictureFile::Read(QDir(FResources).filePath(QStringLiteral("C.png")));
        }
        FSheet->addPicture(FLogo, {r, 1}, FLogoSize->width(), FLogoSize->height());
    }

    // The pallet's header; its figures (colour, weight, rows, size) go into `figures`.
    TPalletHeader readHeader(int pallet, TPalletLoad& figures) {
        TQuery& q = FHeader;
        q.setIntParam(QStringLiteral("ptno"), pallet);
        q.open();
        q.first();
        auto field = [&](const char* name) {
            return FTexts.text(q.value(QString::fromLatin1(name)));
        };
        TPalletHeader header{field("NoZayavki"), field("Length"),  field("Width"), field("Name2"),
                             field("Clrcode"),   field("Clrname"), !q.eof()};
        SetPalletFigures(figures, q, QStringLiteral("clrcode"), QStringLiteral("clrname"));
        return header;
    }

    // The header of the listed pallet: the order's texts are the same on every pallet, the
    // pallet's own figures are those the list holds (the same columns the header statement
    // gives), so only the first pallet is asked for. An order whose header statement finds
    // nothing (no customer) asks for every pallet, as that statement alone knows.
    TPalletHeader header(int pallet, size_t listed, TPalletLoad& figures) {
        if (FRequest.pallet)
            return readHeader(pallet, figures);
        if (!FOrderHeader)
            FOrderHeader = readHeader(pallet, figures);
        if (!FOrderHeader->found)
            return readHeader(pallet, figures);
        TQuery& list = FDm.QPalletesfromExcel;
        list.setRecNo(int(listed));
        TPalletHeader h = *FOrderHeader;
        h.length = FTexts.text(list.value(QStringLiteral("Length")));
        h.width = FTexts.text(list.value(QStringLiteral("Width")));
        h.colourCode = FTexts.text(list.value(QStringLiteral("Clrcode")));
        h.colourName = FTexts.text(list.value(QStringLiteral("Clrname")));
        SetPalletFigures(figures, list, QStringLiteral("clrcode"), QStringLiteral("clrname"));
        return h;
    }

    void writeHeader(int r, int pallet, size_t listed) {
        FLoad = FOrderLoad;
        const TPalletHeader h = header(pallet, listed, FLoad);
        put(r, 2, QStringLiteral("Служебная записка №"));
        put(r, 3, h.orderNumber);
        if (FBlockStarts.size() == 1)
            FOrderNumber = h.orderNumber;
        put(r + 1, 2, QStringLiteral("Подд."));
        put(r + 1, 3, h.length + QStringLiteral(" * ") + h.width);
        put(r + 2, 1, QStringLiteral("Под.№"));
        put(r + 2, 2, QString::number(FShownNumber));
        FSheet->range(r + 2, MergedFirstColumn, r + 2, MergedLastColumn).select();
        FSheet->selection().setMergeCells(true);
        put(r + 2, MergedFirstColumn, QStringLiteral(" Фиброцементные плиты"));
        put(r + 3, 1, QStringLiteral("Грузоотправитель:"));
        put(r + 3, 2, QString());
        put(r + 4, 1, QStringLiteral("Грузополучатель:"));
        put(r + 4, 2, h.customer);
        put(r + 5, 1, QStringLiteral("Общий заказ:"));
        put(r + 5, 2, FTotals);
        put(r + 6, 1, QStringLiteral("Дата изготовления:"));
        put(r + 6, 2, Underline);
        put(r + 7, 1, QStringLiteral("Номер партии, смена:"));
        put(r + 7, 2, Underline);
        put(r + 9, 1, QStringLiteral("Цвет"));
        put(r + 9, 2, h.colourCode);
        put(r + 9, 3, QStringLiteral("(") + h.colourName + QStringLiteral(")"));
    }

    static constexpr const char* ContentsFields[ContentsColumns] = {
        "L", "B", "Height", "Quantity", "QtyInRow", "QtyInRow2", "Comment"};

    TPalletContents readContents(int pallet) {
        TQuery& q = FContents;
        q.setIntParam(QStringLiteral("ptno"), pallet);
        q.open();
        TPalletContents contents;
        contents.rows.reserve(q.recordCount());
        int fields[ContentsColumns];
        for (int c = 0; c < ContentsColumns; ++c)
            fields[c] = q.fieldIndex(QString::fromLatin1(ContentsFields[c]));
        for (q.first(); !q.eof(); q.next()) {
            QVector<QVariant> row(ContentsColumns);
            for (int c = 0; c < ContentsColumns; ++c)
                row[c] = FTexts.text(q.value(fields[c]));
            contents.rows.append(row);
            contents.stack.push_back(StackRow(q, q.recNo(), QStringLiteral("B"),
                                              QStringLiteral("QtyInRow2"),
                                              QStringLiteral("Comment")));
        }
        q.close();
        return contents;
    }

    // Read from the database while measuring, and kept; read back from what was kept after.
    TPalletContents contents(int pallet) {
        if (!FMeasuring && FReadsKept) {
            TPalletContents contents;
            const int rows = FKept.number<int>();
            contents.rows.reserve(rows);
            for (int i = 0; i < rows; ++i) {
                QVector<QVariant> row(ContentsColumns);
                for (int c = 0; c < ContentsColumns; ++c)
                    row[c] = FKept.text();
                contents.rows.append(row);
                TStackRow stack;
                stack.length = FKept.number<int>();
                stack.sheetWidth = FKept.number<int>();
                stack.perRow = FKept.number<int>();
                stack.quantity = FKept.number<int>();
                stack.turned = FKept.number<bool>();
                contents.stack.push_back(stack);
            }
            return contents;
        }
        TPalletContents contents = readContents(pallet);
        if (FMeasuring) {
            FKept.putNumber(int(contents.rows.size()));
            for (qsizetype i = 0; i < contents.rows.size(); ++i) {
                for (const QVariant& text : contents.rows[i])
                    FKept.putText(text.toString());
                const TStackRow& stack = contents.stack[size_t(i)];
                FKept.putNumber(stack.length);
                FKept.putNumber(stack.sheetWidth);
                FKept.putNumber(stack.perRow);
                FKept.putNumber(stack.quantity);
                FKept.putNumber(stack.turned);
            }
        }
        return contents;
    }

    // The title row and one row of texts per position on the pallet; the totals re-read the
    // texts with the same locale, so they agree with what the rows show.
    QVector<QVector<QVariant>> contentsMatrix(int pallet, double& pieces, double& area) {
        TPalletContents read = contents(pallet);
        QVector<QVector<QVariant>> matrix;
        matrix.reserve(read.rows.size() + 1);
        matrix.append({QStringLiteral("Длина"), QStringLiteral("Ширина"), QStringLiteral("Толщина"),
                       QStringLiteral("шт."), QStringLiteral("м2"), QStringLiteral("К-во в 1 ряду"),
                       QStringLiteral("Комментарий")});
        for (const QVector<QVariant>& row : read.rows) {
            pieces += FTexts.number(row[3].toString());
            area += FTexts.number(row[4].toString());
            matrix.append(row);
        }
        FLoad.rows.insert(FLoad.rows.end(), read.stack.begin(), read.stack.end());
        return matrix;
    }

    // The used range in Calibri 14 bold, aligned left, its columns fitted to their values: from
    // column A to the end of the merged title cells, or A1 alone when there is no block.
    static TRowFormat usedRangeFormat(bool noBlocks) {
        TRowFormat format;
        format.lastColumn = noBlocks ? 1 : MergedLastColumn;
        format.fontName = QStringLiteral("Calibri");
        format.fontSize = 14;
        format.bold = true;
        format.alignment = THorizontalAlignment::Left;
        return format;
    }

    void put(int row, int column, const QVariant& value) { FSheet->setCell(row, column, value); }

    const TLayoutReportContext& FContext;
    TDataModule1& FDm;
    const TLayoutReportRequest FRequest;
    const QString FResources;
    QString FTotals;
    int FShownNumber = 0;
    int FRow = 1;
    std::vector<int> FBlockStarts; // the first row of each block
    int FFirstShownNumber = 0;
    // Where the drawings go: into each block as it is written, in the frame measured first; none
    // while measuring.
    std::optional<TDrawingFrame> FFrame;
    bool FMeasuring = false;
    bool FMeasured = false;  // the last pass measured, and kept what it read
    bool FReadsKept = false; // this pass reads what the measuring pass kept
    TKeptReads FKept;
    // The order's texts of the header, from the first listed pallet's; none for one pallet.
    std::optional<TPalletHeader> FOrderHeader;
    QString FOrderNumber;
    std::optional<QSizeF> FLogoSize; // points, as the BMP gives it
    TPictureFile FLogo;              // the PNG the sheet shows
    TPalletLoad FOrderLoad;          // the limits of the order's pallets
    TPalletLoad FLoad;               // the pallet of the block being written
    TLocalTexts FTexts;
    TQuery FHeader, FContents;
    std::unique_ptr<TWorkbookWriter> FBook;
    TWorksheetWriter* FSheet = nullptr;
};

} // namespace

TLayoutReportRequest LayoutReportRequest(TDataModule1& dataModule, int order,
                                         std::optional<int> pallet) {
    const TOrderStatements statements(dataModule.dialect());
    TQuery& orders = dataModule.Scratch(statements.OrderList(TDataModule1::IdCondition(order)));
    orders.open();
    if (orders.isEmpty())
        throw Exception(QStringLiteral("Заявка %1 не найдена").arg(order));
    const QString number = orders.asString(QStringLiteral("Number"));
    if (!pallet)
        return TLayoutReportRequest::AllPallets(order, number);
    TQuery& pallets = dataModule.Scratch(statements.Pallets(QStringLiteral("apno")));
    pallets.setIntParam(QStringLiteral("apno"), order);
    pallets.open();
    for (pallets.first(); !pallets.eof(); pallets.next()) {
        if (pallets.asInteger(QStringLiteral("id")) == *pallet)
            return TLayoutReportRequest::OnePallet(
                order, *pallet, pallets.asInteger(QStringLiteral("Number")), number);
    }
    throw Exception(QStringLiteral("Поддон %1 не найден в заявке %2").arg(*pallet).arg(order));
}

QString LayoutReportFileName(const QString& orderNumber, const QString& palletNumber) {
    QString name = QStringLiteral("Раскладка");
    if (!orderNumber.trimmed().isEmpty())
        name += QLatin1Char(' ') + orderNumber.trimmed();
    if (!palletNumber.trimmed().isEmpty())
        name += QStringLiteral(" поддон ") + palletNumber.trimmed();
    for (QChar& c : name) {
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".xlsx");
}

bool SaveLayoutReport(const TLayoutReportContext& context, const TLayoutReportRequest& request,
                      const QString& fileName, QString* failure) {
    context.progress.start();
    try {
        TLayoutReport(context, request).write(fileName);
    } catch (const EOrderGone& gone) {
        context.prompts.message(gone.message(), IPrompts::Icon::Warning);
        context.progress.end();
        if (failure)
            *failure = gone.message();
        return false;
    } catch (const std::exception& e) {
        context.prompts.message(ReportFailedMessage, IPrompts::Icon::None);
        context.progress.end();
        if (failure)
            *failure = QString::fromUtf8(e.what());
        return false;
    }
    context.progress.setPosition(0);
    context.progress.end();
    context.prompts.openDocument(fileName);
    context.prompts.message(ReportSavedMessage + QLatin1Char('\n') + fileName,
                            IPrompts::Icon::Information);
    return true;
}

} // namespace korvane
