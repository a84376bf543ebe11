// .xlsx packages: a zip of XML parts. The reader follows the package relationships to the
// workbook, takes its active sheet and streams the sheet's cells; shared strings are read first.
#include "DateCells.h"
#include "SheetBuilder.h"
#include "XmlErrorTexts.h"
#include "XmlGuard.h"

#include <QBuffer>

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <functional>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace korvane {

namespace {

// Hands the unpacked bytes of a part to the XML reader after the guard has looked at them, and
// stops at the first one that breaks a limit, so that the XML reader never holds more than the
// limits allow: a packed bomb or a hostile part ends with the guard's verdict, not with the
// memory filled.
class GuardedDevice : public QIODevice {
public:
    // The source must already be open, and both source and guard must outlive this device, which
    // keeps just references to them. The device opens itself here, so the XML reader can read from
    // it at once.
    GuardedDevice(QIODevice& source, TXmlGuard& guard) : FSource(source), FGuard(guard) {
        open(QIODevice::ReadOnly);
    }
    // Unpacked data can be read forward only. As a sequential device it is not asked to seek, so
    // the guard sees the bytes once and in order.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // A refusal is final: once the guard has refused, no more is unpacked from the source.
        if (!FGuard.fine())
            return -1;
        const qint64 n = FSource.read(data, maxSize);
        // The chunk has already been copied into the buffer, but returning -1 instead of its
        // length keeps the XML reader from parsing it. An end or a read error of the source (n of
        // 0 or below) is passed on unchanged.
        if (n > 0 && !FGuard.scan(data, n))
            return -1;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& FSource;
    TXmlGuard& FGuard;
};

// A default one has an empty type, which matches none of the type checks; read() relies on this
// when a sheet's identifier is not among the links.
struct Relationship {
    QString type;
    QString target; // full part name inside the package
};

// "_x000D_" and the like: how Office writes characters that XML cannot carry.
QString decodeEscapes(const QString& text) {
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString result;
    qsizetype last = 0;
    auto it = escape.globalMatch(text);
    // Matching resumes after the end of each escape, so an escaped underscore protects what
    // follows: "_x005F_x000D_" gives "_" for its first seven characters, then the plain "x000D_",
    // and the result is the literal text "_x000D_".
    while (it.hasNext()) {
        const auto match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        // Four hex digits always fit into 16 bits, so the conversion needs no check. Each escape
        // gives one UTF-16 unit.
        result += QChar(char16_t(match.captured(1).toUShort(nullptr, 16)));
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

// The folder part of a part name, with a trailing "/" (empty for the package root).
QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// The relationships part that belongs to a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
QString relationshipsOf(const QString& part) {
    const QString folder = folderOf(part);
    return folder + QStringLiteral("_rels/") + part.mid(folder.size()) + QStringLiteral(".rels");
}

class XlsxPackage {
public:
    XlsxPackage(TSheetBuilder& builder, const QByteArray& file)
        : FBuilder(builder), FZip(&FFile), FBudget{builder.limits()} {
        // The data must be set before the buffer is opened, because QBuffer ignores setData()
        // while open.
        FFile.setData(file);
        FFile.open(QIODevice::ReadOnly);
        if (!FZip.open(QuaZip::mdUnzip))
            FBuilder.damaged(QStringLiteral("не удаётся открыть архив книги"));
        FZip.setFileNameCodec("UTF-8");
    }

    void read() {
        const QString workbook = workbookPart();
        // The binary workbook of Excel 2007 and later: a package too, its parts not XML.
        if (workbook.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive))
            FBuilder.unreadableKind(QStringLiteral("двоичная книга Excel (.xlsb)"));
        const QHash<QString, Relationship> links = relationships(workbook);
        QStringList sheetIds;
        int activeTab = 0;
        parsePart(workbook, [&](QXmlStreamReader& xml) { readWorkbook(xml, sheetIds, activeTab); });
        if (sheetIds.isEmpty())
            FBuilder.damaged(QStringLiteral("в книге нет листов"));
        if (activeTab < 0 || activeTab >= sheetIds.size())
            activeTab = 0;
        const Relationship sheet = links.value(sheetIds[activeTab]);
        if (!sheet.type.endsWith(QLatin1String("/worksheet")))
            FBuilder.notATable();
        for (const Relationship& link : links) {
            if (link.type.endsWith(QLatin1String("/sharedStrings")))
                parsePart(link.target, [&](QXmlStreamReader& xml) { readSharedStrings(xml); });
            else if (link.type.endsWith(QLatin1String("/styles")))
                parsePart(link.target, [&](QXmlStreamReader& xml) { readStyles(xml); });
        }
        parsePart(sheet.target, [&](QXmlStreamReader& xml) { readSheet(xml); });
    }

private:
    // Makes the part the zip's current entry; names are compared without regard to case.
    bool hasPart(const QString& name) { return FZip.setCurrentFile(name, QuaZip::csInsensitive); }

    // Streams one part through the XML reader; a missing, cut or corrupt part is a damaged file.
    void parsePart(const QString& name, const std::function<void(QXmlStreamReader&)>& parse) {
        if (!hasPart(name))
            FBuilder.damaged(QStringLiteral("нет части %1").arg(name));
        QuaZipFile file(&FZip);
        if (!file.open(QIODevice::ReadOnly))
            FBuilder.damaged(QStringLiteral("не удаётся распаковать часть %1").arg(name));
        TXmlGuard guard(FBudget);
        GuardedDevice guarded(file, guard);
        QXmlStreamReader xml(&guarded);
        parse(xml);
        while (!xml.atEnd() && !xml.hasError())
            xml.readNext();
        if (guard.tooLarge())
            FBuilder.tooLarge(guard.verdict());
        if (guard.damaged())
            FBuilder.damaged(QStringLiteral("часть %1: %2").arg(name, guard.verdict()));
        if (xml.hasError())
            FBuilder.damaged(QStringLiteral("часть %1: %2").arg(name, XmlErrorText(xml)));
        // Closing checks the part's CRC.
        file.close();
        if (file.getZipError() != UNZ_OK)
            FBuilder.damaged(QStringLiteral("часть %1 повреждена").arg(name));
    }

    QString workbookPart() {
        const QString rootLinks = QStringLiteral("_rels/.rels");
        if (hasPart(rootLinks)) {
            // An empty part name stands for the package itself. The first link of the right type
            // wins.
            for (const Relationship& link : relationships(QString()))
                if (link.type.endsWith(QLatin1String("/officeDocument")))
                    return link.target;
        }
        // The customary place, used when the package has no root relationships or none of them
        // names the workbook.
        return QStringLiteral("xl/workbook.xml");
    }

    // Relationships of a part by their identifiers, targets resolved to part names.
    QHash<QString, Relationship> relationships(const QString& part) {
        QHash<QString, Relationship> result;
        const QString name = part.isEmpty() ? QStringLiteral("_rels/.rels") : relationshipsOf(part);
        // A part need not have relationships, so their absence gives an empty result and not a
        // damaged file.
        if (!hasPart(name))
            return result;
        const QString base = folderOf(part);
        parsePart(name, [&](QXmlStreamReader& xml) {
            while (!xml.atEnd() && !xml.hasError()) {
                if (xml.readNext() != QXmlStreamReader::StartElement ||
                    xml.name() != QLatin1String("Relationship"))
                    continue;
                const auto attributes = xml.attributes();
                // External targets are addresses outside the package and must not be looked up as
                // part names.
                if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                    continue;
                QString target = attributes.value(QLatin1String("Target")).toString();
                // For "xl/workbook.xml" the base is "xl/", so "worksheets/sheet1.xml" and
                // "/xl/worksheets/sheet1.xml" both give "xl/worksheets/sheet1.xml". cleanPath()
                // below then resolves dots: "xl/../a.xml" becomes "a.xml".
                target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : base + target;
                result.insert(
                    attributes.value(QLatin1String("Id")).toString(),
                    {attributes.value(QLatin1String("Type")).toString(), QDir::cleanPath(target)});
            }
        });
        return result;
    }

    void readWorkbook(QXmlStreamReader& xml, QStringList& sheetIds, int& activeTab) {
        bool viewSeen = false;
        while (!xml.atEnd() && !xml.hasError()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const auto date1904 = xml.attributes().value(QLatin1String("date1904"));
                FDate1904 = date1904 == QLatin1String("1") || date1904 == QLatin1String("true");
            } else if (xml.name() == QLatin1String("workbookView") && !viewSeen) {
                viewSeen = true;
                activeTab = xml.attributes().value(QLatin1String("activeTab")).toInt();
            } else if (xml.name() == QLatin1String("sheet")) {
                // The relationship id is the "id" attribute of the relationships namespace.
                for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                    if (attribute.name() == QLatin1String("id") &&
                        !attribute.namespaceUri().isEmpty())
                        sheetIds.append(attribute.value().toString());
                }
            }
        }
    }

    // The text of a string item or an inline string: its runs joined, phonetic hints left out.
    QString readStringItem(QXmlStreamReader& xml) {
        // Expects the reader on the start tag of the item and leaves it on the matching end tag,
        // so the caller's loop goes on with the next element.
        QString text;
        // The name is copied because xml.name() changes with each token read.
        const QString element = xml.name().toString();
        while (!xml.atEnd() && !xml.hasError()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == element)
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            // A phonetic hint has a "t" element of its own, so it is skipped whole; otherwise its
            // text would be joined to the string.
            if (xml.name() == QLatin1String("rPh"))
                xml.skipCurrentElement();
            else if (xml.name() == QLatin1String("t"))
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            // Many runs make one long text: it is refused as soon as no cell could hold it.
            if (text.size() > FBuilder.limits().maxCellChars)
                FBuilder.countSharedText(text.size());
        }
        return decodeEscapes(text);
    }

    void readSharedStrings(QXmlStreamReader& xml) {
        while (!xml.atEnd() && !xml.hasError()) {
            if (xml.readNext() != QXmlStreamReader::StartElement ||
                xml.name() != QLatin1String("si"))
                continue;
            // Checked before the next item is read, so the list never grows beyond maxCells
            // strings.
            if (FStrings.size() >= FBuilder.limits().maxCells)
                FBuilder.tooLarge();
            // Empty items are stored too: cells refer to strings by position, and leaving one out
            // would shift all those after it.
            FStrings.append(readStringItem(xml));
            FBuilder.countSharedText(FStrings.last().size());
        }
    }

    // The number formats of the cell formats, by the cells' style index: which of them show
    // dates. The formats of the workbook's own come before the cell formats that use them.
    void readStyles(QXmlStreamReader& xml) {
        QHash<int, TDateShape> ownFormats;
        bool inCellFormats = false;
        while (!xml.atEnd() && !xml.hasError()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs"))
                inCellFormats = false;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const auto attributes = xml.attributes();
            const int formatId = attributes.value(QLatin1String("numFmtId")).toInt();
            if (xml.name() == QLatin1String("numFmt")) {
                ownFormats.insert(formatId,
                                  DateShapeOfCode(attributes.value(QLatin1String("formatCode"))));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellFormats = true;
            } else if (inCellFormats && xml.name() == QLatin1String("xf")) {
                if (FCellFormats.size() >= FBuilder.limits().maxCells)
                    FBuilder.tooLarge();
                FCellFormats.append(ownFormats.contains(formatId) ? ownFormats.value(formatId)
                                                                  : BuiltInDateShape(formatId));
            }
        }
    }

    // "B12" -> row 12, column 2.
    bool parseReference(QStringView reference, int& row, int& column) const {
        // Letters are digits of base 26 running from 1 to 26, so "AB" is 1 * 26 + 2 = 28. Both
        // loops stop as soon as the number passes its limit, which keeps a long reference from
        // overflowing; the check after them then refuses it.
        qsizetype i = 0;
        qint64 c = 0, r = 0;
        while (i < reference.size() && reference[i] >= QLatin1Char('A') &&
               reference[i] <= QLatin1Char('Z') && c <= TSheetBuilder::MaxColumn)
            c = c * 26 + (reference[i++].unicode() - 'A' + 1);
        const qsizetype digits = i;
        while (i < reference.size() && reference[i].isDigit() && r <= TSheetBuilder::MaxRow)
            r = r * 10 + reference[i++].digitValue();
        // Refuses a missing column or row, row 0 and leftover characters: "B", "12", "B0", "B2x",
        // and also "b2" and "$B$2". Row and column are set just on success.
        if (digits == 0 || i == digits || i != reference.size() || c > TSheetBuilder::MaxColumn ||
            r > TSheetBuilder::MaxRow || r < 1)
            return false;
        row = int(r);
        column = int(c);
        return true;
    }

    void readSheet(QXmlStreamReader& xml) {
        int row = 0, column = 0;
        while (!xml.atEnd() && !xml.hasError()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("row")) {
                const auto r = xml.attributes().value(QLatin1String("r"));
                bool ok = true;
                row = r.isEmpty() ? row + 1 : r.toInt(&ok);
                if (!ok)
                    FBuilder.damaged(QStringLiteral("неверный номер строки"));
                column = 0;
            } else if (xml.name() == QLatin1String("c")) {
                const auto reference = xml.attributes().value(QLatin1String("r"));
                if (reference.isEmpty())
                    ++column;
                else if (!parseReference(reference, row, column))
                    FBuilder.damaged(QStringLiteral("неверная ссылка на ячейку %1").arg(reference));
                const QString type = xml.attributes().value(QLatin1String("t")).toString();
                const int style = xml.attributes().value(QLatin1String("s")).toInt();
                const TDateShape shape = FCellFormats.value(style);
                FBuilder.add(row, column, readCell(xml, type, shape, row, column));
            }
        }
    }

    TCellValue readCell(QXmlStreamReader& xml, const QString& type, const TDateShape& shape,
                        int row, int column) {
        QString value;
        bool hasValue = false;
        bool hasFormula = false;
        QString inlineText;
        while (!xml.atEnd() && !xml.hasError()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c"))
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                inlineText = readStringItem(xml);
            } else {
                hasFormula = hasFormula || xml.name() == QLatin1String("f");
                xml.skipCurrentElement();
            }
        }
        if (type == QLatin1String("inlineStr"))
            return TCellValue::text(inlineText);
        // A text result may be empty; any other value may not. Programs that do not calculate
        // write a formula with no value or an empty one, and an empty <v/> elsewhere is an empty
        // cell as the spreadsheet application reads it.
        if (hasFormula && (!hasValue || (value.isEmpty() && type != QLatin1String("str"))))
            return TCellValue::uncalculated(SheetCellReference(row, column));
        if (value.trimmed().isEmpty() && type != QLatin1String("str"))
            return TCellValue();
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= FStrings.size())
                FBuilder.damaged(QStringLiteral("нет общей строки %1").arg(value));
            return TCellValue::text(FStrings[index]);
        }
        if (type == QLatin1String("str"))
            return TCellValue::text(decodeEscapes(value));
        if (type == QLatin1String("d"))
            return isoDate(value, shape);
        if (type == QLatin1String("b"))
            return TCellValue::boolean(value.trimmed() != QLatin1String("0"));
        if (type == QLatin1String("e"))
            return TCellValue::error(value.trimmed());
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(number))
            FBuilder.damaged(QStringLiteral("неверное число «%1»").arg(value.left(40)));
        return TCellValue::number(number, DateCellText(number, FDate1904, shape));
    }

    // A date cell written as ISO 8601 text: the date it stands for, shown as the cell's format
    // shows dates, or by what the text holds where the format shows none.
    TCellValue isoDate(const QString& value, const TDateShape& shape) const {
        const std::optional<TIsoDate> date = IsoDateSerial(value, FDate1904);
        if (!date)
            return TCellValue::text(decodeEscapes(value));
        return TCellValue::number(date->serial, DateCellText(date->serial, FDate1904,
                                                             shape.isDate() ? shape : date->shape));
    }

    TSheetBuilder& FBuilder;
    QBuffer FFile;
    QuaZip FZip;
    TXmlBudget FBudget;
    QStringList FStrings;
    QVector<TDateShape> FCellFormats;
    bool FDate1904 = false;
};

} // namespace

void ReadXlsxSheet(TSheetBuilder& builder, const QByteArray& file) {
    XlsxPackage(builder, file).read();
}

} // namespace korvane
