/*
 * Reads an .xlsx package once, during construction, and keeps plain copies of what its parts say,
 * so the zip need not stay open afterwards. The shared strings and cell styles are loaded first
 * because cells hold only indices into them. The workbook part then gives the sheets in order, and
 * relationship ids lead from the workbook to each sheet part and from a sheet to its drawing.
 * Zero-based positions in the files become one-based here. Problems the code detects are thrown as
 * std::runtime_error.
 */
#include "XlsxInspector.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <stdexcept>

namespace korvane::test {

namespace {

// Holds the archive open while the parts are read. The functions below share one instance by
// reference, since the archive handle cannot be copied.
class Package {
public:
    explicit Package(const QString& fileName) : FZip(fileName) {
        if (!FZip.open(QuaZip::mdUnzip))
            throw std::runtime_error("not a zip package: " + fileName.toStdString());
    }
    // A part that is absent gives an empty array, while one that is present but cannot be opened
    // throws. Callers thus see a missing part as empty input to the XML reader.
    QByteArray read(const QString& path) {
        if (!FZip.setCurrentFile(path))
            return QByteArray();
        // The file object reads whichever entry is current in the archive, so setCurrentFile has
        // to come first. The whole part is returned as bytes, which lets a caller read further
        // parts while still parsing this one.
        QuaZipFile file(&FZip);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        return file.readAll();
    }

private:
    QuaZip FZip;
};

// Calls visit for every start element of a part.
template <typename Visit> void walk(const QByteArray& data, Visit visit) {
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            visit(xml);
    }
    // The loop above also ends at malformed XML, so only this check tells a broken part from one
    // read to its end.
    if (xml.hasError())
        throw std::runtime_error("bad xml: " + xml.errorString().toStdString());
}

// Relationship targets by id, resolved against the folder of the part that owns them.
QHash<QString, QString> relationships(Package& package, const QString& part) {
    const QString folder = QFileInfo(part).path();
    QHash<QString, QString> result;
    // The relationships of xl/workbook.xml are in xl/_rels/workbook.xml.rels: a _rels folder
    // beside the part, and the part's full file name with .rels added.
    walk(package.read(folder + "/_rels/" + QFileInfo(part).fileName() + ".rels"),
         [&](QXmlStreamReader& xml) {
             if (xml.name() != QLatin1String("Relationship"))
                 return;
             const QString target = xml.attributes().value("Target").toString();
             // A target of ../drawings/drawing1.xml owned by xl/worksheets/sheet1.xml becomes
             // xl/drawings/drawing1.xml, the form Package::read looks up.
             result.insert(xml.attributes().value("Id").toString(),
                           QDir::cleanPath(folder + "/" + target));
         });
    return result;
}

// The position in the list is the index that cells refer to, so an empty item must be appended as
// well or all later texts would shift. A package without this part gives an empty list.
QStringList sharedStrings(Package& package) {
    QStringList strings;
    QXmlStreamReader xml(package.read("xl/sharedStrings.xml"));
    QString current;
    bool inItem = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
            inItem = true;
            current.clear();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && inItem) {
            // An item with formatted runs has several t elements, which are joined: "RAL " and
            // "7024" give "RAL 7024". The text is added to the item only at its end tag.
            current += xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("si")) {
            strings.append(current);
            inItem = false;
        }
    }
    return strings;
}

// Each list keeps the order of the file, because the entries refer to one another by position: a
// cell names an Xf, and the Xf names a font and a border.
struct Styles {
    struct Font {
        QString name;
        double size = 11;
        bool bold = false;
    };
    QVector<Font> fonts;
    QVector<bool> thinBorders;
    struct Xf {
        int font = 0, border = 0;
        QString alignment;
    };
    QVector<Xf> xfs;
};

Styles styles(Package& package) {
    Styles s;
    // The last list entered decides what an element means. Both cellStyleXfs and cellXfs contain
    // xf elements, but cells index only the latter, so mixing them would shift every index.
    QString section;
    walk(package.read("xl/styles.xml"), [&](QXmlStreamReader& xml) {
        const auto name = xml.name();
        const auto a = xml.attributes();
        // A border starts as thin and loses that at the first of its four edges with another style
        // or none. With left, right and top thin but bottom without a style, the result is false.
        // Child elements change the last entry appended, which works because the parent's start
        // element comes first.
        if (name == QLatin1String("fonts") || name == QLatin1String("borders") ||
            name == QLatin1String("cellXfs") || name == QLatin1String("cellStyleXfs"))
            section = name.toString();
        else if (section == "fonts" && name == QLatin1String("font"))
            s.fonts.append(Styles::Font());
        else if (section == "fonts" && name == QLatin1String("b"))
            s.fonts.last().bold = true;
        else if (section == "fonts" && name == QLatin1String("sz"))
            s.fonts.last().size = a.value("val").toDouble();
        else if (section == "fonts" && name == QLatin1String("name"))
            s.fonts.last().name = a.value("val").toString();
        else if (section == "borders" && name == QLatin1String("border"))
            s.thinBorders.append(true);
        else if (section == "borders" &&
                 (name == QLatin1String("left") || name == QLatin1String("right") ||
                  name == QLatin1String("top") || name == QLatin1String("bottom")))
            s.thinBorders.last() =
                s.thinBorders.last() && a.value("style") == QLatin1String("thin");
        else if (section == "cellXfs" && name == QLatin1String("xf"))
            s.xfs.append({a.value("fontId").toInt(), a.value("borderId").toInt(), QString()});
        else if (section == "cellXfs" && name == QLatin1String("alignment"))
            s.xfs.last().alignment = a.value("horizontal").toString();
    });
    return s;
}

