#include "SaveExcel.h"

#include "BDConnect.h"
#include "Errors.h"
#include "FileNames.h"
#include "LayoutBlock.h"
#include "LayoutDrawing.h"
#include "LayoutPages.h"
#include "OrderStatements.h"
#include "PalletReads.h"
#include "Prompts.h"
#include "SheetPdf.h"
#include "WorkbookWriter.h"

#include <QDir>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

namespace {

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

// What the measuring pass learns of the sheet the blocks make, which the writing pass needs
// before its first row: the drawings' frame, where the blocks start, the rows' heights, the
// columns' widths; and the pallets' contents it read, kept.
struct TLayoutMeasures {
    TDrawingFrame frame;
    std::vector<int> blockStarts; // the first row of each block
    std::vector<int> blockBands;  // the bands of each block's drawing
    int lastRow = 1;              // of the last block's signatures, or 1
    TRowHeightsStream heights;
    TPrintMeasures print;
    TKeptContents kept;
};

// A pass over the blocks: where their contents come from, the frame their drawings go in (none
// while measuring), the bar that counts the blocks written (none while measuring) and where the
// blocks' first rows are noted (if anywhere).
struct TBlockPass {
    IPalletContents& contents;
    const TDrawingFrame* frame;
    IReportProgress* progress;
    std::vector<int>* blockStarts;
    std::vector<int>* blockBands = nullptr; // where the bands of the blocks' drawings are noted
    // The blocks go on a next sheet, which this gives, after so many; 0: all on one sheet.
    size_t blocksPerSheet = 0;
    std::function<TWorksheetWriter&()> nextSheet = {};
};

// One run of the report: a measuring pass over the blocks, which reads the order, then a writing
// pass that writes the blocks again from what the first one read and measured.
class TLayoutReport {
public:
    TLayoutReport(const TLayoutReportContext& context, const TLayoutReportRequest& request)
        : FContext(context), FDm(context.dataModule), FRequest(request),
          FLogo(QDir(context.programFolder).filePath(QStringLiteral("resources"))) {}

    void write(const QString& fileName) {
        // Every block reads the same moment, also while another program recalculates.
        const TReadSnapshot snapshot(FDm.ADOConnection1);
        FOrderLoad = orderLoad();
        FTotals = orderTotals();
        FPallets = palletList();
        TPalletReads reads(FDm, FRequest.order, FRequest.pallet.has_value());
        FReads = &reads;
        const TRowFormat format = LayoutRowFormat(FPallets.empty());
        FContext.progress.setMaximum(int(FPallets.size()));
        const std::unique_ptr<TLayoutMeasures> measures = measure(format);
        if (IsPdfFileName(fileName))
            writePdf(*measures, format, fileName);
        else
            writeWorkbook(*measures, format, fileName);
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
            return pallets;
        }
        FDm.OpenPalletsForReport(FRequest.order);
        TQuery& q = FDm.QPalletesfromExcel;
        pallets.reserve(q.recordCount());
        for (q.first(); !q.eof(); q.next())
            pallets.push_back(keyOf(q.value(QStringLiteral("id"))));
        return pallets;
    }

    // The measuring pass: the blocks written into a sheet that keeps nothing of its rows but
    // what they leave to the sheet (the used range, the columns' widths) and their heights, with
    // the pallets' contents read from the database and kept; no drawings.
    std::unique_ptr<TLayoutMeasures> measure(const TRowFormat& format) {
        auto measures = std::make_unique<TLayoutMeasures>();
        TWorksheetWriter measured(QStringLiteral("measured"));
        measured.setRowFormat(format, &measures->heights);
        TReadAndKeep source(*FReads, measures->kept);
        const int next = writeBlocks(
            measured, {source, nullptr, nullptr, &measures->blockStarts, &measures->blockBands});
        measured.fitFinishedColumns();
        measures->frame = BlockDrawingFrame(measured);
        measures->print = PrintMeasures(measured);
        if (!measures->blockStarts.empty())
            measures->print.printedWidth =
                std::max(measures->print.printedWidth, measures->frame.width);
        measures->lastRow = measures->blockStarts.empty() ? 1 : next - 1;
        return measures;
    }

    // Writes every pallet's block into the sheet from the first row; returns the row after the
    // last block.
    int writeBlocks(TWorksheetWriter& first, const TBlockPass& pass) {
        TWorksheetWriter* sheet = &first;
        int row = 1;
        int shownNumber = FRequest.pallet ? FRequest.shownNumber : 0;
        const size_t perSheet = pass.blocksPerSheet;
        for (size_t i = 0; i < FPallets.size(); ++i) {
            const int pallet = FPallets[i];
            if (perSheet > 0 && i > 0 && i % perSheet == 0) {
                sheet = &pass.nextSheet();
                row = 1;
            }
            if (!FRequest.pallet)
                ++shownNumber;
            if (pass.blockStarts)
                pass.blockStarts->push_back(row);
            TLayoutBlock block;
            block.shownNumber = shownNumber;
            block.load = FOrderLoad;
            block.header = FReads->header(pallet, i, block.load);
            if (i == 0)
                FOrderNumber = block.header.orderNumber;
            block.orderTotals = FTotals;
            block.contents = pass.contents.contents(pallet);
            if (pass.blockBands)
                pass.blockBands->push_back(int(block.contents.stack.size()));
            // The last block of a sheet leaves its drawing's row as the sheet's last.
            const bool last = i + 1 == FPallets.size() || (perSheet > 0 && (i + 1) % perSheet == 0);
            row = WriteLayoutBlock(*sheet, row, std::move(block), FLogo, FReads->texts(),
                                   pass.frame, last);
            if (pass.progress)
                pass.progress->step();
        }
        if (FPallets.empty())
            sheet->finishRows(1);
        FShownNumber = shownNumber;
        return row;
    }

