/*
 * Writes test workbooks as .xlsx, .xls and .csv files from the same in-memory rows, building the
 * formats by hand. An .xlsx is a map of XML parts that is then zipped; an .xls is a stream of BIFF
 * records from XlsWriter, which compoundFile wraps in an OLE2 container. In both, the sheets are
 * produced first, because walking their cells collects the shared strings that other parts need.
 * Sheet positions count from one; the .xls code takes one off, as BIFF counts from zero.
 */
#include "TestWorkbooks.h"

#include <QFile>
#include <QStringEncoder>
#include <QXmlStreamWriter>
#include <QtEndian>
#include <cmath>
#include <optional>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <stdexcept>

namespace korvane::test {

TestBook bookOf(const Rows& rows) {
    TestBook book;
    book.sheets.append(TestSheet{});
    book.sheets[0].rows = rows;
    return book;
}

// The heading takes the first row, so the first data row lands one below the sheet's firstRow.
Rows orderSheet(const Rows& dataRows) {
    Rows rows{{"Цвет", "Длина", "Ширина", "Толщина", "Количество", "Комментарий"}};
    rows.append(dataRows);
    return rows;
}

// A short write counts as a failure just as a refused open does, so a test stops here and not
// later at a truncated file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

namespace {

// Letters count in base 26 without a zero, hence the minus one in both places. Column 26 gives Z;
// 28 gives B (27 % 26 = 1), then 27 / 26 = 1 gives A in front: AB. Zero gives an empty name.
QString columnName(int column) {
    QString name;
    for (; column > 0; column = (column - 1) / 26)
        name.prepend(QChar('A' + (column - 1) % 26));
    return name;
}

// Seventeen significant digits bring any double back exactly, at the price of texts such as
// 0.10000000000000001 for 0.1.
QString numberText(double value) {
    return QString::number(value, 'g', 17);
}

// The callback writes the whole element tree between the document's start and end. The flag after
// the version marks the document as standalone.
template <typename Write> QByteArray xml(Write write) {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    write(w);
    w.writeEndDocument();
    return bytes;
}

const QString mainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString relNs =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString pkgRelNs =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

// The shared list is passed from sheet to sheet and grows, so one table serves the whole workbook
// and an index means the same string in each sheet.
QByteArray sheetXml(const TestSheet& sheet, XlsxStrings strings, QStringList& shared) {
    return xml([&](QXmlStreamWriter& w) {
        w.writeDefaultNamespace(mainNs);
        w.writeStartElement(mainNs, QStringLiteral("worksheet"));
        w.writeStartElement(mainNs, QStringLiteral("sheetData"));
        for (int r = 0; r < sheet.rows.size(); ++r) {
            const int row = sheet.firstRow + r;
            w.writeStartElement(mainNs, QStringLiteral("row"));
            w.writeAttribute(QStringLiteral("r"), QString::number(row));
            for (int c = 0; c < sheet.rows[r].size(); ++c) {
                const TCellValue& v = sheet.rows[r][c].value;
                // Empty cells are left out. Each written cell carries its own address, so a gap
                // between A1 and C1 is kept.
                if (v.isEmpty())
                    continue;
                w.writeStartElement(mainNs, QStringLiteral("c"));
                w.writeAttribute(QStringLiteral("r"),
                                 columnName(sheet.firstColumn + c) + QString::number(row));
                // Type "str" holds the cached text itself in v. This case must leave before the
                // switch, which would write the text as an inline or shared string instead.
                if (sheet.rows[r][c].isFormula && v.kind() == TCellValue::Kind::Text) {
                    w.writeAttribute(QStringLiteral("t"), QStringLiteral("str"));
                    w.writeTextElement(mainNs, QStringLiteral("f"), QStringLiteral("A1&\"\""));
                    w.writeTextElement(mainNs, QStringLiteral("v"), v.asText());
                    w.writeEndElement();
                    continue;
                }
                // The formula can be written this early because a number needs no type attribute.
                // For the other kinds an attribute comes first, and the stream writer accepts
                // attributes only before an element's content.
                if (sheet.rows[r][c].isFormula && v.kind() == TCellValue::Kind::Number)
                    w.writeTextElement(mainNs, QStringLiteral("f"), QStringLiteral("1+1"));
                switch (v.kind()) {
                case TCellValue::Kind::Number:
                    w.writeTextElement(mainNs, QStringLiteral("v"), numberText(v.asNumber()));
                    break;
                case TCellValue::Kind::Boolean:
                    w.writeAttribute(QStringLiteral("t"), QStringLiteral("b"));
                    w.writeTextElement(mainNs, QStringLiteral("v"), v.asBoolean() ? "1" : "0");
                    break;
                // An error is written as a formula with its cached result, whether or not the cell
                // is marked as one.
                case TCellValue::Kind::Error:
                    w.writeAttribute(QStringLiteral("t"), QStringLiteral("e"));
                    w.writeTextElement(mainNs, QStringLiteral("f"), QStringLiteral("1/0"));
                    w.writeTextElement(mainNs, QStringLiteral("v"), v.asText());
                    break;
                case TCellValue::Kind::Text:
                    if (strings == XlsxStrings::Inline) {
                        w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
                        w.writeStartElement(mainNs, QStringLiteral("is"));
                        w.writeTextElement(mainNs, QStringLiteral("t"), v.asText());
                        w.writeEndElement();
                    } else {
                        w.writeAttribute(QStringLiteral("t"), QStringLiteral("s"));
                        // The cell stores the string's position from zero, and equal texts share
                        // one entry: a, b, a give 0, 1, 0 and a table of two.
                        qsizetype index = shared.indexOf(v.asText());
                        if (index < 0) {
                            index = shared.size();
                            shared.append(v.asText());
                        }
                        w.writeTextElement(mainNs, QStringLiteral("v"), QString::number(index));
                    }
                    break;
                case TCellValue::Kind::Empty:
                    break;
                }
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
    });
}

} // namespace

QMap<QString, QByteArray> xlsxParts(const TestBook& book, XlsxStrings strings) {
    QMap<QString, QByteArray> parts;
    QStringList shared;
    // This loop has to come first: it fills the shared list, which decides below whether a string
    // table and its relationship exist. With inline strings, or without text, neither is written.
    for (int i = 0; i < book.sheets.size(); ++i)
        parts.insert(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                     sheetXml(book.sheets[i], strings, shared));
    parts.insert(
        QStringLiteral("[Content_Types].xml"), xml([&](QXmlStreamWriter& w) {
            const QString ns =
                QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
            w.writeDefaultNamespace(ns);
            w.writeStartElement(ns, QStringLiteral("Types"));
            // Parts are typed by extension alone. What a part is for follows from the relationship
            // that leads to it.
            w.writeEmptyElement(ns, QStringLiteral("Default"));
            w.writeAttribute(QStringLiteral("Extension"), QStringLiteral("rels"));
            w.writeAttribute(
                QStringLiteral("ContentType"),
                QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
            w.writeEmptyElement(ns, QStringLiteral("Default"));
            w.writeAttribute(QStringLiteral("Extension"), QStringLiteral("xml"));
            w.writeAttribute(QStringLiteral("ContentType"), QStringLiteral("application/xml"));
            w.writeEndElement();
        }));
    parts.insert(QStringLiteral("_rels/.rels"), xml([&](QXmlStreamWriter& w) {
                     w.writeDefaultNamespace(pkgRelNs);
                     w.writeStartElement(pkgRelNs, QStringLiteral("Relationships"));
                     // The way into the package: a reader follows this relationship to the
                     // workbook, and from there to the sheets.
                     w.writeEmptyElement(pkgRelNs, QStringLiteral("Relationship"));
                     w.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId1"));
                     w.writeAttribute(QStringLiteral("Type"),
                                      relNs + QStringLiteral("/officeDocument"));
                     w.writeAttribute(QStringLiteral("Target"), QStringLiteral("xl/workbook.xml"));
                     w.writeEndElement();
                 }));
    parts.insert(
        QStringLiteral("xl/workbook.xml"), xml([&](QXmlStreamWriter& w) {
            w.writeDefaultNamespace(mainNs);
            w.writeNamespace(relNs, QStringLiteral("r"));
            w.writeStartElement(mainNs, QStringLiteral("workbook"));
            w.writeStartElement(mainNs, QStringLiteral("bookViews"));
            w.writeEmptyElement(mainNs, QStringLiteral("workbookView"));
            // The active tab counts from zero, so activeSheet is an index into book.sheets and not
            // a sheetId.
            w.writeAttribute(QStringLiteral("activeTab"), QString::number(book.activeSheet));
            w.writeEndElement();
            w.writeStartElement(mainNs, QStringLiteral("sheets"));
            for (int i = 0; i < book.sheets.size(); ++i) {
                w.writeEmptyElement(mainNs, QStringLiteral("sheet"));
                w.writeAttribute(QStringLiteral("name"), book.sheets[i].name);
                w.writeAttribute(QStringLiteral("sheetId"), QString::number(i + 1));
                // This id must equal the one in workbook.xml.rels below, as it is the sheet's only
                // link to its part. The sheet at index 0 has rId1 in both and leads to
                // worksheets/sheet1.xml.
                w.writeAttribute(relNs, QStringLiteral("id"), QStringLiteral("rId%1").arg(i + 1));
            }
            w.writeEndElement();
            w.writeEndElement();
        }));
    parts.insert(
        QStringLiteral("xl/_rels/workbook.xml.rels"), xml([&](QXmlStreamWriter& w) {
            w.writeDefaultNamespace(pkgRelNs);
            w.writeStartElement(pkgRelNs, QStringLiteral("Relationships"));
            for (int i = 0; i < book.sheets.size(); ++i) {
                w.writeEmptyElement(pkgRelNs, QStringLiteral("Relationship"));
                w.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId%1").arg(i + 1));
                w.writeAttribute(QStringLiteral("Type"), relNs + QStringLiteral("/worksheet"));
                // Targets are relative to the folder of the workbook part, so "xl/" is left out
                // here.
                w.writeAttribute(QStringLiteral("Target"),
                                 QStringLiteral("worksheets/sheet%1.xml").arg(i + 1));
            }
            if (!shared.isEmpty()) {
                w.writeEmptyElement(pkgRelNs, QStringLiteral("Relationship"));
                // A name without a number cannot meet the sheets' rId1, rId2 and so on.
                w.writeAttribute(QStringLiteral("Id"), QStringLiteral("rIdStrings"));
                w.writeAttribute(QStringLiteral("Type"), relNs + QStringLiteral("/sharedStrings"));
                w.writeAttribute(QStringLiteral("Target"), QStringLiteral("sharedStrings.xml"));
            }
            w.writeEndElement();
        }));
    if (!shared.isEmpty()) {
        parts.insert(QStringLiteral("xl/sharedStrings.xml"), xml([&](QXmlStreamWriter& w) {
                         w.writeDefaultNamespace(mainNs);
                         w.writeStartElement(mainNs, QStringLiteral("sst"));
                         for (const QString& s : shared) {
                             w.writeStartElement(mainNs, QStringLiteral("si"));
                             w.writeStartElement(mainNs, QStringLiteral("t"));
                             // Without this attribute a reader may drop blanks at the start and
                             // end of the text.
                             w.writeAttribute(QStringLiteral("xml:space"),
                                              QStringLiteral("preserve"));
                             w.writeCharacters(s);
                             w.writeEndElement();
                             w.writeEndElement();
                         }
                         w.writeEndElement();
                     }));
    }
    return parts;
}

// The map is sorted by name, which puts "[Content_Types].xml" first, then "_rels/.rels", then the
// parts under "xl/". A test may change or remove parts of the map from xlsxParts before passing it
// here.
void writeZip(const QString& path, const QMap<QString, QByteArray>& parts) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        throw std::runtime_error("cannot create " + path.toStdString());
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key()));
        file.write(it.value());
        // An archive takes one entry at a time, so each must be closed before the next is opened.
        file.close();
    }
    zip.close();
}

