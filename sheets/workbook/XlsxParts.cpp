/*
 * Builds the small XML parts around the sheets as byte arrays in memory, from names, numbers and
 * flags the caller passes in; no state is kept between calls. What ties the parts together is the
 * sheet's place in the caller's list, counted from 1: it gives the part name, the sheetId, the
 * relation id and the content type entry. The lists and flags given to the different functions
 * must therefore agree in order and length. The last two functions turn temporary file failures
 * into exceptions.
 */
#include "XlsxParts.h"

#include "Exception.h"
#include "PictureFormat.h"
#include "XlsxText.h"

#include <algorithm>

namespace korvane::xlsx {

// The name runs from the package root without a leading slash. workbookRelationsXml spells the
// same place relative to xl/, so a change here must be made there too.
QByteArray sheetPartName(int number) {
    return "xl/worksheets/sheet" + QByteArray::number(number) + ".xml";
}

QByteArray drawingPartName(int number) {
    return "xl/drawings/drawing" + QByteArray::number(number) + ".xml";
}

// The type is the last segment only: "worksheet" gives the namespace followed by "/worksheet".
QByteArray officeRelationship(const char* type) {
    return QByteArray(RelationshipsNamespace) + '/' + type;
}

// Leaves the root element open: whoever starts a part here must append the closing tag after the
// last relation.
QByteArray relationshipsStart() {
    return QByteArray(XmlDeclaration) + "<Relationships xmlns=\"" + PackageRelationships + "\">";
}

// Type and target go in unescaped, so they must not hold quotes, ampersands or angle brackets.
void appendRelationship(QByteArray& xml, int id, const QByteArray& type, const QByteArray& target) {
    xml.append("<Relationship Id=\"rId");
    appendInteger(xml, id);
    xml.append("\" Type=\"").append(type).append("\" Target=\"").append(target).append("\"/>");
}

// Ids come from position alone, the first pair being rId1, so reordering the pairs changes what an
// id written in another part points to.
QByteArray relationships(const std::vector<std::pair<QByteArray, QByteArray>>& typeAndTarget) {
    QByteArray xml = relationshipsStart();
    int id = 0;
    for (const auto& [type, target] : typeAndTarget)
        appendRelationship(xml, ++id, type, target);
    xml.append("</Relationships>");
    return xml;
}

QByteArray workbookXml(const std::vector<QString>& sheetNames, int activeSheet) {
    QByteArray workbook(XmlDeclaration);
    workbook.append("<workbook xmlns=\"")
        .append(MainNamespace)
        .append("\" xmlns:r=\"")
        .append(RelationshipsNamespace)
        .append("\"><workbookPr/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" "
                "windowWidth=\"16095\" windowHeight=\"9660\"");
    // activeTab counts from 0, so active sheet 3 is written as 2. For the first sheet the
    // attribute is left out, since its default is 0.
    if (activeSheet > 1) {
        workbook.append(" activeTab=\"");
        appendInteger(workbook, activeSheet - 1);
        workbook.append('"');
    }
    workbook.append("/></bookViews><sheets>");
    for (int i = 1; i <= int(sheetNames.size()); ++i) {
        workbook.append("<sheet name=\"");
        // The name stands inside a quoted attribute here, hence true; texts between tags pass
        // false.
        appendEscaped(workbook, sheetNames[size_t(i - 1)], true);
        workbook.append("\" sheetId=\"");
        appendInteger(workbook, i);
        workbook.append("\" r:id=\"rId");
        appendInteger(workbook, i);
        workbook.append("\"/>");
    }
    // fullCalcOnLoad asks the spreadsheet application to recalculate the formulas when it opens
    // the book.
    workbook.append("</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>");
    return workbook;
}

// Sheets must come first, because workbookXml refers to sheet N as rIdN. With 3 sheets the styles
// get rId4 and the shared strings rId5.
QByteArray workbookRelationsXml(int sheets, bool sharedStrings) {
    std::vector<std::pair<QByteArray, QByteArray>> relations;
    for (int i = 1; i <= sheets; ++i)
        relations.push_back(
            {officeRelationship("worksheet"), "worksheets/sheet" + QByteArray::number(i) + ".xml"});
    relations.push_back({officeRelationship("styles"), "styles.xml"});
    if (sharedStrings)
        relations.push_back({officeRelationship("sharedStrings"), "sharedStrings.xml"});
    return relationships(relations);
}

// A cell refers to a text by its position from 0, so the order of the texts must be kept. Two
// texts shown by five cells give count 5 and uniqueCount 2.
QByteArray sharedStringsXml(const std::vector<QString>& texts, qint64 uses) {
    QByteArray xml(XmlDeclaration);
    xml.append("<sst xmlns=\"").append(MainNamespace).append("\" count=\"");
    appendInteger(xml, uses);
    xml.append("\" uniqueCount=\"");
    appendInteger(xml, qint64(texts.size()));
    xml.append("\">");
    for (const QString& text : texts) {
        // Without the attribute a reader may drop white space at the ends of the text.
        xml.append(textNeedsSpacesKept(text) ? "<si><t xml:space=\"preserve\">" : "<si><t>");
        appendEscaped(xml, text, false);
        xml.append("</t></si>");
    }
    xml.append("</sst>");
    return xml;
}

QByteArray contentTypesXml(const std::vector<char>& mediaKinds,
                           const std::vector<bool>& sheetHasDrawing, bool sharedStrings) {
    QByteArray types(XmlDeclaration);
    types.append("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" "
                 "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
    // Goes over the known kinds, not the pictures, so ten pictures of one kind still give one
    // Default entry. The loop variable must stay a reference: its address gives the kind's index,
    // which is what mediaKinds holds.
    for (const PictureKind& kind : PictureKinds) {
        if (std::find(mediaKinds.begin(), mediaKinds.end(), char(&kind - PictureKinds)) !=
            mediaKinds.end())
            types.append("<Default Extension=\"")
                .append(kind.extension)
                .append("\" ContentType=\"")
                .append(kind.contentType)
                .append("\"/>");
    }
    // An Override wins over the Default for the part's extension; without it these parts would
    // count as plain application/xml. Part names here start at the root, hence the added slash.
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
    if (sharedStrings)
        override("xl/sharedStrings.xml",
                 "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
    // The flags also give the number of sheets, so a sheet without a drawing needs its false
    // entry.
    const int sheets = int(sheetHasDrawing.size());
    for (int i = 1; i <= sheets; ++i)
        override(sheetPartName(i), "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
    // A drawing carries its sheet's number, so numbers may have gaps: if only sheet 2 has
    // pictures, drawing2.xml is the only one listed.
    for (int i = 1; i <= sheets; ++i) {
        if (sheetHasDrawing[size_t(i - 1)])
            override(drawingPartName(i), "vnd.openxmlformats-officedocument.drawing+xml");
    }
    types.append("</Types>");
    return types;
}

// The core properties relation has its type under the package namespace, unlike the other two, so
// officeRelationship cannot build it.
QByteArray packageRelationsXml() {
    return relationships(
        {{officeRelationship("officeDocument"), "xl/workbook.xml"},
         {QByteArray(PackageRelationships) + "/metadata/core-properties", "docProps/core.xml"},
         {officeRelationship("extended-properties"), "docProps/app.xml"}});
}

QByteArray appPropertiesXml(const std::vector<QString>& sheetNames) {
    const qint64 sheets = qint64(sheetNames.size());
    QByteArray app(XmlDeclaration);
    app.append(
        "<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity>"
        "<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" "
        "baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>"
        "<vt:variant><vt:i4>");
    // The sheet count is written twice, under the heading and as the size of the title list, and
    // must match the names that follow.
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
    return app;
}

// The moment is inserted as given, unescaped, in both places, so the book's created and modified
// times are equal.
QByteArray corePropertiesXml(const QByteArray& now) {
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
    return core;
}

void openTemporary(QTemporaryFile& file) {
    if (!file.open())
        throw Exception(
            QStringLiteral("Не удалось создать временный файл книги: %1").arg(file.errorString()));
}

// Both an error (-1) and a short write differ from size and throw, so a part is not continued
// after a gap.
void writeFully(QTemporaryFile& file, const char* data, qint64 size) {
    if (file.write(data, size) != size)
        throw Exception(
            QStringLiteral("Не удалось записать временный файл книги: %1").arg(file.errorString()));
}

} // namespace korvane::xlsx