// Collects one picture at a time and adds it to the sheet when its size is reached, so the
// corners, description and file must come before the size in the drawing.
void readDrawing(Package& package, const QString& part, XlsxSheet& sheet) {
    const QHash<QString, QString> files = relationships(package, part);
    XlsxPicture picture;
    // Both corners use the same col, row, colOff and rowOff elements; this remembers which corner
    // they belong to. Columns and rows count from 0 in the file, so a col of 2 is stored as column
    // 3.
    QString corner;
    QXmlStreamReader xml(package.read(part));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("from") || name == QLatin1String("to"))
            corner = name.toString();
        else if (corner == "from" && name == QLatin1String("col"))
            picture.column = xml.readElementText().toInt() + 1;
        else if (corner == "from" && name == QLatin1String("row"))
            picture.row = xml.readElementText().toInt() + 1;
        else if (corner == "from" && name == QLatin1String("colOff"))
            picture.columnOffset = xml.readElementText().toLongLong();
        else if (corner == "from" && name == QLatin1String("rowOff"))
            picture.rowOffset = xml.readElementText().toLongLong();
        else if (corner == "to" && name == QLatin1String("col"))
            picture.toColumn = xml.readElementText().toInt() + 1;
        else if (corner == "to" && name == QLatin1String("row"))
            picture.toRow = xml.readElementText().toInt() + 1;
        else if (corner == "to" && name == QLatin1String("colOff"))
            picture.toColumnOffset = xml.readElementText().toLongLong();
        else if (corner == "to" && name == QLatin1String("rowOff"))
            picture.toRowOffset = xml.readElementText().toLongLong();
        else if (name == QLatin1String("cNvPr"))
            picture.description = xml.attributes().value("descr").toString();
        else if (name == QLatin1String("blip"))
            picture.file = package.read(files.value(xml.attributes().value("r:embed").toString()));
        else if (name == QLatin1String("ext") && xml.attributes().hasAttribute("cx")) {
            // Only an ext with a cx attribute is a size; extension entries share the element name
            // and are passed over.
            picture.width = xml.attributes().value("cx").toLongLong();
            picture.height = xml.attributes().value("cy").toLongLong();
            sheet.pictures.append(picture);
            // Start afresh, so that a value the next picture does not give is not inherited from
            // this one.
            picture = XlsxPicture();
            corner.clear();
        }
    }
}

