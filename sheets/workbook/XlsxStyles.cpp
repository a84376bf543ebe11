/*
 * Gathers the distinct cell formats and fonts of the workbook and writes them as the styles part.
 * A format's index is its place in a list that only grows, so an index once given out stays right
 * while others are added. The XML refers to fonts by the same kind of index, found again through
 * the font's key. It holds the formats known at the time of the call, so it has to be made after
 * the last one is added.
 */
#include "XlsxStyles.h"

#include "XlsxText.h"

namespace korvane {

using namespace xlsx;

namespace {

// Null stands for no horizontal attribute at all; a value outside the enumeration ends the same
// way.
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
    // The other fields keep their defaults, so styles that differ only in border or alignment give
    // the same key. A new font property has to be copied here and written in xml().
    TCellStyle font;
    font.fontName = s.fontName;
    font.fontSize = s.fontSize;
    font.bold = s.bold;
    return font;
}

} // namespace

// The default format goes first and so gets index 0, as does its font. The rows rely on this when
// they leave out format 0, and so does the fontId of 0 in cellStyleXfs.
TXlsxStyles::TXlsxStyles() {
    index(TCellStyle());
}

int TXlsxStyles::font(const TCellStyle& style) {
    const TCellStyle key = fontOf(style);
    const auto known = FFontIndex.constFind(key);
    if (known != FFontIndex.constEnd())
        return *known;
    FFonts.push_back(key);
    // The index is taken after the push: with the third font the size is 3 and the index 2.
    return *FFontIndex.insert(key, int(FFonts.size()) - 1);
}

int TXlsxStyles::index(const TCellStyle& style) {
    const auto known = FFormatIndex.constFind(style);
    if (known != FFormatIndex.constEnd())
        return *known;
    // Called for its effect, not its result: the font must be listed before xml() looks it up, as
    // a missing key would quietly give 0, the default font.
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
    // Spreadsheet programs reserve the first two fills for none and gray125, so both are listed
    // though the formats use only fill 0. Border 0 is empty and border 1 thin on all four sides,
    // matching the choice by s.border below.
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
    // The formats must go out in list order, because a cell names its format by position.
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
        // The alignment is a child element, so only a format that has one needs a closing tag.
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

} // namespace korvane