    TLayoutPageTitles titles() const {
        return {FOrderNumber, FRequest.pallet ? QString::number(FShownNumber) : QString()};
    }

    // The writing pass of the workbook: the blocks again, into the sheet that is saved, from the
    // contents the measuring pass kept, with their drawings in its frame. The workbook is written
    // as the rows come. The drawings' size and texts follow from the columns' final widths,
    // which only all the rows give: the measuring pass gave them. A sheet holds so many page
    // breaks: past as many blocks and one, they go on a next sheet, whose pages are numbered on
    // from the sheet before.
    void writeWorkbook(TLayoutMeasures& measures, const TRowFormat& format,
                       const QString& fileName) {
        TWorkbookWriter book;
        TWorksheetWriter* sheet = &book.addWorksheet();
        book.streamActiveSheet(fileName, format);
        TReadKept source(measures.kept);
        std::vector<int> starts;
        int firstPage = 1;
        const auto endSheet = [&] {
            sheet->fitFinishedColumns();
            SetUpLayoutPages(*sheet, starts, titles(), firstPage);
            firstPage += int(starts.size());
            starts.clear();
        };
        const auto nextSheet = [&]() -> TWorksheetWriter& {
            endSheet();
            sheet = &book.streamNextSheet();
            return *sheet;
        };
        writeBlocks(*sheet, {source, &measures.frame, &FContext.progress, &starts, nullptr,
                             size_t(TPageSetup::MaxBreaks) + 1, nextSheet});
        endSheet();
        book.finishStream();
    }

    // The writing pass of the PDF, which prints each page as its block is written and lets it go.
    // What the first page already needs, the columns' widths, the drawings' frame and the number of
    // pages (the footer says "стр. N из M"), comes from the measuring pass.
    void writePdf(TLayoutMeasures& measures, const TRowFormat& format, const QString& fileName) {
        const std::vector<int>& starts = measures.blockStarts;
        // The rows' heights as the writing pass will give them: as measured, and each block's
        // last row as tall as its drawing.
        const int lastRow = measures.lastRow;
        const auto eachRowHeight = [&](auto take) {
            size_t block = 0;
            double above = 0;
            for (int r = 1; r <= lastRow; ++r) {
                if (block + 1 < starts.size() && r == starts[block + 1]) {
                    ++block;
                    above = 0;
                }
                const int drawingRow = block + 1 < starts.size() ? starts[block + 1] - 1 : lastRow;
                if (!starts.empty() && r == drawingRow) {
                    take(block,
                         BlockDrawingRowHeight(measures.frame, above, measures.blockBands[block]));
                } else {
                    const double height = measures.heights.height(r);
                    above += height;
                    take(block, height);
                }
            }
        };
        std::vector<double> blockHeights(starts.size());
        eachRowHeight([&](size_t block, double height) {
            if (block < blockHeights.size())
                blockHeights[block] += height;
        });
        TWorksheetWriter sheet(QStringLiteral("Лист1"));
        TPageSetup& page = sheet.pageSetup();
        TPrintMeasures print = measures.print;
        SetUpLayoutPages(page, starts, blockHeights,
                         TPageSetup::fittedScale(LayoutPageRoom().width(), print.printedWidth),
                         titles());
        TPageSplit split(page, print.printedWidth);
        eachRowHeight([&](size_t, double height) { split.beginsPage(height); });
        print.pages = split.pages();

        TSheetPdfStream document(fileName, page, std::move(print));
        sheet.setRowFormat(format, &document);
        TReadKept source(measures.kept);
        writeBlocks(sheet, {source, &measures.frame, &FContext.progress, nullptr});
        sheet.finishRemainingRows();
        document.finish();
    }

    const TLayoutReportContext& FContext;
    TDataModule1& FDm;
    const TLayoutReportRequest FRequest;
    QString FTotals;
    std::vector<int> FPallets;
    int FShownNumber = 0; // of the last block written
    QString FOrderNumber; // of the first block
    TLayoutLogo FLogo;
    TPalletLoad FOrderLoad; // the limits of the order's pallets
    TPalletReads* FReads = nullptr;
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
    return SafeFileName(name, QStringLiteral(".xlsx"));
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