// Fills one sheet in a single pass over its part, resolving each cell's text and style as it is
// met. The shared strings and styles must therefore be complete before the call.
XlsxSheet readSheet(Package& package, const QString& part, const QStringList& strings,
                    const Styles& styles) {
    XlsxSheet sheet;
    QString drawingId;
    // Row and column breaks both use brk elements, so the enclosing list has to be remembered to
    // keep column breaks out of rowBreaks.
    bool inRowBreaks = false;
    QXmlStreamReader xml(package.read(part));
    if (xml.atEnd())
        throw std::runtime_error("missing sheet " + part.toStdString());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        const auto a = xml.attributes();
        if (name == QLatin1String("col")) {
            // One element may cover a range: min 2 and max 4 store the same width for columns 2, 3
            // and 4.
            for (int c = a.value("min").toInt(); c <= a.value("max").toInt(); ++c)
                sheet.columnWidths.insert(c, a.value("width").toDouble());
        } else if (name == QLatin1String("sheetFormatPr")) {
            sheet.defaultRowHeight = a.value("defaultRowHeight").toDouble();
        } else if (name == QLatin1String("row") && a.hasAttribute("ht")) {
            sheet.rowHeights.insert(a.value("r").toInt(), a.value("ht").toDouble());
        } else if (name == QLatin1String("pageSetUpPr")) {
            sheet.page.fitToPage = a.value("fitToPage") == QLatin1String("1");
        } else if (name == QLatin1String("pageSetup")) {
            sheet.page.paperSize = a.value("paperSize").toInt();
            sheet.page.orientation = a.value("orientation").toString();
            // A missing attribute would convert to 0, which is a setting of its own, so the
            // default of 1 is replaced only when a value is given.
            if (a.hasAttribute("fitToWidth"))
                sheet.page.fitToWidth = a.value("fitToWidth").toInt();
            if (a.hasAttribute("fitToHeight"))
                sheet.page.fitToHeight = a.value("fitToHeight").toInt();
        } else if (name == QLatin1String("pageMargins")) {
            for (const auto& attribute : a)
                sheet.page.margins.insert(attribute.name().toString(),
                                          attribute.value().toDouble());
        } else if (name == QLatin1String("oddHeader")) {
            sheet.page.header = xml.readElementText();
        } else if (name == QLatin1String("oddFooter")) {
            sheet.page.footer = xml.readElementText();
        } else if (name == QLatin1String("rowBreaks")) {
            inRowBreaks = true;
        } else if (name == QLatin1String("colBreaks")) {
            inRowBreaks = false;
        } else if (name == QLatin1String("brk") && inRowBreaks &&
                   a.value("man") == QLatin1String("1")) {
            // The id is the row above the break: an id of 40 means that row 41 begins the new
            // page.
            sheet.page.rowBreaks.append(a.value("id").toInt() + 1);
        } else if (name == QLatin1String("mergeCell")) {
            sheet.merges.append(a.value("ref").toString());
        } else if (name == QLatin1String("drawing")) {
            drawingId =
                a.value("http://schemas.openxmlformats.org/officeDocument/2006/relationships", "id")
                    .toString();
        } else if (name == QLatin1String("c")) {
            const QPair<int, int> at = cellPosition(a.value("r").toString());
            const QString type = a.value("t").toString();
            // A cell without a style attribute converts to index 0 and takes the first format. An
            // index outside a list gives a default-constructed entry instead of failing.
            const Styles::Xf xf = styles.xfs.value(a.value("s").toInt());
            const Styles::Font font = styles.fonts.value(xf.font);
            XlsxCell cell{
                QVariant(),  font.name, font.size, font.bold, styles.thinBorders.value(xf.border),
                xf.alignment};
            // Visits only the direct children of the cell and stops at its end tag. Each branch
            // has to consume its child completely, as skipCurrentElement does for a formula, or
            // the loop would descend into it.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    const QString v = xml.readElementText();
                    // For type s the number is a position in the shared strings, so 7 means the
                    // eighth text; otherwise it is the value itself.
                    cell.value =
                        type == "s" ? QVariant(strings.value(v.toInt())) : QVariant(v.toDouble());
                } else if (xml.name() == QLatin1String("is")) {
                    // An inline text may also be split into runs, and including child elements
                    // joins their text.
                    cell.value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                } else {
                    xml.skipCurrentElement();
                }
            }
            // Blank cells are stored too, with a null value, so has() is true for a cell that
            // carries only formatting and lastRow() counts it.
            sheet.cells.insert(at, cell);
        }
    }
    // Relationships are looked up only when the sheet names a drawing, so a sheet without one
    // needs no relationships part.
    if (!drawingId.isEmpty())
        readDrawing(package, relationships(package, part).value(drawingId), sheet);
    return sheet;
}

} // namespace

// Letters are digits in base 26 running from 1 to 26, with no zero. For AB12, A gives 1, then B
// gives 1 * 26 + 2 = 28, and the result is (12, 28). The row comes first, so maps keyed by it are
// sorted row by row.
QPair<int, int> cellPosition(const QString& reference) {
    int column = 0, i = 0;
    while (i < reference.size() && reference[i].isLetter())
        column = column * 26 + (reference[i++].toUpper().unicode() - 'A' + 1);
    return {reference.mid(i).toInt(), column};
}

// Gives 0 for a sheet without cells.
int XlsxSheet::lastRow() const {
    int last = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        last = std::max(last, it.key().first);
    return last;
}

XlsxInspector::XlsxInspector(const QString& fileName) {
    Package package(fileName);
    const QStringList strings = sharedStrings(package);
    const Styles cellStyles = styles(package);
    const QHash<QString, QString> rels = relationships(package, "xl/workbook.xml");
    walk(package.read("xl/workbook.xml"), [&](QXmlStreamReader& xml) {
        const auto a = xml.attributes();
        // The attribute counts from 0; without it the first sheet stays the active one.
        if (xml.name() == QLatin1String("workbookView") && a.hasAttribute("activeTab"))
            FActive = a.value("activeTab").toInt() + 1;
        if (xml.name() == QLatin1String("sheet")) {
            const QString id =
                a.value("http://schemas.openxmlformats.org/officeDocument/2006/relationships", "id")
                    .toString();
            // The sheet part is found through its relationship id, not its file name, so sheet(1)
            // is the first sheet listed in the workbook whatever its part is called.
            XlsxSheet sheet = readSheet(package, rels.value(id), strings, cellStyles);
            sheet.name = a.value("name").toString();
            FSheets.append(sheet);
        }
    });
    if (FSheets.isEmpty())
        throw std::runtime_error("no sheets in " + fileName.toStdString());
}

} // namespace korvane::test
