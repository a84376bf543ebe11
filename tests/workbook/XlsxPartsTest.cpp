// The package's parts as XML text, each from a small fixture: what the writer puts into the file
// byte for byte, so that a change of any part shows here.
#include "XlsxParts.h"
#include "PictureFormat.h"
#include "WorkbookWriter.h"
#include "XlsxStyles.h"
#include "XlsxText.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <charconv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <random>

using namespace korvane;
using namespace korvane::xlsx;

namespace {

// Checks the parts from both ends: most tests call one building function directly and compare its
// result with a complete expected string, while the last one fills a small workbook, saves it and
// reads the entries back out of the zip. Three small helpers turn appended text and zip entries
// into values that can be compared. The expected strings hold ids that refer from one part to
// another, so a change of numbering has to be made in several of them together. The line below,
// with its closing line feed, opens each complete part that is compared.
const QByteArray Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Starts from an empty buffer, since appendEscaped adds to what is already there. The flag tells
// whether the text is to stand inside an attribute value, where a double quote must be escaped
// too.
QByteArray escaped(const QString& text, bool attribute) {
    QByteArray out;
    appendEscaped(out, text, attribute);
    return out;
}

QByteArray number(double value) {
    QByteArray out;
    appendNumber(out, value);
    return out;
}

// Returns a bracketed message instead of failing, so a missing or unreadable entry shows up as the
// actual side of the caller's comparison, with the name that was not found. The file is declared
// after the zip it reads from and is therefore destroyed first.
QByteArray zipEntry(const QString& path, const QString& name) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name))
        return "(no entry " + name.toUtf8() + ")";
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return "(unreadable entry)";
    return file.readAll();
}

} // namespace

TEST(XlsxTextTest, TextsAreEscapedSoThatEveryReaderGivesThemBack) {
    struct Case {
        QString text;
        bool attribute;
        // The expected bytes are UTF-8, as the output is, so the Cyrillic cases also check the
        // encoding.
        QByteArray xml;
    };
    // An escape is protected by writing its leading underscore as _x005F_: _x004a_ becomes
    // _x005F_x004a_, so small hexadecimal digits count as well. Where two escapes touch, each is
    // treated by itself. The literal with \x01 is split in two because a hexadecimal escape takes
    // in all the digits that follow: joined to the c it would be the single character 0x1C.
    const Case cases[] = {
        {"a&b<c>\"d\"", false, "a&amp;b&lt;c&gt;\"d\""},
        {"a&b<c>\"d\"", true, "a&amp;b&lt;c&gt;&quot;d&quot;"},
        // A literal escape is escaped itself (ECMA-376 Part 1, 22.9.2.19).
        {"_x0041_ and _x000D_ literal", false, "_x005F_x0041_ and _x005F_x000D_ literal"},
        {"_x004a__x005F_", true, "_x005F_x004a__x005F_x005F_"},
        // Not escapes: too short, not hexadecimal, a capital X, no closing underscore.
        {"_x41_ _x00G1_ _X0041_ _x0041 snake_case_x", false,
         "_x41_ _x00G1_ _X0041_ _x0041 snake_case_x"},
        // Characters XML cannot hold; tab and line feed it can.
        {QString("a\rb\x01"
                 "c\td\ne"),
         false, "a_x000D_b_x0001_c\td\ne"},
        {QString(QChar(0xFFFF)) + QChar(0xFFFE) + "ё", false, "_xFFFF__xFFFE_ё"},
        {QStringLiteral("Заявка № 12"), false, "Заявка № 12"},
    };
    for (const Case& c : cases) {
        // Puts the source text into the failure message, as the comparison alone shows only the
        // two results.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(escaped(c.text, c.attribute), c.xml);
    }
}

