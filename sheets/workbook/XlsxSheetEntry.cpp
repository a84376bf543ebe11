#include "XlsxPackage.h"

#include "Exception.h"
#include "XlsxParts.h"
#include "XlsxText.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <map>
#include <zlib.h>

// The sheet's entry, joined at its end from the head, the rows deflated earlier and the tail, and
// its drawing with each picture's anchors.

namespace korvane {

using namespace xlsx;

namespace {

// Screen pixels of the spreadsheet programs: 96 to the inch, 9,525 EMU each; a column's width in
// characters of the default font's widest digit, 7 pixels, plus 5 of padding.
constexpr double PixelsPerPoint = 96.0 / 72.0;
constexpr double EmuPerPixel = 9525;
constexpr int DigitPixels = 7, ColumnPadding = 5;

// A column's width in whole pixels, as the spreadsheet programs show it and place pictures.
int columnWidthPixels(double width) {
    if (width <= 0)
        return 0;
    return width < 1 ? int(width * (DigitPixels + ColumnPadding) + 0.5)
                     : int(width * DigitPixels + 0.5) + ColumnPadding;
}

// A column's width as a file stores it: the characters the spreadsheet programs show in the
// whole pixels the width takes, to 1/256 of a character.
double storedColumnWidth(double width) {
    return std::trunc(double(columnWidthPixels(width)) / DigitPixels * 256.0) / 256.0;
}

int rowPixels(double height) {
    return int(4.0 / 3.0 * height);
}

quint32 emu(double pixels) {
    return quint32(0.5 + pixels * EmuPerPixel);
}

// A picture's corner: its cell (from 0 in the file) and the pixels from the cell's corner.
void appendCorner(QByteArray& xml, int column, double x, int row, double y) {
    xml.append("<xdr:col>");
    appendInteger(xml, column - 1);
    xml.append("</xdr:col><xdr:colOff>");
    appendInteger(xml, emu(x));
    xml.append("</xdr:colOff><xdr:row>");
    appendInteger(xml, row - 1);
    xml.append("</xdr:row><xdr:rowOff>");
    appendInteger(xml, emu(y));
    xml.append("</xdr:rowOff>");
}

// An XML part deflated into the zip a piece at a time as it is written: a drawing and its
// relations name every picture of the sheet.
class XmlEntry {
public:
    XmlEntry(TZipWriter& zip, const QByteArray& name)
        : FZip(zip),
          FDeflater([&zip](const char* data, size_t size) { zip.writeRaw(data, size); }) {
        zip.beginDeflated(name);
    }
    QByteArray& xml() { return FXml; }
    // Hands the text so far to the deflater once it is a piece's worth.
    void flush() {
        if (FXml.size() >= qsizetype(XmlPiece)) {
            FDeflater.write(FXml);
            FXml.clear();
        }
    }
    void finish() {
        FDeflater.write(FXml);
        FXml.clear();
        FDeflater.finish();
        FZip.endDeflated(FDeflater.crc(), FDeflater.size());
    }

private:
    TZipWriter& FZip;
    TDeflater FDeflater;
    QByteArray FXml;
};

} // namespace

void TXlsxSheetPart::addPicture(const TSheetPicture& p) {
    TXlsxPackage::Media media =
        p.drawing ? FPackage.drawingMedia(p.drawing) : FPackage.fileMedia(p.fileName);
    // Sized as its pixels at the resolution the file tells, scaled to the size asked for in
    // points, as the spreadsheet programs size an inserted picture.
    const double scaleX = p.width * PixelsPerPoint / (p.pixelWidth * 96.0 / p.dpiX);
    const double scaleY = p.height * PixelsPerPoint / (p.pixelHeight * 96.0 / p.dpiY);
    double width = p.pixelWidth * scaleX, height = p.pixelHeight * scaleY;
    width *= 96.0 / media.dpiX;
    height *= 96.0 / media.dpiY;

    if (size_t(media.number) > FRelationOfMedia.size())
        FRelationOfMedia.resize(size_t(media.number), 0);
    int& relation = FRelationOfMedia[size_t(media.number - 1)];
    if (relation == 0) {
        FMediaOfRelation.push_back(media.number);
        relation = int(FMediaOfRelation.size());
    }
    // Without a text of its own a picture file is described by its name, a drawing by nothing.
    QByteArray text;
    if (!p.description.isEmpty())
        appendEscaped(text, p.description, true);
    else if (!p.drawing)
        appendEscaped(text, QFileInfo(p.fileName).fileName(), true);
    qint64 at = -1;
    if (!text.isEmpty()) {
        if (!FTexts.isOpen())
            openTemporary(FTexts);
        writeFully(FTexts, text.constData(), text.size());
        at = FTextBytes;
        FTextBytes += text.size();
    }
    FPictures.push_back({p.anchorRow, p.anchorColumn, int(std::lround(p.offsetX * PixelsPerPoint)),
                         int(std::lround(p.offsetY * PixelsPerPoint)), width, height, relation, at,
                         int(text.size())});
}

void TXlsxSheetPart::finish(const TWorksheetWriter& sheet, bool selected) {
    flushXml(true);
    FRows->finish(false);
    FPackage.storePainted(false);
    writeSheetEntry(sheet, selected);
    if (hasDrawing())
        writeDrawing(sheet);
}

void TXlsxSheetPart::writeSheetEntry(const TWorksheetWriter& sheet, bool selected) {
    const TPageSetup& setup = sheet.pageSetup();
    QByteArray head(XmlDeclaration);
    head.append("<worksheet xmlns=\"")
        .append(MainNamespace)
        .append("\" xmlns:r=\"")
        .append(RelationshipsNamespace)
        .append("\">");
    if (setup.fitToPage())
        head.append("<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>");
    head.append("<dimension ref=\"");
    head.append(FTop == 0 ? QByteArray("A1")
                : FTop == FBottom && FLeft == FRight
                    ? cellName(FTop, FLeft)
                    : cellName(FTop, FLeft) + ':' + cellName(FBottom, FRight));
    head.append(selected ? "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/>"
                         : "\"/><sheetViews><sheetView workbookViewId=\"0\"/>");
    head.append("</sheetViews><sheetFormatPr");
    appendAttribute(head, "defaultRowHeight", sheet.defaultRowHeight());
    if (sheet.defaultRowHeight() != TWorksheetWriter::DefaultRowHeight)
        head.append(" customHeight=\"1\"");
    head.append("/>");
    QByteArray columns;
    for (int c = 1; c <= sheet.columnsWithWidth(); ++c) {
        if (sheet.columnWidth(c) == TWorksheetWriter::DefaultColumnWidth)
            continue;
        columns.append("<col min=\"");
        appendInteger(columns, c);
        columns.append("\" max=\"");
        appendInteger(columns, c);
        columns.append('"');
        appendAttribute(columns, "width", storedColumnWidth(sheet.columnWidth(c)));
        columns.append(" customWidth=\"1\"/>");
    }
    if (!columns.isEmpty())
        head.append("<cols>").append(columns).append("</cols>");
    head.append("<sheetData>");

    QByteArray tail("</sheetData>");
    if (!FMerges.empty()) {
        tail.append("<mergeCells count=\"");
        appendInteger(tail, qint64(FMerges.size()));
        tail.append("\">");
        for (const auto& area : FMerges) {
            tail.append("<mergeCell ref=\"")
                .append(cellName(area.firstRow, area.firstColumn))
                .append(':')
                .append(cellName(area.lastRow, area.lastColumn))
                .append("\"/>");
        }
        tail.append("</mergeCells>");
    }
    // A header's or footer's margin counts only with a header or footer.
    tail.append("<pageMargins");
    appendAttribute(tail, "left", setup.marginLeft);
    appendAttribute(tail, "right", setup.marginRight);
    appendAttribute(tail, "top", setup.marginTop);
    appendAttribute(tail, "bottom", setup.marginBottom);
    appendAttribute(tail, "header", setup.header.isEmpty() ? 0.3 : setup.marginHeader);
    appendAttribute(tail, "footer", setup.footer.isEmpty() ? 0.3 : setup.marginFooter);
    tail.append("/>");
    const bool landscape = setup.orientation == TPageSetup::Orientation::Landscape;
    if (setup.paper > 0 || landscape || setup.fitToPage() || setup.firstPageNumber > 0) {
        tail.append("<pageSetup");
        if (setup.paper > 0) {
            tail.append(" paperSize=\"");
            appendInteger(tail, setup.paper);
            tail.append('"');
        }
        if (setup.firstPageNumber > 0) {
            tail.append(" firstPageNumber=\"");
            appendInteger(tail, setup.firstPageNumber);
            tail.append("\" useFirstPageNumber=\"1\"");
        }
        if (setup.fitToPage() && setup.fitPagesWide != 1) {
            tail.append(" fitToWidth=\"");
            appendInteger(tail, setup.fitPagesWide);
            tail.append('"');
        }
        if (setup.fitToPage() && setup.fitPagesTall != 1) {
            tail.append(" fitToHeight=\"");
            appendInteger(tail, setup.fitPagesTall);
            tail.append('"');
        }
        tail.append(landscape ? " orientation=\"landscape\"/>" : " orientation=\"portrait\"/>");
    }
    if (!setup.header.isEmpty() || !setup.footer.isEmpty()) {
        constexpr int MaxHeaderChars = 255;
        if (setup.header.size() > MaxHeaderChars || setup.footer.size() > MaxHeaderChars)
            throw Exception(QStringLiteral("Колонтитул листа %1 длиннее %2 знаков")
                                .arg(sheet.name())
                                .arg(MaxHeaderChars));
        tail.append("<headerFooter>");
        if (!setup.header.isEmpty()) {
            tail.append("<oddHeader>");
            appendEscaped(tail, setup.header, false);
            tail.append("</oddHeader>");
        }
        if (!setup.footer.isEmpty()) {
            tail.append("<oddFooter>");
            appendEscaped(tail, setup.footer, false);
            tail.append("</oddFooter>");
        }
        tail.append("</headerFooter>");
    }
    // A break before the first row means nothing.
    std::vector<int> breaks;
    for (int row : setup.rowBreaks) {
        if (row > 1 && int(breaks.size()) < TPageSetup::MaxBreaks)
            breaks.push_back(row);
    }
    std::sort(breaks.begin(), breaks.end());
    if (!breaks.empty()) {
        tail.append("<rowBreaks count=\"");
        appendInteger(tail, qint64(breaks.size()));
        tail.append("\" manualBreakCount=\"");
        appendInteger(tail, qint64(breaks.size()));
        tail.append("\">");
        for (int row : breaks) {
            tail.append("<brk id=\"");
            appendInteger(tail, row - 1);
            tail.append("\" max=\"16383\" man=\"1\"/>");
        }
        tail.append("</rowBreaks>");
    }
    if (hasDrawing())
        tail.append("<drawing r:id=\"rId1\"/>");
    tail.append("</worksheet>");

    // The head, the rows deflated as they came and the tail, each ending on a byte boundary, make
    // one deflated entry.
    TZipWriter& zip = FPackage.zip();
    zip.beginDeflated(sheetPartName(FNumber));
    const auto toZip = [&zip](const char* data, size_t size) { zip.writeRaw(data, size); };
    TDeflater headDeflater(toZip);
    headDeflater.write(head);
    headDeflater.finish(false);
    if (!FRowsFile.flush() || !FRowsFile.seek(0))
        throw Exception(QStringLiteral("Не удалось прочитать временный файл книги: %1")
                            .arg(FRowsFile.errorString()));
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = FRowsFile.read(piece.data(), piece.size());
        if (read < 0)
            throw Exception(QStringLiteral("Не удалось прочитать временный файл книги: %1")
                                .arg(FRowsFile.errorString()));
        if (read == 0)
            break;
        zip.writeRaw(piece.constData(), size_t(read));
    }
    TDeflater tailDeflater(toZip);
    tailDeflater.write(tail);
    tailDeflater.finish(true);
    quint32 crc = quint32(crc32_combine(headDeflater.crc(), FRows->crc(), FRows->size()));
    crc = quint32(crc32_combine(crc, tailDeflater.crc(), tailDeflater.size()));
    zip.endDeflated(crc, headDeflater.size() + FRows->size() + tailDeflater.size());
    FRows.reset();
    FRowsFile.close();