void writeXlsx(const QString& path, const TestBook& book, XlsxStrings strings) {
    writeZip(path, xlsxParts(book, strings));
}

// ---- .xls -------------------------------------------------------------------------------------

namespace {

// Builds binary data by appending, lowest byte first whatever the machine's own order. Each call
// returns the object, so a record reads as one chain: u16(0x1234) adds 34, then 12.
class Bytes {
public:
    QByteArray data;
    Bytes& u8(int v) {
        data.append(char(v & 0xFF));
        return *this;
    }
    // u8 keeps the low eight bits only, so anything above bit 15 is dropped.
    Bytes& u16(int v) { return u8(v).u8(v >> 8); }
    Bytes& u32(quint32 v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
    Bytes& f64(double v) {
        quint64 bits;
        // Copies the bit pattern without converting the value; the low half is written first, as
        // the little-endian order wants.
        memcpy(&bits, &v, 8);
        return u32(quint32(bits)).u32(quint32(bits >> 32));
    }
    // Writes UTF-16 units, as many as QString::size() counts. A character outside the basic plane
    // takes two, and the lengths written elsewhere agree with that.
    Bytes& utf16(const QString& s) {
        for (QChar c : s)
            u16(c.unicode());
        return *this;
    }
    Bytes& bytes(const QByteArray& b) {
        data.append(b);
        return *this;
    }
};

// Each BIFF record is a two-byte type, a two-byte body length and the body. write() relies on
// these four header bytes when it works out where to patch.
QByteArray record(int type, const QByteArray& body) {
    return Bytes().u16(type).u16(int(body.size())).bytes(body).data;
}

int errorCode(const QString& code) {
    static const QMap<QString, int> codes{{"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F},
                                          {"#REF!", 0x17},  {"#NAME?", 0x1D},  {"#NUM!", 0x24},
                                          {"#N/A", 0x2A}};
    // An error text not in the table is stored with the code of #N/A.
    return codes.value(code, 0x2A);
}

// A number as Excel stores it in an RK: a 30-bit integer, perhaps of hundredths.
std::optional<quint32> rkEncoded(double v) {
    // A signed 30-bit number ends just below 2^29. The value moves up two bits to make room for
    // flags: 2 marks an integer, 1 marks hundredths. So 5 becomes 5 * 4 + 2 = 22.
    constexpr double limit = 1 << 29;
    if (v == std::round(v) && std::fabs(v) < limit)
        return (quint32(qint32(v)) << 2) | 2;
    // Dividing back shows whether hundredths hold the value exactly. 1.25 gives 125 and is stored
    // as 125 * 4 + 3 = 503; 0.125 rounds to 13, which gives 0.13, so it is refused and goes into a
    // full NUMBER record.
    const double hundredths = std::round(v * 100);
    if (std::fabs(hundredths) < limit && hundredths / 100 == v)
        return (quint32(qint32(hundredths)) << 2) | 3;
    return std::nullopt;
}

// Produces the workbook stream: global records first, then each sheet. FBiff5 selects windows-1251
// byte strings and the shorter row fields. FLabels puts texts straight into the cells; only Biff8
// collects them in the shared table. The strings and their count build up during write(), so an
// object serves one call.
class XlsWriter {
public:
    XlsWriter(const TestBook& book, XlsFormat format)
        : FBook(book), FBiff5(format == XlsFormat::Biff5), FLabels(format != XlsFormat::Biff8),
          FEncoder("windows-1251") {}

    QByteArray write() {
        // The sheets are made before the head, since the head needs the strings they collect and
        // their sizes.
        QList<QByteArray> sheets;
        for (const TestSheet& sheet : FBook.sheets)
            sheets.append(sheetStream(sheet));
        QByteArray head = bof(0x0005);
        // The code page has to match the bytes that text and shortText produce.
        head += record(0x0042, Bytes().u16(FBiff5 ? 1251 : 0x04B0).data);
        head += record(0x003D, Bytes()
                                   .u16(0)
                                   .u16(0)
                                   .u16(0x3000)
                                   .u16(0x2000)
                                   .u16(0x0038)
                                   .u16(FBook.activeSheet)
                                   .u16(0)
                                   .u16(1)
                                   .u16(0x0258)
                                   .data);
        QList<qsizetype> positions; // where each sheet's stream position is written
        for (const TestSheet& sheet : FBook.sheets) {
            // Skips the record's four header bytes to reach the position field, written as zero
            // for now because the head's final size is not yet known.
            positions.append(head.size() + 4);
            head += record(0x0085, Bytes().u32(0).u8(0).u8(0).bytes(shortText(sheet.name)).data);
        }
        if (!FLabels)
            head += sharedStrings();
        head += record(0x000A, {});
        qsizetype position = head.size();
        for (int i = 0; i < sheets.size(); ++i) {
            // Overwrites four bytes in place, so the head keeps its length. With a head of 500
            // bytes and a first sheet of 300, the positions are 500 and 800.
            qToLittleEndian<quint32>(quint32(position), head.data() + positions[i]);
            position += sheets[i].size();
        }
        QByteArray stream = head;
        for (const QByteArray& sheet : sheets)
            stream += sheet;
        return stream;
    }

private:
    // The kind is 0x0005 before the workbook's global records and 0x0010 before a sheet. The
    // version ahead of it tells a reader which form of strings and dimensions to expect.
    QByteArray bof(int kind) const {
        return record(0x0809, Bytes()
                                  .u16(FBiff5 ? 0x0500 : 0x0600)
                                  .u16(kind)
                                  .u16(0x0DBB)
                                  .u16(0x07CC)
                                  .u32(0)
                                  .u32(6)
                                  .data);
    }
    QByteArray encoded(const QString& s) { return FEncoder.encode(s); }
    // A string with a one-byte length (sheet names).
    QByteArray shortText(const QString& s) {
        // BIFF5 counts encoded bytes. The other form counts UTF-16 units and adds an option byte
        // of 1 for two-byte characters. A name of four Cyrillic letters takes 1 + 4 bytes in the
        // first and 1 + 1 + 8 in the second. One length byte allows at most 255.
        if (FBiff5)
            return Bytes().u8(int(encoded(s).size())).bytes(encoded(s)).data;
        return Bytes().u8(int(s.size())).u8(1).utf16(s).data;
    }
    // A string with a two-byte length (LABEL and STRING records).
    QByteArray text(const QString& s) {
        if (FBiff5)
            return Bytes().u16(int(encoded(s).size())).bytes(encoded(s)).data;
        return Bytes().u16(int(s.size())).u8(1).utf16(s).data;
    }

    // The shared string table; a string that does not fit goes on in a CONTINUE record, which
    // then starts with the option byte of its characters.
    QByteArray sharedStrings() const {
        // The largest body a BIFF8 record may have; the four header bytes come on top.
        constexpr int limit = 8224;
        QByteArray out;
        Bytes current;
        // The table begins with two totals: how often cells use a string, then how many different
        // strings follow.
        current.u32(quint32(FStringCount)).u32(quint32(FShared.size()));
        int type = 0x00FC;
        auto flush = [&] {
            out += record(type, current.data);
            current = Bytes();
            // Only the first record has the table's own type; those after it are continuations.
            type = 0x003C;
        };
        for (const QString& s : FShared) {
            // Five bytes hold the length, the option byte and one character, so a string's head is
            // never split or parted from its first character.
            if (current.data.size() + 5 > limit)
                flush();
            current.u16(int(s.size())).u8(1);
            for (qsizetype done = 0; done < s.size();) {
                // Counts whole characters. A single byte left over at the end stays unused, as a
                // character must not be split between records.
                qsizetype room = (limit - current.data.size()) / 2;
                if (room == 0) {
                    flush();
                    current.u8(1);
                    // The repeated option byte takes one of the 8224 bytes, which leaves room for
                    // 4111 characters.
                    room = (limit - 1) / 2;
                }
                const qsizetype n = std::min(room, s.size() - done);
                current.utf16(s.mid(done, n));
                done += n;
            }
        }
        out += record(type, current.data);
        return out;
    }

    // A formula (=1/0, never evaluated by the readers) with the cached result given.
    QByteArray formulaRecord(Bytes cell, const TCellValue& v) {
        // The cached result fills eight bytes. A number is stored as a plain double; otherwise the
        // first byte gives the kind, the third the value, and the closing 0xFFFF shows that this
        // is no number. Empty cells do not come here, so the default case is the errors.
        switch (v.kind()) {
        case TCellValue::Kind::Number:
            cell.f64(v.asNumber());
            break;
        case TCellValue::Kind::Text:
            cell.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF);
            break;
        case TCellValue::Kind::Boolean:
            cell.u8(1).u8(0).u8(v.asBoolean() ? 1 : 0).u8(0).u8(0).u8(0).u16(0xFFFF);
            break;
        default:
            cell.u8(2).u8(0).u8(errorCode(v.asText())).u8(0).u8(0).u8(0).u16(0xFFFF);
            break;
        }
        // The formula itself is seven bytes long: push 1 and push 0 take three each, and the
        // division takes one.
        cell.u16(0).u32(0).u16(7).u8(0x1E).u16(1).u8(0x1E).u16(0).u8(0x06);
        QByteArray out = record(0x0006, cell.data);
        // The eight bytes have no room for a text, so it follows in a STRING record, which must
        // come directly after its formula.
        if (v.kind() == TCellValue::Kind::Text)
            out += record(0x0207, text(v.asText()));
        return out;
    }

    QByteArray sheetStream(const TestSheet& sheet) {
        int lastColumn = sheet.firstColumn;
        // Rows may differ in length, so the widest one sets the limit.
        for (const auto& row : sheet.rows)
            lastColumn = std::max<int>(lastColumn, sheet.firstColumn + int(row.size()));
        QByteArray out = bof(0x0010);
        Bytes dimensions;
        if (FBiff5)
            dimensions.u16(sheet.firstRow - 1).u16(sheet.firstRow - 1 + int(sheet.rows.size()));
        else
            dimensions.u32(quint32(sheet.firstRow - 1))
                .u32(quint32(sheet.firstRow - 1 + sheet.rows.size()));
        // Both upper limits lie one past the last used cell, counted from zero. With firstColumn 2
        // and a widest row of three cells, lastColumn is 5 and the record says 1 and 4, for cells
        // in columns 1 to 3.
        out +=
            record(0x0200, dimensions.u16(sheet.firstColumn - 1).u16(lastColumn - 1).u16(0).data);
        for (int r = 0; r < sheet.rows.size(); ++r)
            out += rowRecords(sheet, r);
        out += record(0x000A, {});
        return out;
    }

    QByteArray rowRecords(const TestSheet& sheet, int r) {
        constexpr int xf = 15;
        const QList<C>& cells = sheet.rows[r];
        const int row = sheet.firstRow - 1 + r;
        // Formulas and other kinds give no value, which also ends a run of neighbouring numbers in
        // the loop below.
        auto rk = [&](int c) -> std::optional<quint32> {
            if (cells[c].isFormula || cells[c].value.kind() != TCellValue::Kind::Number)
                return std::nullopt;
            return rkEncoded(cells[c].value.asNumber());
        };
        QByteArray out;
        for (int c = 0; c < cells.size(); ++c) {
            const TCellValue& v = cells[c].value;
            const int column = sheet.firstColumn - 1 + c;
            Bytes cell;
            cell.u16(row).u16(column).u16(xf);
            if (rk(c)) {
                // Neighbouring RK numbers share one MULRK record, as Excel writes them.
                int last = c;
                while (last + 1 < cells.size() && rk(last + 1))
                    ++last;
                if (last == c) {
                    out += record(0x027E, cell.u32(*rk(c)).data);
                    continue;
                }
                Bytes multiple;
                // Starts afresh instead of using cell, because here the format index stands before
                // each number and not once after the column. The record closes with its last
                // column.
                multiple.u16(row).u16(column);
                for (int i = c; i <= last; ++i)
                    multiple.u16(xf).u32(*rk(i));
                out += record(0x00BD, multiple.u16(sheet.firstColumn - 1 + last).data);
                // The loop's own step then moves past the run. For 1, 2.5 and a text, one record
                // covers the first two cells and the loop goes on with the third.
                c = last;
                continue;
            }
            if (cells[c].isFormula && !v.isEmpty()) {
                out += formulaRecord(cell, v);
                continue;
            }
            switch (v.kind()) {
            case TCellValue::Kind::Empty:
                break;
            case TCellValue::Kind::Number:
                out += record(0x0203, cell.f64(v.asNumber()).data);
                break;
            case TCellValue::Kind::Boolean:
                out += record(0x0205, cell.u8(v.asBoolean() ? 1 : 0).u8(0).data);
                break;
            // Errors are stored as the cached result of a formula even in cells not marked as
            // formulas, as in the .xlsx writer.
            case TCellValue::Kind::Error:
                out += formulaRecord(cell, v);
                break;
            case TCellValue::Kind::Text:
                if (FLabels) {
                    out += record(0x0204, cell.bytes(text(v.asText())).data);
                    break;
                }
                // Counts each use, while FShared takes a text only once: a, b, a give a count of 3
                // and two strings.
                ++FStringCount;
                if (!FShared.contains(v.asText()))
                    FShared.append(v.asText());
                out += record(0x00FD, cell.u32(quint32(FShared.indexOf(v.asText()))).data);
                break;
            }
        }
        return out;
    }

    // Kept by reference, so the book must outlive the writer.
    const TestBook& FBook;
    bool FBiff5;
    bool FLabels;
    QStringEncoder FEncoder;
    QStringList FShared;
    int FStringCount = 0;
};

// One "Workbook" (BIFF8) or "Book" (BIFF5) stream in an OLE2 compound file of 512-byte sectors.
// Streams shorter than 4096 bytes live in the mini stream, as the format wants them.
QByteArray compoundFile(const QString& streamName, QByteArray stream) {
    const quint32 endOfChain = 0xFFFFFFFE, free = 0xFFFFFFFF, fatSector = 0xFFFFFFFD;
    // Taken before any padding, because the directory entry must give the stream's true length.
    const quint32 size = quint32(stream.size());
    // A stream of exactly 4096 bytes already counts as a normal one.
    const bool mini = size < 4096;
    // In a mini stream the data lies in 64-byte pieces inside the root entry's own stream.
    QByteArray miniFat;
    if (mini) {
        // The outer remainder avoids a whole piece of padding when the length already fits. A
        // stream of 100 bytes gets 28 more and fills two pieces.
        stream.append(QByteArray((64 - stream.size() % 64) % 64, '\0'));
        const quint32 pieces = quint32(stream.size() / 64);
        Bytes entries;
        // 128 entries of four bytes fill one sector, and fewer than 4096 bytes make at most 64
        // pieces, so one is enough. With two pieces, entry 0 points to 1, entry 1 ends the chain
        // and the rest are free.
        for (quint32 i = 0; i < 128; ++i)
            entries.u32(i + 1 < pieces ? i + 1 : i + 1 == pieces ? endOfChain : free);
        miniFat = entries.data;
    }
    // The root entry gives this length for the mini stream: padded to whole pieces, but not yet to
    // whole sectors.
    const quint32 containerSize = quint32(stream.size());
    stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
    const quint32 n = quint32(stream.size() / 512);
    const quint32 extra = mini ? 1 : 0; // the mini FAT's sector
    quint32 f = 1;
    // The FAT must also cover its own sectors, so its size is searched upwards. For 200 data
    // sectors without a mini stream, one FAT sector is too small (128 < 202) and two are enough
    // (256 against 203).
    while (f * 128 < f + 1 + extra + n)
        ++f;
    // Sectors: FAT (f), directory, [mini FAT], data (n).
    const quint32 directory = f, miniFatSector = f + 1, data = f + 1 + extra;
    Bytes header;
    header.bytes(QByteArray::fromHex("D0CF11E0A1B11AE1")).bytes(QByteArray(16, '\0'));
    // The 9 and the 6 are powers of two: sectors of 512 bytes and mini pieces of 64. The header
    // fills 512 bytes, so sector 0 begins right after it.
    header.u16(0x003E).u16(0x0003).u16(0xFFFE).u16(9).u16(6).bytes(QByteArray(6, '\0'));
    header.u32(0).u32(f).u32(directory).u32(0).u32(4096);
    header.u32(mini ? miniFatSector : endOfChain).u32(extra).u32(endOfChain).u32(0);
    // The FAT occupies sectors 0 to f - 1. The header has 109 places for them, enough for 109 *
    // 128 = 13952 sectors, and no further list is written, so the file must stay within about 7
    // MB.
    for (quint32 i = 0; i < 109; ++i)
        header.u32(i < f ? i : free);
    Bytes fat;
    // Each entry names the next sector of its chain. The directory and the mini FAT are one sector
    // each and end at once; the data sectors follow one another. For a mini stream of one sector,
    // entry 0 is the FAT, 1 to 3 are chain ends and the rest are free.
    for (quint32 i = 0; i < f * 128; ++i) {
        if (i < f)
            fat.u32(fatSector);
        else if (i == directory || (mini && i == miniFatSector))
            fat.u32(endOfChain);
        else if (i >= data && i + 1 < data + n)
            fat.u32(i + 1);
        else if (i + 1 == data + n)
            fat.u32(endOfChain);
        else
            fat.u32(free);
    }
    // Each entry is 128 bytes long. The name is padded to 64 bytes, and its length counts bytes
    // with the closing zero, so "Book" gives 10, while an unused entry gives 0. That leaves 31
    // characters for a name.
    auto entry = [](const QString& name, int type, quint32 child, quint32 start, quint32 length) {
        Bytes e;
        QByteArray nameBytes = Bytes().utf16(name).u16(0).data;
        e.bytes(nameBytes).bytes(QByteArray(64 - nameBytes.size(), '\0'));
        e.u16(name.isEmpty() ? 0 : int(nameBytes.size())).u8(type).u8(1);
        e.u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(child).bytes(QByteArray(16, '\0')).u32(0);
        e.bytes(QByteArray(16, '\0')).u32(start).u32(length).u32(0);
        return e.data;
    };
    Bytes dir;
    // Child 1 is the index of the stream's entry below. With a mini stream the root owns the data
    // sectors, and the stream's start of 0 then means the first mini piece, not a sector.
    dir.bytes(entry(QStringLiteral("Root Entry"), 5, 1, mini ? data : endOfChain,
                    mini ? containerSize : 0));
    dir.bytes(entry(streamName, 2, 0xFFFFFFFF, mini ? 0 : data, size));
    // Two unused entries fill the directory sector, which holds four.
    dir.bytes(entry(QString(), 0, 0xFFFFFFFF, 0, 0));
    dir.bytes(entry(QString(), 0, 0xFFFFFFFF, 0, 0));
    // The parts must be joined in the order of the sector numbers worked out above, since those
    // numbers are the only pointers to them.
    QByteArray file = header.data + fat.data + dir.data;
    if (mini)
        file += miniFat + QByteArray(512 - miniFat.size(), '\0');
    return file + stream;
}

} // namespace

// The stream's name has to suit the format, as a reader looks the workbook up by it.
QByteArray xlsBytes(const TestBook& book, XlsFormat format) {
    return compoundFile(format == XlsFormat::Biff5 ? QStringLiteral("Book")
                                                   : QStringLiteral("Workbook"),
                        XlsWriter(book, format).write());
}

void writeXls(const QString& path, const TestBook& book, XlsFormat format) {
    writeFile(path, xlsBytes(book, format));
}

// ---- .csv -------------------------------------------------------------------------------------

void writeCsv(const QString& path, const Rows& rows, QChar separator) {
    QString text;
    for (const auto& row : rows) {
        QStringList fields;
        for (const C& cell : row) {
            const TCellValue& v = cell.value;
            QString field =
                v.kind() == TCellValue::Kind::Number ? numberText(v.asNumber()) : v.asText();
            // A field is quoted only when it contains the separator, a quote or a line break, and
            // inner quotes are doubled: say "hi" becomes "say ""hi""". The text a;b is quoted when
            // the separator is a semicolon but not when it is a comma.
            if (field.contains(separator) || field.contains(QLatin1Char('"')) ||
                field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')))
                field = QLatin1Char('"') +
                        field.replace(QLatin1String("\""), QLatin1String("\"\"")) +
                        QLatin1Char('"');
            fields.append(field);
        }
        // The last row ends with a line break too, and a row without cells becomes an empty line.
        text += fields.join(separator) + QStringLiteral("\r\n");
    }
    // The text is written as UTF-8 without a byte order mark.
    writeFile(path, text.toUtf8());
}

} // namespace korvane::test