TEST(XlsxTextTest, NumbersAreTheShortestTextsThatReadBackAsTheSameDouble) {
    struct Case {
        double value;
        QByteArray text;
    };
    // The cases fix where the notation changes: 0.0001 stays plain and 1e-5 takes an exponent of
    // at least two digits, while at the upper end 1e15 is still plain and 1e16 is not. Negative
    // zero keeps its sign. The later rows cover the limits: the smallest subnormal, 5E-324, the
    // largest finite double, and the neighbour of 1, which needs all 17 digits.
    const Case cases[] = {
        // The forms integers and usual values have always had.
        {0, "0"},
        {-0.0, "-0"},
        {1234, "1234"},
        {1000000, "1000000"},
        {-0.5, "-0.5"},
        {18.75, "18.75"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {1e-5, "1E-05"},
        {1e15, "1000000000000000"},
        {1e16, "1E+16"},
        {1e20, "1E+20"},
        {123456789012345.6, "123456789012345.6"},
        // Those that 16 digits do not give back.
        {0.1 + 0.2, "0.30000000000000004"},
        {1 / 3., "0.3333333333333333"},
        {2 / 3., "0.6666666666666666"},
        {std::ldexp(1.0, -1074), "5E-324"},
        {1e300, "1E+300"},
        {std::nextafter(1.0, 2.0), "1.0000000000000002"},
        {9007199254740994.0, "9007199254740994"},
        {1.7976931348623157e308, "1.7976931348623157E+308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(number(c.value), c.text);
    }
    // Any double reads back as itself.
    std::mt19937_64 random(36);
    // The engine has a fixed seed and its sequence is set by the C++ standard, so a failure comes
    // back with the same value on the next run.
    for (int i = 0; i < 20000; ++i) {
        // Random bits rather than random values: they spread over signs and exponents evenly, so
        // huge and tiny numbers come up as often as usual ones.
        const quint64 bits = random();
        double value;
        // Copying the bytes is the defined way to read an integer's bits as a double; a pointer
        // cast would break the aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        // Infinities and NaNs have no decimal number to write. They are the patterns with all
        // exponent bits set, one in 2048, so about ten of the 20000 are skipped.
        if (!std::isfinite(value))
            continue;
        const QByteArray text = number(value);
        double read = 0;
        // from_chars does not depend on the locale, accepts the capital E of the exponent and
        // rounds to the nearest double, so it is a fair judge of whether the text is exact.
        const auto end = std::from_chars(text.constData(), text.constData() + text.size(), read);
        // from_chars stops at the first character it cannot use and still reports success, so the
        // end pointer has to be checked to catch text left over. ASSERT ends the test at the first
        // bad value instead of repeating the failure thousands of times.
        ASSERT_EQ(end.ptr, text.constData() + text.size()) << text.toStdString();
        // Compares bytes because == would take -0 and 0 for equal and miss a lost sign.
        ASSERT_EQ(std::memcmp(&read, &value, sizeof value), 0) << text.toStdString();
    }
}

// The row comes first in the call but last in the name. Letters have no zero digit, so Z (26) is
// followed by AA (27). The last case is the bottom right cell of a sheet: X, F and D are 24, 6 and
// 4, and 24 * 676 + 6 * 26 + 4 = 16384.
TEST(XlsxTextTest, CellNamesCountColumnsInLetters) {
    EXPECT_EQ(cellName(1, 1), "A1");
    EXPECT_EQ(cellName(12, 26), "Z12");
    EXPECT_EQ(cellName(3, 27), "AA3");
    EXPECT_EQ(cellName(1048576, 16384), "XFD1048576");
}

TEST(PictureFormatTest, KindAndResolutionAreToldByTheFilesFirstBytes) {
    // Has Qt encode a real PNG, which stores its density as whole dots per metre. The vertical
    // density is twice the horizontal one, so that swapped axes would be noticed.
    auto png = [](int dotsPerMeter) {
        QImage image(4, 3, QImage::Format_RGB32);
        // A new QImage has uninitialised pixels; filling it makes the encoded bytes the same on
        // each run.
        image.fill(Qt::white);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter * 2);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    // A JFIF head with the density in the units given (1: per inch, 2: per centimetre).
    auto jpeg = [](char units, int x, int y) {
        // The length is given because the literal holds zero bytes; without it the array would end
        // before the first of them, after four bytes. The segment length 0x0010 counts itself, the
        // JFIF name, version, units, densities and the two thumbnail bytes: 2 + 5 + 2 + 1 + 4 + 2
        // = 16.
        QByteArray bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x02", 13);
        // Densities are stored with the high byte first: 300 is 0x012C, so 01 and then 2C are
        // appended. The cast to char keeps just the low eight bits.
        bytes.append(units).append(char(x >> 8)).append(char(x)).append(char(y >> 8));
        // Closes the segment with an empty thumbnail, 0 by 0, and then starts a scan marker. No
        // image data follows, so reading the resolution must not need any.
        bytes.append(char(y)).append("\x00\x00\xFF\xDA", 4);
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        // The number expected from pictureKind, with -1 for bytes that are no known picture.
        int kind;
        double dpiX, dpiY;
    };
    // 300 dpi is 11811 dots per metre after rounding, so the expected value is 11811 * 0.0254 =
    // 299.9994 and not 300. A hundred dots per centimetre make 100 * 2.54 = 254 per inch. A JFIF
    // head without units gives only a ratio of the sides, so 96 is expected there, as for the bmp,
    // the gif and the text.
    const Case cases[] = {
        {"png at 300 dpi", png(11811), 0, 11811 * 0.0254, 23622 * 0.0254},
        {"jpeg in inches", jpeg(1, 300, 150), 1, 300, 150},
        {"jpeg in centimetres", jpeg(2, 100, 100), 1, 254, 254},
        {"jpeg without units", jpeg(0, 1, 1), 1, 96, 96},
        {"bmp", QByteArray("BM\x00\x00", 4), 2, 96, 96},
        {"gif", QByteArray("GIF89a"), 3, 96, 96},
        {"text", QByteArray("not a picture"), -1, 96, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pictureKind(c.bytes), c.kind);
        // Zeros are no expected result, so a resolution left unset would fail the checks below.
        double dpiX = 0, dpiY = 0;
        // Takes the expected kind, not the one just detected, so a wrong detection does not bring
        // down the resolution checks as well.
        fileResolution(c.bytes, c.kind, dpiX, dpiY);
        // The tolerance covers rounding in the conversion to inches; it is far smaller than the
        // gap between 299.9994 and 300.
        EXPECT_NEAR(dpiX, c.dpiX, 1e-9);
        EXPECT_NEAR(dpiY, c.dpiY, 1e-9);
    }
}

TEST(XlsxStylesTest, TheStylesPartListsEachFontAndFormatOnce) {
    TXlsxStyles styles;
    TCellStyle title;
    title.fontSize = 14;
    title.bold = true;
    title.alignment = THorizontalAlignment::Center;
    TCellStyle framed;
    framed.border = true;
    // The ampersand checks that font names are escaped when they are written as attributes.
    framed.fontName = QStringLiteral("A&B");
    // The default style has index 0, which is the format a cell without an s attribute gets. The
    // calls come before xml() because they register the styles that it lists.
    EXPECT_EQ(styles.index(TCellStyle()), 0);
    EXPECT_EQ(styles.index(title), 1);
    EXPECT_EQ(styles.index(framed), 2);
    // Asking again for a known style must return its first index and add nothing, which is why the
    // part below still counts three formats and not four.
    EXPECT_EQ(styles.index(title), 1);
    // A format refers to its font and border by position: the title uses font 1 with border 0, the
    // framed one font 2 with border 1. The apply attributes appear only for what differs from the
    // default. Two fills are listed although no style asks for one, because Excel keeps the first
    // two places for none and gray125.
    EXPECT_EQ(styles.xml(),
              Declaration +
                  "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<fonts count=\"3\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family "
                  "val=\"2\"/></font><font><b/><sz val=\"14\"/><name val=\"Calibri\"/><family "
                  "val=\"2\"/></font><font><sz val=\"11\"/><name val=\"A&amp;B\"/><family "
                  "val=\"2\"/></font></fonts><fills count=\"2\"><fill><patternFill "
                  "patternType=\"none\"/></fill><fill><patternFill "
                  "patternType=\"gray125\"/></fill></fills><borders "
                  "count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border><border>"
                  "<left style=\"thin\"><color auto=\"1\"/></left><right style=\"thin\"><color "
                  "auto=\"1\"/></right><top style=\"thin\"><color auto=\"1\"/></top><bottom "
                  "style=\"thin\"><color auto=\"1\"/></bottom><diagonal/></border></borders>"
                  "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                  "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"3\"><xf numFmtId=\"0\" "
                  "fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"0\" "
                  "fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
                  "applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf><xf "
                  "numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"1\" xfId=\"0\" "
                  "applyFont=\"1\" applyBorder=\"1\"/></cellXfs><cellStyles count=\"1\"><cellStyle "
                  "name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles><dxfs "
                  "count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
                  "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>");
}

TEST(XlsxPartsTest, TheWorkbooksOwnPartsNameItsSheetsPicturesAndProperties) {
    // The second name has an ampersand and quotes because sheet names are written as attributes in
    // one part and as element text in another, where quotes need no escape.
    const std::vector<QString> names = {QStringLiteral("Лист1"), QStringLiteral("A&B \"2\"")};
    // The active sheet is counted from 1 in the call and from 0 in the file, so 2 becomes
    // activeTab="1". The r:id values must match those of workbookRelationsXml, where the sheets
    // take the first ids in order.
    EXPECT_EQ(
        workbookXml(names, 2),
        Declaration +
            R"x(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")x"
            R"x( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)x"
            R"x(<workbookPr/><bookViews>)x"
            R"x(<workbookView xWindow="240" yWindow="15" windowWidth="16095")x"
            R"x( windowHeight="9660" activeTab="1"/></bookViews><sheets>)x"
            R"x(<sheet name="Лист1" sheetId="1" r:id="rId1"/>)x"
            R"x(<sheet name="A&amp;B &quot;2&quot;" sheetId="2" r:id="rId2"/></sheets>)x"
            R"x(<calcPr calcId="124519" fullCalcOnLoad="1"/></workbook>)x");
    // With the first sheet active the attribute is left out, as 0 is its default in the format.
    EXPECT_EQ(
        workbookXml({QStringLiteral("Лист1")}, 1),
        Declaration +
            R"x(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")x"
            R"x( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)x"
            R"x(<workbookPr/><bookViews>)x"
            R"x(<workbookView xWindow="240" yWindow="15" windowWidth="16095")x"
            R"x( windowHeight="9660"/></bookViews><sheets>)x"
            R"x(<sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets>)x"
            R"x(<calcPr calcId="124519" fullCalcOnLoad="1"/></workbook>)x");
    // The sheets take rId1 and rId2 and the styles the next free id, so the id of the styles moves
    // with the number of sheets. With false no shared strings are related.
    EXPECT_EQ(
        workbookRelationsXml(2, false),
        Declaration +
            R"x(<Relationships)x"
            R"x( xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)x"
            R"x(<Relationship Id="rId1")x"
            R"x( Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/works)x"
            R"x(heet" Target="worksheets/sheet1.xml"/>)x"
            R"x(<Relationship Id="rId2")x"
            R"x( Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/works)x"
            R"x(heet" Target="worksheets/sheet2.xml"/>)x"
            R"x(<Relationship Id="rId3")x"
            R"x( Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/style)x"
            R"x(s" Target="styles.xml"/></Relationships>)x");
    // Three pictures of two kinds give two Default entries, as a content type is declared once for
    // an extension; a repeated one would make the package invalid. The list of flags has one entry
    // for each sheet and tells whether it has a drawing: two sheets are declared here, but only
    // one drawing.
    EXPECT_EQ(
        contentTypesXml({PngKind, 2, PngKind}, {true, false}, false),
        Declaration +
            R"x(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)x"
            R"x(<Default Extension="rels")x"
            R"x( ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)x"
            R"x(<Default Extension="xml" ContentType="application/xml"/>)x"
            R"x(<Default Extension="png" ContentType="image/png"/>)x"
            R"x(<Default Extension="bmp" ContentType="image/bmp"/>)x"
            R"x(<Override PartName="/docProps/app.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-officedocument.extended-properties+)x"
            R"x(xml"/>)x"
            R"x(<Override PartName="/docProps/core.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)x"
            R"x(<Override PartName="/xl/styles.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles)x"
            R"x(+xml"/>)x"
            R"x(<Override PartName="/xl/workbook.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.)x"
            R"x(main+xml"/>)x"
            R"x(<Override PartName="/xl/worksheets/sheet1.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksh)x"
            R"x(eet+xml"/>)x"
            R"x(<Override PartName="/xl/worksheets/sheet2.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksh)x"
            R"x(eet+xml"/>)x"
            R"x(<Override PartName="/xl/drawings/drawing1.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)x"
            R"x(</Types>)x");
    // Takes no arguments, since the workbook and the two property parts have the same paths
    // whatever the workbook holds.
    EXPECT_EQ(
        packageRelationsXml(),
        Declaration +
            R"x(<Relationships)x"
            R"x( xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)x"
            R"x(<Relationship Id="rId1")x"
            R"x( Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/offic)x"
            R"x(eDocument" Target="xl/workbook.xml"/>)x"
            R"x(<Relationship Id="rId2")x"
            R"x( Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/cor)x"
            R"x(e-properties" Target="docProps/core.xml"/>)x"
            R"x(<Relationship Id="rId3")x"
            R"x( Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/exten)x"
            R"x(ded-properties" Target="docProps/app.xml"/></Relationships>)x");
    // The two vectors of size 2 mean different things: the first is a pair of heading and count
    // and stays at 2, the second has one entry for each sheet. The i4 value must equal that number
    // of sheets. The quotes stay as they are, as this is element text.
    EXPECT_EQ(
        appPropertiesXml(names),
        Declaration +
            R"x(<Properties)x"
            R"x( xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-propertie)x"
            R"x(s")x"
            R"x( xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes")x"
            R"x(><Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity>)x"
            R"x(<ScaleCrop>false</ScaleCrop><HeadingPairs>)x"
            R"x(<vt:vector size="2" baseType="variant"><vt:variant><vt:lpstr>)x"
            R"x(Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>2</vt:i4></vt:variant>)x"
            R"x(</vt:vector></HeadingPairs><TitlesOfParts><vt:vector size="2" baseType="lpstr">)x"
            R"x(<vt:lpstr>Лист1</vt:lpstr><vt:lpstr>A&amp;B "2"</vt:lpstr></vt:vector>)x"
            R"x(</TitlesOfParts><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>)x"
            R"x(<HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion>)x"
            R"x(</Properties>)x");
    // The time is handed in as text, so the result does not depend on the clock. The same time is
    // written as created and as modified.
    EXPECT_EQ(
        corePropertiesXml("2027-01-04T23:30:00Z"),
        Declaration +
            R"x(<cp:coreProperties)x"
            R"x( xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properti)x"
            R"x(es" xmlns:dc="http://purl.org/dc/elements/1.1/")x"
            R"x( xmlns:dcterms="http://purl.org/dc/terms/")x"
            R"x( xmlns:dcmitype="http://purl.org/dc/dcmitype/")x"
            R"x( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:creator></dc:creator>)x"
            R"x(<cp:lastModifiedBy></cp:lastModifiedBy>)x"
            R"x(<dcterms:created xsi:type="dcterms:W3CDTF">)x"
            R"x(2027-01-04T23:30:00Z</dcterms:created>)x"
            R"x(<dcterms:modified xsi:type="dcterms:W3CDTF">)x"
            R"x(2027-01-04T23:30:00Z</dcterms:modified></cp:coreProperties>)x");
}