    if (hasDrawing())
        zip.addDeflated(
            "xl/worksheets/_rels/sheet" + QByteArray::number(FNumber) + ".xml.rels",
            relationships({{officeRelationship("drawing"),
                            "../drawings/drawing" + QByteArray::number(FNumber) + ".xml"}}));
}

// Each picture placed as the spreadsheet programs place one: its top-left corner in a cell, so
// many pixels in, its bottom-right corner found by taking the widths of the columns and the
// heights of the rows from its size; both written in EMU.
void TXlsxSheetPart::writeDrawing(const TWorksheetWriter& sheet) {
    TZipWriter& zip = FPackage.zip();
    XmlEntry drawing(zip, drawingPartName(FNumber));
    QByteArray& xml = drawing.xml();
    xml.append(XmlDeclaration);
    xml.append("<xdr:wsDr "
               "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
               "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">");

    std::vector<int> columns; // pixels, by column - 1
    auto columnSize = [&](int column) {
        while (columns.size() < size_t(column))
            columns.push_back(columnWidthPixels(sheet.columnWidth(int(columns.size()) + 1)));
        return columns[size_t(column - 1)];
    };
    const int defaultRow = rowPixels(sheet.defaultRowHeight());
    auto rowSize = [&](int row) { return rowPixels(sheet.rowHeight(row)); };
    // The top of a row in pixels, from the rows of a height of their own above it; pictures come
    // mostly in the order of their rows, so the rows above are counted once.
    const std::map<int, double>& heights = sheet.rowHeights();
    auto counted = heights.begin();
    qint64 countedExtra = 0;
    auto rowTop = [&](int row) {
        if (counted != heights.begin() && std::prev(counted)->first >= row)
            counted = heights.begin(), countedExtra = 0;
        for (; counted != heights.end() && counted->first < row; ++counted)
            countedExtra += rowPixels(counted->second) - defaultRow;
        return qint64(row - 1) * defaultRow + countedExtra;
    };

    if (FTexts.isOpen() && (!FTexts.flush() || !FTexts.seek(0)))
        throw Exception(QStringLiteral("Не удалось прочитать временный файл книги: %1")
                            .arg(FTexts.errorString()));
    int id = 1;
    for (const Placed& p : FPictures) {
        int column = p.column, row = p.row;
        double x1 = p.offsetX, y1 = p.offsetY;
        qint64 left = 0;
        for (int c = 1; c < column; ++c)
            left += columnSize(c);
        const double absoluteX = double(left) + x1;
        const double absoluteY = double(rowTop(row)) + y1;
        while (x1 >= columnSize(column) && column < TWorksheetWriter::MaxColumns)
            x1 -= columnSize(column++);
        while (y1 >= rowSize(row) && row < TWorksheetWriter::MaxRows)
            y1 -= rowSize(row++);
        int toColumn = column, toRow = row;
        double width = p.width, height = p.height;
        if (columnSize(column) > 0)
            width += x1;
        if (rowSize(row) > 0)
            height += y1;
        while (width >= columnSize(toColumn) && toColumn < TWorksheetWriter::MaxColumns)
            width -= columnSize(toColumn++);
        while (height >= rowSize(toRow) && toRow < TWorksheetWriter::MaxRows)
            height -= rowSize(toRow++);

        ++id;
        xml.append("<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from>");
        appendCorner(xml, column, x1, row, y1);
        xml.append("</xdr:from><xdr:to>");
        appendCorner(xml, toColumn, width, toRow, height);
        xml.append("</xdr:to><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"");
        appendInteger(xml, id);
        xml.append("\" name=\"Picture ");
        appendInteger(xml, id - 1);
        xml.append('"');
        if (p.text >= 0) {
            xml.append(" descr=\"");
            const qsizetype at = xml.size();
            xml.resize(at + p.textBytes);
            if (FTexts.read(xml.data() + at, p.textBytes) != p.textBytes)
                throw Exception(QStringLiteral("Не удалось прочитать временный файл книги: %1")
                                    .arg(FTexts.errorString()));
            xml.append('"');
        }
        xml.append("/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
                   "<xdr:blipFill><a:blip xmlns:r=\"")
            .append(RelationshipsNamespace)
            .append("\" r:embed=\"rId");
        appendInteger(xml, p.relation);
        xml.append("\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm>"
                   "<a:off x=\"");
        appendInteger(xml, emu(absoluteX));
        xml.append("\" y=\"");
        appendInteger(xml, emu(absoluteY));
        xml.append("\"/><a:ext cx=\"");
        appendInteger(xml, emu(p.width));
        xml.append("\" cy=\"");
        appendInteger(xml, emu(p.height));
        xml.append("\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr>"
                   "</xdr:pic><xdr:clientData/></xdr:twoCellAnchor>");
        drawing.flush();
    }
    xml.append("</xdr:wsDr>");
    drawing.finish();
    FTexts.close();

    XmlEntry relations(zip,
                       "xl/drawings/_rels/drawing" + QByteArray::number(FNumber) + ".xml.rels");
    relations.xml() = relationshipsStart();
    const QByteArray image = officeRelationship("image");
    for (size_t i = 0; i < FMediaOfRelation.size(); ++i) {
        appendRelationship(relations.xml(), int(i) + 1, image,
                           "../" + FPackage.mediaName(FMediaOfRelation[i]));
        relations.flush();
    }
    relations.xml().append("</Relationships>");
    relations.finish();
}

} // namespace korvane
