#include "XlsxPackage.h"

#include "Exception.h"
#include "RegularFile.h"
#include "SheetLimits.h"
#include "ShortenedText.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

namespace korvane {

namespace {

constexpr char XmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char MainNamespace[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char RelationshipsNamespace[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char PackageRelationships[] =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr qint64 MaxPictureFileBytes = 256 * 1024 * 1024;
constexpr size_t XmlPiece = 64 * 1024;

// Screen pixels of the spreadsheet programs: 96 to the inch, 9,525 EMU each; a column's width in
// characters of the default font's widest digit, 7 pixels, plus 5 of padding.
constexpr double PixelsPerPoint = 96.0 / 72.0;
constexpr double EmuPerPixel = 9525;
constexpr int DigitPixels = 7, ColumnPadding = 5;

// The picture kinds a package holds, by the first bytes of their files.
struct PictureKind {
    const char* extension;
    const char* contentType;
    bool compressed;
};
constexpr PictureKind PictureKinds[] = {{"png", "image/png", true},
                                        {"jpeg", "image/jpeg", true},
                                        {"bmp", "image/bmp", false},
                                        {"gif", "image/gif", true}};
constexpr char PngKind = 0;

int pictureKind(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return 0;
    if (bytes.startsWith("\xFF\xD8"))
        return 1;
    if (bytes.startsWith("BM"))
        return 2;
    if (bytes.startsWith("GIF8"))
        return 3;
    return -1;
}

quint32 read32(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}
quint16 read16(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

// The resolution a picture file tells, read as the spreadsheet programs read it: a PNG's pHYs
// chunk in dots per metre, a JPEG's JFIF density in dots per inch or centimetre; 96 dpi else.
void fileResolution(const QByteArray& bytes, int kind, double& dpiX, double& dpiY) {
    dpiX = dpiY = 96;
    if (kind == 0) {
        for (qsizetype at = 8; at + 8 <= bytes.size();) {
            const quint32 length = read32(bytes, at);
            const QByteArray type = bytes.mid(at + 4, 4);
            if (type == "pHYs" && length >= 9 && at + 17 <= bytes.size()) {
                const quint32 x = read32(bytes, at + 8), y = read32(bytes, at + 12);
                if (bytes[at + 16] == 1 && x > 0 && y > 0)
                    dpiX = x * 0.0254, dpiY = y * 0.0254;
                return;
            }
            if (type == "IDAT" || type == "IEND")
                return;
            at += 12 + qsizetype(length);
        }
    } else if (kind == 1) {
        for (qsizetype at = 2; at + 4 <= bytes.size();) {
            if (uchar(bytes[at]) != 0xFF)
                return;
            const int marker = uchar(bytes[at + 1]);
            const int length = read16(bytes, at + 2);
            if (marker == 0xE0 && length >= 14 && at + 16 <= bytes.size() &&
                bytes.mid(at + 4, 5) == QByteArray("JFIF\0", 5)) {
                const int units = uchar(bytes[at + 11]);
                const int x = read16(bytes, at + 12), y = read16(bytes, at + 14);
                if (x > 0 && y > 0 && units == 1)
                    dpiX = x, dpiY = y;
                else if (x > 0 && y > 0 && units == 2)
                    dpiX = x * 2.54, dpiY = y * 2.54;
                return;
            }
            if (marker == 0xDA)
                return;
            at += 2 + length;
        }
    }
}

void appendEscaped(QByteArray& out, const QByteArray& text, bool attribute) {
    for (const char ch : text) {
        switch (ch) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append(attribute ? "&quot;" : "\"");
            break;
        default:
            if (uchar(ch) < 0x20 && ch != '\t' && ch != '\n') {
                // XML cannot hold these; the spreadsheet programs write them so.
                char code[8];
                std::snprintf(code, sizeof code, "_x%04X_", uchar(ch));
                out.append(code);
            } else {
                out.append(ch);
            }
        }
    }
}

void appendEscaped(QByteArray& out, const QString& text, bool attribute) {
    appendEscaped(out, text.toUtf8(), attribute);
}

// A number as the spreadsheet programs write one: up to 16 significant digits, whatever the
// locale.
void appendNumber(QByteArray& out, double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
    for (char* p = text; p != end.ptr; ++p) {
        if (*p == 'e')
            *p = 'E';
    }
    out.append(text, end.ptr - text);
}

void appendInteger(QByteArray& out, qint64 value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value);
    out.append(text, end.ptr - text);
}

void appendAttribute(QByteArray& out, const char* name, double value) {
    out.append(' ').append(name).append("=\"");
    appendNumber(out, value);
    out.append('"');
}

QByteArray columnName(int column) {
    QByteArray name;
    for (; column > 0; column = (column - 1) / 26)
        name.prepend(char('A' + (column - 1) % 26));
    return name;
}

QByteArray cellName(int row, int column) {
    QByteArray name = columnName(column);
    appendInteger(name, row);
    return name;
}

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

const char* alignmentName(THorizontalAlignment alignment) {
    switch (alignment) {
    case THorizontalAlignment::General:
        return nullptr;
    case THorizontalAlignment::Left:
        return "left";
    case THorizontalAlignment::Center:
        return "center";
    case THorizontalAlignment::Right:
        return "right";
    case THorizontalAlignment::Fill:
        return "fill";
    case THorizontalAlignment::Justify:
        return "justify";
    case THorizontalAlignment::CenterAcrossSelection:
        return "centerContinuous";
    }
    return nullptr;
}

// The font of a cell format, which the styles part lists apart from the formats.
TCellStyle fontOf(const TCellStyle& s) {
    TCellStyle font;
    font.fontName = s.fontName;
    font.fontSize = s.fontSize;
    font.bold = s.bold;
    return font;
}

QByteArray relationshipsStart() {
    return QByteArray(XmlDeclaration) + "<Relationships xmlns=\"" + PackageRelationships + "\">";
}

void appendRelationship(QByteArray& xml, int id, const QByteArray& type, const QByteArray& target) {
    xml.append("<Relationship Id=\"rId");
    appendInteger(xml, id);
    xml.append("\" Type=\"").append(type).append("\" Target=\"").append(target).append("\"/>");
}

QByteArray relationships(const std::vector<std::pair<QByteArray, QByteArray>>& typeAndTarget) {
    QByteArray xml = relationshipsStart();
    int id = 0;
    for (const auto& [type, target] : typeAndTarget)
        appendRelationship(xml, ++id, type, target);
    xml.append("</Relationships>");
    return xml;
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

QByteArray officeRelationship(const char* type) {
    return QByteArray(RelationshipsNamespace) + '/' + type;
}

QByteArray sheetPartName(int number) {
    return "xl/worksheets/sheet" + QByteArray::number(number) + ".xml";
}

QByteArray drawingPartName(int number) {
    return "xl/drawings/drawing" + QByteArray::number(number) + ".xml";
}

void writeFully(QTemporaryFile& file, const char* data, qint64 size) {
    if (file.write(data, size) != size)
        throw Exception(
            QStringLiteral("Не удалось записать временный файл книги: %1").arg(file.errorString()));
}

void openTemporary(QTemporaryFile& file) {
    if (!file.open())
        throw Exception(
            QStringLiteral("Не удалось создать временный файл книги: %1").arg(file.errorString()));
}

} // namespace

TXlsxStyles::TXlsxStyles() {
    index(TCellStyle());
}

int TXlsxStyles::font(const TCellStyle& style) {
    const TCellStyle key = fontOf(style);
    const auto known = FFontIndex.constFind(key);
    if (known != FFontIndex.constEnd())
        return *known;
    FFonts.push_back(key);
    return *FFontIndex.insert(key, int(FFonts.size()) - 1);
}

int TXlsxStyles::index(const TCellStyle& style) {
    const auto known = FFormatIndex.constFind(style);
    if (known != FFormatIndex.constEnd())
        return *known;
    font(style);
    FFormats.push_back(style);
    return *FFormatIndex.insert(style, int(FFormats.size()) - 1);
}

QByteArray TXlsxStyles::xml() const {
    QByteArray xml(XmlDeclaration);
    xml.append("<styleSheet xmlns=\"").append(MainNamespace).append("\"><fonts count=\"");
    appendInteger(xml, qint64(FFonts.size()));
    xml.append("\">");
    for (const TCellStyle& f : FFonts) {
        xml.append("<font>");
        if (f.bold)
            xml.append("<b/>");
        xml.append("<sz val=\"");
        appendNumber(xml, f.fontSize);
        xml.append("\"/><name val=\"");
        appendEscaped(xml, f.fontName, true);
        xml.append("\"/><family val=\"2\"/></font>");
    }
    xml.append("</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
               "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
               "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
               "<border><left style=\"thin\"><color auto=\"1\"/></left><right style=\"thin\">"
               "<color auto=\"1\"/></right><top style=\"thin\"><color auto=\"1\"/></top>"
               "<bottom style=\"thin\"><color auto=\"1\"/></bottom><diagonal/></border></borders>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
               "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"");
    appendInteger(xml, qint64(FFormats.size()));
    xml.append("\">");
    for (size_t i = 0; i < FFormats.size(); ++i) {
        const TCellStyle& s = FFormats[i];
        const char* alignment = alignmentName(s.alignment);
        xml.append("<xf numFmtId=\"0\" fontId=\"");
        appendInteger(xml, FFontIndex.value(fontOf(s)));
        xml.append("\" fillId=\"0\" borderId=\"")
            .append(s.border ? "1" : "0")
            .append("\" xfId=\"0\"");
        if (i > 0)
            xml.append(" applyFont=\"1\"");
        if (s.border)
            xml.append(" applyBorder=\"1\"");
        if (alignment || s.wrap) {
            xml.append(" applyAlignment=\"1\"><alignment");
            if (alignment)
                xml.append(" horizontal=\"").append(alignment).append('"');
            if (s.wrap)
                xml.append(" wrapText=\"1\"");
            xml.append("/></xf>");
        } else {
            xml.append("/>");
        }
    }
    xml.append("</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
               "builtinId=\"0\"/></cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\" "
               "defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
               "</styleSheet>");
    return xml;
}

TXlsxPackage::TXlsxPackage(const QString& path, TZipLimits limits) : FZip(path, limits) {}

TXlsxPackage::~TXlsxPackage() = default;

QByteArray TXlsxPackage::mediaName(int number) const {
    return "media/image" + QByteArray::number(number) + '.' +
           PictureKinds[int(FMediaKinds[size_t(number - 1)])].extension;
}

TXlsxPackage::Media TXlsxPackage::fileMedia(const QString& fileName) {
    const auto known = FFiles.constFind(fileName);
    if (known != FFiles.constEnd())
        return *known;
    const QByteArray bytes = ReadRegularFile(fileName, MaxPictureFileBytes);
    const int kind = pictureKind(bytes);
    if (kind < 0)
        throw Exception(QStringLiteral("Не удалось прочитать рисунок %1").arg(fileName));
    Media media;
    fileResolution(bytes, kind, media.dpiX, media.dpiY);
    FMediaKinds.push_back(char(kind));
    media.number = int(FMediaKinds.size());
    const QByteArray name = "xl/" + mediaName(media.number);
    if (PictureKinds[kind].compressed)
        FZip.addStored(name, bytes,
                       quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()),
                                     uInt(bytes.size()))));
    else
        FZip.addDeflated(name, bytes);
    return *FFiles.insert(fileName, media);
}

TXlsxPackage::Media TXlsxPackage::drawingMedia(std::shared_ptr<const TSheetDrawing> drawing) {
    TDrawnPictureFiles::Look look = FDrawn.look(std::move(drawing));
    if (size_t(look.number) > FLookMedia.size()) {
        FMediaKinds.push_back(PngKind);
        FLookMedia.push_back(int(FMediaKinds.size()));
        FPainting.push_back({FLookMedia.back(), std::move(look.png)});
        storePainted(false);
    }
    Media media;
    media.number = FLookMedia[size_t(look.number - 1)];
    return media;
}

void TXlsxPackage::storePainted(bool all) {
    while (!FPainting.empty()) {
        Painting& next = FPainting.front();
        const bool ready = next.png.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (!ready && !all && int(FPainting.size()) <= FDrawn.busyLimit())
            return;
        storeDrawing(next.number, next.png);
        FPainting.pop_front();
    }
}

void TXlsxPackage::storeDrawing(int number, std::future<TDrawnPng>& png) {
    const TDrawnPng painted = png.get();
    FZip.addStored("xl/" + mediaName(number), painted.bytes, painted.crc);
}

void TXlsxPackage::finish(const std::vector<QString>& sheetNames, int activeSheet,
                          const std::vector<bool>& sheetHasDrawing) {
    storePainted(true);
    const int sheets = int(sheetNames.size());

    QByteArray workbook(XmlDeclaration);
    workbook.append("<workbook xmlns=\"")
        .append(MainNamespace)
        .append("\" xmlns:r=\"")
        .append(RelationshipsNamespace)
        .append("\"><workbookPr/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" "
                "windowWidth=\"16095\" windowHeight=\"9660\"");
    if (activeSheet > 1) {
        workbook.append(" activeTab=\"");
        appendInteger(workbook, activeSheet - 1);
        workbook.append('"');
    }
    workbook.append("/></bookViews><sheets>");
    std::vector<std::pair<QByteArray, QByteArray>> workbookRelations;
    for (int i = 1; i <= sheets; ++i) {
        workbook.append("<sheet name=\"");
        appendEscaped(workbook, sheetNames[size_t(i - 1)], true);
        workbook.append("\" sheetId=\"");
        appendInteger(workbook, i);
        workbook.append("\" r:id=\"rId");
        appendInteger(workbook, i);
        workbook.append("\"/>");
        workbookRelations.push_back(
            {officeRelationship("worksheet"), "worksheets/sheet" + QByteArray::number(i) + ".xml"});
    }
    workbook.append("</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>");
    workbookRelations.push_back({officeRelationship("styles"), "styles.xml"});
    FZip.addDeflated("xl/workbook.xml", workbook);
    FZip.addDeflated("xl/_rels/workbook.xml.rels", relationships(workbookRelations));
    FZip.addDeflated("xl/styles.xml", FStyles.xml());

    QByteArray types(XmlDeclaration);
    types.append("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" "
                 "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
    for (const PictureKind& kind : PictureKinds) {
        if (std::find(FMediaKinds.begin(), FMediaKinds.end(), char(&kind - PictureKinds)) !=
            FMediaKinds.end())
            types.append("<Default Extension=\"")
                .append(kind.extension)
                .append("\" ContentType=\"")
                .append(kind.contentType)
                .append("\"/>");
    }
    auto override = [&](const QByteArray& part, const char* type) {
        types.append("<Override PartName=\"/")
            .append(part)
            .append("\" ContentType=\"application/")
            .append(type)
            .append("\"/>");
    };
    override("docProps/app.xml", "vnd.openxmlformats-officedocument.extended-properties+xml");
    override("docProps/core.xml", "vnd.openxmlformats-package.core-properties+xml");
    override("xl/styles.xml", "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
    override("xl/workbook.xml", "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    for (int i = 1; i <= sheets; ++i)
        override(sheetPartName(i), "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
    for (int i = 1; i <= sheets; ++i) {
        if (sheetHasDrawing[size_t(i - 1)])
            override(drawingPartName(i), "vnd.openxmlformats-officedocument.drawing+xml");
    }
    types.append("</Types>");
    FZip.addDeflated("[Content_Types].xml", types);

    FZip.addDeflated(
        "_rels/.rels",
        relationships(
            {{officeRelationship("officeDocument"), "xl/workbook.xml"},
             {QByteArray(PackageRelationships) + "/metadata/core-properties", "docProps/core.xml"},
             {officeRelationship("extended-properties"), "docProps/app.xml"}}));

    QByteArray app(XmlDeclaration);
    app.append(
        "<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity>"
        "<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" "
        "baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>"
        "<vt:variant><vt:i4>");
    appendInteger(app, sheets);
    app.append("</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"");
    appendInteger(app, sheets);
    app.append("\" baseType=\"lpstr\">");
    for (const QString& name : sheetNames) {
        app.append("<vt:lpstr>");
        appendEscaped(app, name, false);
        app.append("</vt:lpstr>");
    }
    app.append("</vt:vector></TitlesOfParts><LinksUpToDate>false</LinksUpToDate>"
               "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>"
               "<AppVersion>12.0000</AppVersion></Properties>");
    FZip.addDeflated("docProps/app.xml", app);

    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    QByteArray core(XmlDeclaration);
    core.append("<cp:coreProperties "
                "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator></dc:creator>"
                "<cp:lastModifiedBy></cp:lastModifiedBy><dcterms:created "
                "xsi:type=\"dcterms:W3CDTF\">")
        .append(now)
        .append("</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">")
        .append(now)
        .append("</dcterms:modified></cp:coreProperties>");
    FZip.addDeflated("docProps/core.xml", core);
    FZip.finish();
}

TXlsxSheetPart::TXlsxSheetPart(TXlsxPackage& package, int number)
    : FPackage(package), FNumber(number) {
    openTemporary(FRowsFile);
    FRows = std::make_unique<TDeflater>(
        [this](const char* data, size_t size) { writeFully(FRowsFile, data, qint64(size)); });
}

TXlsxSheetPart::~TXlsxSheetPart() = default;

int TXlsxSheetPart::formatIndex(const TWorksheetWriter& sheet, int style) {
    while (FFormats.size() < size_t(sheet.styles().size()))
        FFormats.push_back(FPackage.styles().index(sheet.styles()[qsizetype(FFormats.size())]));
    return FFormats[size_t(style)];
}

void TXlsxSheetPart::include(int row, int column) {
    if (FTop == 0) {
        FTop = FBottom = row;
        FLeft = FRight = column;
        return;
    }
    FTop = std::min(FTop, row), FBottom = std::max(FBottom, row);
    FLeft = std::min(FLeft, column), FRight = std::max(FRight, column);
}

void TXlsxSheetPart::flushXml(bool force) {
    if (FXml.size() >= qsizetype(XmlPiece) || (force && !FXml.isEmpty())) {
        FRows->write(FXml);
        FXml.clear();
    }
}

void TXlsxSheetPart::writeRows(const TWorksheetWriter& sheet, int firstRow, int lastRow,
                               const std::vector<TWorksheetWriter::Area>& merges) {
    using Area = TWorksheetWriter::Area;
    std::vector<const Area*> waiting;
    for (const Area& area : merges) {
        if (area.firstRow <= lastRow && area.lastRow >= firstRow)
            waiting.push_back(&area);
        if (area.firstRow >= firstRow && area.firstRow <= lastRow)
            FMerges.push_back(area);
    }
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const Area* a, const Area* b) { return a->firstRow < b->firstRow; });
    size_t nextMerge = 0;
    std::vector<const Area*> open; // the merged areas over the row
    const TSheetLimits limits;
    for (int r = firstRow; r <= lastRow; ++r) {
        while (nextMerge < waiting.size() && waiting[nextMerge]->firstRow <= r)
            open.push_back(waiting[nextMerge++]);
        std::erase_if(open, [r](const Area* area) { return area->lastRow < r; });
        const int inUse = sheet.columnsInUse(r);
        int columns = inUse;
        for (const Area* area : open)
            columns = std::max(columns, area->lastColumn);
        const double height = sheet.rowHeight(r);
        const bool ownHeight = height != sheet.defaultRowHeight();
        const qsizetype rowStart = FXml.size();
        FXml.append("<row r=\"");
        appendInteger(FXml, r);
        FXml.append('"');
        if (ownHeight) {
            appendAttribute(FXml, "ht", height);
            FXml.append(" customHeight=\"1\"");
        }
        FXml.append('>');
        bool cells = false;
        for (int c = 1; c <= columns; ++c) {
            const QVariant value = c <= inUse ? sheet.cell(r, c) : QVariant();
            int style = c <= inUse ? sheet.styleIndex(r, c) : 0;
            if (value.isNull() && style == 0) {
                // A merged area's cells take the format of its first one.
                for (const Area* area : open) {
                    if (c >= area->firstColumn && c <= area->lastColumn)
                        style = sheet.styleIndex(area->firstRow, area->firstColumn);
                }
                if (style == 0)
                    continue;
            }
            cells = true;
            include(r, c);
            if (size_t(c) > FColumnNames.size())
                for (int n = int(FColumnNames.size()) + 1; n <= c; ++n)
                    FColumnNames.push_back(columnName(n));
            FXml.append("<c r=\"").append(FColumnNames[size_t(c - 1)]);
            appendInteger(FXml, r);
            FXml.append('"');
            const int format = formatIndex(sheet, style);
            if (format != 0) {
                FXml.append(" s=\"");
                appendInteger(FXml, format);
                FXml.append('"');
            }
            if (value.isNull()) {
                FXml.append("/>");
            } else if (value.typeId() == QMetaType::Double) {
                FXml.append("><v>");
                appendNumber(FXml, value.toDouble());
                FXml.append("</v></c>");
            } else {
                // A stored text may be longer than a cell holds: it is shortened, not refused.
                const QString text = ShortenedText(value.toString(), limits.maxCellChars);
                const bool spaced =
                    !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
                FXml.append(spaced ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                   : " t=\"inlineStr\"><is><t>");
                appendEscaped(FXml, text, false);
                FXml.append("</t></is></c>");
            }
        }
        if (cells) {
            FXml.append("</row>");
        } else if (ownHeight) {
            FXml.chop(1);
            FXml.append("/>");
            include(r, FLeft > 0 ? FLeft : 1);
        } else {
            FXml.truncate(rowStart);
        }
        flushXml(false);
    }
}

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
    if (setup.paper > 0 || landscape || setup.fitToPage()) {
        tail.append("<pageSetup");
        if (setup.paper > 0) {
            tail.append(" paperSize=\"");
            appendInteger(tail, setup.paper);
            tail.append('"');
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