namespace {

// A drawing of the program: a block of colour.
class Square : public TSheetDrawing {
public:
    // At 96 dpi these 20 by 10 pixels are 15 by 7.5 points, the size at which the first picture is
    // placed below; the second is ten times as large.
    QSize pixels() const override { return {20, 10}; }
    void paint(QPainter& painter) const override { painter.fillRect(0, 0, 20, 10, Qt::red); }
    // The same key for all instances, so squares cannot be told apart by it.
    QString key() const override { return QStringLiteral("square"); }
};

} // namespace

// A sheet with a bit of everything a sheet part holds: texts with and without edge spaces,
// numbers, formats, a merged area whose empty cells take its format, a row of its own height
// with no cells, a fitted column, page setup with header, footer and breaks, and two pictures
// of one drawing, the second with a text.
TEST(XlsxSheetPartTest, RowsSheetEntryAndDrawingAreWrittenAsExpected) {
    // The directory is removed when this object is destroyed, so the saved file can be read until
    // the end of the test.
    QTemporaryDir dir;
    TWorkbookWriter book;
    TWorksheetWriter& sheet = book.activeSheet();
    sheet.setCell(1, 1, QStringLiteral("Заявка № _x0041_"));
    sheet.setCell(1, 2, 0.1 + 0.2);
    // Cells are set from right to left in rows 2 and 4, but a row must list them in column order,
    // so the expected XML has A2 before C2. This text has no literal escape and is expected
    // inline, whereas the two texts with one go into the shared strings.
    sheet.setCell(2, 3, QStringLiteral(" поддон "));
    sheet.setCell(2, 1, 1200.0);
    // The same text as in A1, so both cells must point to shared string 0 instead of storing it
    // twice.
    sheet.setCell(4, 2, QStringLiteral("Заявка № _x0041_"));
    sheet.setCell(4, 1, QStringLiteral(" _x0000_ "));
    sheet.range(1, 1, 1, 1).setFontBold(true);
    // The area is merged first and framed afterwards, and no cell in it has a value. All three
    // cells must still be written with the format, or the frame would be drawn only in part.
    sheet.range(3, 1, 3, 3).setMergeCells(true);
    sheet.range(3, 1, 3, 3).setBorderLineStyle(TBorderLineStyle::Continuous);
    // This height also moves what lies below: the second picture, at row 6, starts at 4 * 15 + 30
    // = 90 points, which is the y of 1143000 EMU in the drawing, at 12700 to the point.
    sheet.setRowHeight(5, 30);
    // Only rows 1 and 2 are measured, so the long text in B4 does not widen the column. The width
    // of 4.42578125 stands for 31 pixels: 31 / 7 characters, cut down to a 256th.
    sheet.range(1, 2, 2, 2).autoFitColumns();
    TPageSetup& setup = sheet.pageSetup();
    setup.paper = TPageSetup::A4;
    setup.orientation = TPageSetup::Orientation::Landscape;
    // One page wide is the default of the format, so no fitToWidth is written. The height is not
    // limited, and this has to be stated as fitToHeight="0", because leaving it out would mean one
    // page.
    setup.fitPagesWide = 1;
    // The ampersands start Excel's header codes (&C for the centre, &P for the page number) and
    // are escaped in XML like any others.
    setup.header = QStringLiteral("&CЗаявка &P");
    setup.footer = QStringLiteral("&Rстр. &P из &N");
    // Each number is the first row of a new page, while the file names the row above the break: 2
    // becomes 1 and 4 becomes 3. Row 1 has no page before it and is dropped. The list is out of
    // order on purpose, as the breaks are expected sorted.
    setup.rowBreaks = {4, 1, 2};
    const auto square = std::make_shared<Square>();
    // The anchor is row, column and then the offsets in points, across and down. The offset of 3
    // becomes 3 * 12700 = 38100 EMU, and the right edge lies at 3 + 15 = 18 points, 228600, still
    // within column B.
    sheet.addDrawing(square, TCellAnchor{2, 2, 3, 1.5}, 15, 7.5, QString());
    // The text becomes the descr attribute, so its angle brackets have to be escaped; the first
    // picture has no such attribute. This one is 200 pixels wide and crosses columns of 64, 31 and
    // 64, which leaves 41 pixels, or 390525 EMU, in the fourth.
    sheet.addDrawing(square, TCellAnchor{6, 1, 0, 0}, 150, 75, QStringLiteral("Поддон <1>"));
    const QString file = dir.filePath("book.xlsx");
    book.saveAs(file);

    // The dimension reaches C5 because row 5 counts through its height alone, without a cell. The
    // column B entry has to come before sheetData and the merged areas, margins, breaks and
    // drawing after it, as the schema fixes the order of these elements.
    EXPECT_EQ(
        zipEntry(file, "xl/worksheets/sheet1.xml"),
        Declaration +
            R"x(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")x"
            R"x( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)x"
            R"x(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr><dimension ref="A1:C5"/>)x"
            R"x(<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)x"
            R"x(<sheetFormatPr defaultRowHeight="15"/><cols>)x"
            R"x(<col min="2" max="2" width="4.42578125" customWidth="1"/></cols><sheetData>)x"
            R"x(<row r="1"><c r="A1" s="1" t="s"><v>0</v></c><c r="B1"><v>)x"
            R"x(0.30000000000000004</v></c></row><row r="2"><c r="A2"><v>1200</v></c>)x"
            R"x(<c r="C2" t="inlineStr"><is><t xml:space="preserve"> поддон </t></is></c></row>)x"
            R"x(<row r="3"><c r="A3" s="2"/><c r="B3" s="2"/><c r="C3" s="2"/></row><row r="4">)x"
            R"x(<c r="A4" t="s"><v>1</v></c><c r="B4" t="s"><v>0</v></c></row>)x"
            R"x(<row r="5" ht="30" customHeight="1"/></sheetData><mergeCells count="1">)x"
            R"x(<mergeCell ref="A3:C3"/></mergeCells>)x"
            R"x(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3")x"
            R"x( footer="0.3"/>)x"
            R"x(<pageSetup paperSize="9" fitToHeight="0" orientation="landscape"/><headerFooter>)x"
            R"x(<oddHeader>&amp;CЗаявка &amp;P</oddHeader><oddFooter>)x"
            R"x(&amp;Rстр. &amp;P из &amp;N</oddFooter></headerFooter>)x"
            R"x(<rowBreaks count="2" manualBreakCount="2"><brk id="1" max="16383" man="1"/>)x"
            R"x(<brk id="3" max="16383" man="1"/></rowBreaks><drawing r:id="rId1"/></worksheet>)x");
    // The id must be the one in the sheet's drawing element. Target paths are relative to the
    // folder of the sheet, hence the step up.
    EXPECT_EQ(
        zipEntry(file, "xl/worksheets/_rels/sheet1.xml.rels"),
        Declaration +
            R"x(<Relationships)x"
            R"x( xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)x"
            R"x(<Relationship Id="rId1")x"
            R"x( Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawi)x"
            R"x(ng" Target="../drawings/drawing1.xml"/></Relationships>)x");
    // Columns and rows count from 0 here. The second picture is 75 points high, exactly five rows
    // of 15, so it ends at row 10 with offset 0 and not at the bottom of row 9. Shape ids start at
    // 2 while the names count from 1. Both pictures embed rId1, since they show one drawing.
    EXPECT_EQ(
        zipEntry(file, "xl/drawings/drawing1.xml"),
        Declaration +
            R"x(<xdr:wsDr)x"
            R"x( xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing")x"
            R"x( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)x"
            R"x(<xdr:twoCellAnchor editAs="oneCell"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>)x"
            R"x(38100</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>19050</xdr:rowOff></xdr:from>)x"
            R"x(<xdr:to><xdr:col>1</xdr:col><xdr:colOff>228600</xdr:colOff><xdr:row>1</xdr:row>)x"
            R"x(<xdr:rowOff>114300</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr>)x"
            R"x(<xdr:cNvPr id="2" name="Picture 1"/><xdr:cNvPicPr>)x"
            R"x(<a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill>)x"
            R"x(<a:blip)x"
            R"x( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")x"
            R"x( r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>)x"
            R"x(<a:xfrm><a:off x="647700" y="209550"/><a:ext cx="190500" cy="95250"/></a:xfrm>)x"
            R"x(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>)x"
            R"x(<xdr:clientData/></xdr:twoCellAnchor><xdr:twoCellAnchor editAs="oneCell">)x"
            R"x(<xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>5</xdr:row>)x"
            R"x(<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col><xdr:colOff>)x"
            R"x(390525</xdr:colOff><xdr:row>10</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)x"
            R"x(<xdr:pic><xdr:nvPicPr>)x"
            R"x(<xdr:cNvPr id="3" name="Picture 2" descr="Поддон &lt;1&gt;"/><xdr:cNvPicPr>)x"
            R"x(<a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill>)x"
            R"x(<a:blip)x"
            R"x( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")x"
            R"x( r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>)x"
            R"x(<a:xfrm><a:off x="0" y="1143000"/><a:ext cx="1905000" cy="952500"/></a:xfrm>)x"
            R"x(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>)x"
            R"x(<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>)x");
    // count is the number of cells that refer to the table (A1, A4 and B4), uniqueCount the number
    // of texts in it. Edge spaces need xml:space="preserve", or a reader may drop them.
    EXPECT_EQ(zipEntry(file, "xl/sharedStrings.xml"),
              Declaration +
                  R"x(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")x"
                  R"x( count="3" uniqueCount="2"><si><t>Заявка № _x005F_x0041_</t></si><si>)x"
                  R"x(<t xml:space="preserve"> _x005F_x0000_ </t></si></sst>)x");
    // The shared strings take the id after the styles, so their presence does not move the ids of
    // the sheets or the styles.
    EXPECT_EQ(
        zipEntry(file, "xl/_rels/workbook.xml.rels"),
        Declaration +
            R"x(<Relationships)x"
            R"x( xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)x"
            R"x(<Relationship Id="rId1")x"
            R"x( Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/works)x"
            R"x(heet" Target="worksheets/sheet1.xml"/>)x"
            R"x(<Relationship Id="rId2")x"
            R"x( Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/style)x"
            R"x(s" Target="styles.xml"/>)x"
            R"x(<Relationship Id="rId3")x"
            R"x( Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/share)x"
            R"x(dStrings" Target="sharedStrings.xml"/></Relationships>)x");
    // Here the shared strings are declared as well, between the workbook and the sheets. Two
    // placed pictures still need only one png entry.
    EXPECT_EQ(
        zipEntry(file, "[Content_Types].xml"),
        Declaration +
            R"x(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)x"
            R"x(<Default Extension="rels")x"
            R"x( ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)x"
            R"x(<Default Extension="xml" ContentType="application/xml"/>)x"
            R"x(<Default Extension="png" ContentType="image/png"/>)x"
            R"x(<Override PartName="/docProps/app.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-officedocument.extended-properties+)x"
            R"x(xml"/>)x"
            R"x(<Override PartName="/docProps/core.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)x"
            R"x(<Override PartName="/xl/styles.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles)x"
            R"x(+xml"/>)x"
            R"x(<Override PartName="/xl/workbook.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.)x"
            R"x(main+xml"/>)x"
            R"x(<Override PartName="/xl/sharedStrings.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.shared)x"
            R"x(Strings+xml"/>)x"
            R"x(<Override PartName="/xl/worksheets/sheet1.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksh)x"
            R"x(eet+xml"/>)x"
            R"x(<Override PartName="/xl/drawings/drawing1.xml")x"
            R"x( ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)x"
            R"x(</Types>)x");
    // A single relation for two pictures: the image is stored once in the package, and both blips
    // in the drawing refer to this id.
    EXPECT_EQ(
        zipEntry(file, "xl/drawings/_rels/drawing1.xml.rels"),
        Declaration +
            R"x(<Relationships)x"
            R"x( xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)x"
            R"x(<Relationship Id="rId1")x"
            R"x( Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image)x"
            R"x(" Target="../media/image1.png"/></Relationships>)x");
}
