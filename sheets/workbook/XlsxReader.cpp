// .xlsx packages: a zip of XML parts. The reader follows the package relationships to the
// workbook, takes its active sheet and streams the sheet's cells; shared strings are read first.
#include "SheetBuilder.h"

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

// Hands at most `limit` unpacked bytes of a part to the XML reader and notes when the part is
// longer, so that a packed bomb ends as "too large" rather than filling the memory.
class LimitedDevice : public QIODevice {
public:
    LimitedDevice(QIODevice& source, qint64 limit) : FSource(source), FLimit(limit) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool exceeded() const { return FExceeded; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (FRead >= FLimit) {
            char probe;
            FExceeded = FSource.read(&probe, 1) > 0;
            return -1;
        }
        const qint64 n = FSource.read(data, std::min(maxSize, FLimit - FRead));
        if (n > 0)
            FRead += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& FSource;
    qint64 FLimit;
    qint64 FRead = 0;
    bool FExceeded = false;
};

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
    while (it.hasNext()) {
        const auto match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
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
    explicit XlsxPackage(const QString& path) : FPath(path), FBuilder(path), FZip(path) {
        if (!FZip.open(QuaZip::mdUnzip))
            FBuilder.damaged(QStringLiteral("не удаётся открыть архив книги"));
        FZip.setFileNameCodec("UTF-8");
    }

    TCellArray read() {
        const QString workbook = workbookPart();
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
            throw ESheetError(QStringLiteral("Активный лист книги «%1» не является таблицей")
                                  .arg(QDir::toNativeSeparators(FPath)));
        for (const Relationship& link : links) {
            if (link.type.endsWith(QLatin1String("/sharedStrings")))
                parsePart(link.target, [&](QXmlStreamReader& xml) { readSharedStrings(xml); });
        }
        parsePart(sheet.target, [&](QXmlStreamReader& xml) { readSheet(xml); });
        return FBuilder.build();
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
        LimitedDevice limited(file, TSheetLimits::MaxPartBytes);
        QXmlStreamReader xml(&limited);
        parse(xml);
        while (!xml.atEnd() && !xml.hasError())
            xml.readNext();
        if (limited.exceeded())
            FBuilder.tooLarge();
        if (xml.hasError())
            FBuilder.damaged(QStringLiteral("часть %1: %2").arg(name, xml.errorString()));
        // Closing checks the part's CRC.
        file.close();
        if (file.getZipError() != UNZ_OK)
            FBuilder.damaged(QStringLiteral("часть %1 повреждена").arg(name));
    }

    QString workbookPart() {
        const QString rootLinks = QStringLiteral("_rels/.rels");
        if (hasPart(rootLinks)) {
            for (const Relationship& link : relationships(QString()))
                if (link.type.endsWith(QLatin1String("/officeDocument")))
                    return link.target;
        }
        return QStringLiteral("xl/workbook.xml");
    }

    // Relationships of a part by their identifiers, targets resolved to part names.
    QHash<QString, Relationship> relationships(const QString& part) {
        QHash<QString, Relationship> result;
        const QString name = part.isEmpty() ? QStringLiteral("_rels/.rels") : relationshipsOf(part);
        if (!hasPart(name))
            return result;
        const QString base = folderOf(part);
        parsePart(name, [&](QXmlStreamReader& xml) {
            while (!xml.atEnd() && !xml.hasError()) {
                if (xml.readNext() != QXmlStreamReader::StartElement ||
                    xml.name() != QLatin1String("Relationship"))
                    continue;
                const auto attributes = xml.attributes();
                if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                    continue;
                QString target = attributes.value(QLatin1String("Target")).toString();
                target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : base + target;
                result.insert(
                    attributes.value(QLatin1String("Id")).toString(),
                    {attributes.value(QLatin1String("Type")).toString(), QDir::cleanPath(target)});
            }
        });
        return result;
    }

    static void readWorkbook(QXmlStreamReader& xml, QStringList& sheetIds, int& activeTab) {
        bool viewSeen = false;
        while (!xml.atEnd() && !xml.hasError()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookView") && !viewSeen) {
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
    static QString readStringItem(QXmlStreamReader& xml) {
        QString text;
        const QString element = xml.name().toString();
        while (!xml.atEnd() && !xml.hasError()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == element)
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("rPh"))
                xml.skipCurrentElement();
            else if (xml.name() == QLatin1String("t"))
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
        return decodeEscapes(text);
    }

    void readSharedStrings(QXmlStreamReader& xml) {
        qint64 characters = 0;
        while (!xml.atEnd() && !xml.hasError()) {
            if (xml.readNext() != QXmlStreamReader::StartElement ||
                xml.name() != QLatin1String("si"))
                continue;
            FStrings.append(readStringItem(xml));
            characters += FStrings.last().size();
            if (characters > TSheetLimits::MaxPartBytes || FStrings.size() > TSheetLimits::MaxCells)
                FBuilder.tooLarge();
        }
    }

    // "B12" -> row 12, column 2.
    bool parseReference(QStringView reference, int& row, int& column) const {
        qsizetype i = 0;
        qint64 c = 0, r = 0;
        while (i < reference.size() && reference[i] >= QLatin1Char('A') &&
               reference[i] <= QLatin1Char('Z') && c <= TSheetBuilder::MaxColumn)
            c = c * 26 + (reference[i++].unicode() - 'A' + 1);
        const qsizetype digits = i;
        while (i < reference.size() && reference[i].isDigit() && r <= TSheetBuilder::MaxRow)
            r = r * 10 + reference[i++].digitValue();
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
                FBuilder.add(row, column, readCell(xml, type));
            }
        }
    }

    TCellValue readCell(QXmlStreamReader& xml, const QString& type) {
        QString value;
        bool hasValue = false;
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
                xml.skipCurrentElement();
            }
        }
        if (type == QLatin1String("inlineStr"))
            return TCellValue::text(inlineText);
        if (!hasValue)
            return TCellValue();
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= FStrings.size())
                FBuilder.damaged(QStringLiteral("нет общей строки %1").arg(value));
            return TCellValue::text(FStrings[index]);
        }
        if (type == QLatin1String("str") || type == QLatin1String("d"))
            return TCellValue::text(decodeEscapes(value));
        if (type == QLatin1String("b"))
            return TCellValue::boolean(value.trimmed() != QLatin1String("0"));
        if (type == QLatin1String("e"))
            return TCellValue::error(value.trimmed());
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(number))
            FBuilder.damaged(QStringLiteral("неверное число «%1»").arg(value.left(40)));
        return TCellValue::number(number);
    }

    QString FPath;
    TSheetBuilder FBuilder;
    QuaZip FZip;
    QStringList FStrings;
};

} // namespace

TCellArray ReadXlsxSheet(const QString& path) {
    return XlsxPackage(path).read();
}

} // namespace korvane
