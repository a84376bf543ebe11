// .xls workbooks: BIFF8 (Excel 97 to 2003) and BIFF5 (Excel 5.0/95) records in the "Workbook"
// (or "Book") stream of an OLE2 compound file. Every length and index is checked against the
// record that holds it, so that a damaged file is refused and never read past its end.
#include "BiffFormulas.h"
#include "CompoundFile.h"
#include "DateCells.h"
#include "SheetBuilder.h"
#include "WorkbookEncryption.h"

#include <QDir>
#include <QHash>
#include <QStringDecoder>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <vector>

namespace korvane {

namespace {

enum BiffRecord : quint16 {
    Bof = 0x0809,
    Eof = 0x000A,
    FilePass = 0x002F,
    Codepage = 0x0042,
    Window1 = 0x003D,
    BoundSheet = 0x0085,
    Sst = 0x00FC,
    Continue = 0x003C,
    LabelSst = 0x00FD,
    Label = 0x0204,
    RString = 0x00D6,
    Number = 0x0203,
    Rk = 0x027E,
    MulRk = 0x00BD,
    Formula = 0x0006,
    // The id of Excel 4.0, which some programs write into later workbooks.
    Formula4 = 0x0406,
    BoolErr = 0x0205,
    String = 0x0207,
    // Records that may lie between a formula and the STRING record of its text result.
    SharedFormula = 0x04BC,
    ArrayFormula = 0x0221,
    DataTable = 0x0236,
    Format = 0x041E,
    ExtendedFormat = 0x00E0,
    DateMode = 0x0022,
};

QString errorText(int code) {
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}

// An RK number: a 30-bit integer or the high bits of a double, perhaps divided by 100.
double rkValue(quint32 rk) {
    double value;
    if (rk & 2) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// Reads a record and the CONTINUE records after it as one run of bytes. Characters of a string
// that cross into the next record are preceded there by a fresh option byte. Reading past the
// end gives zeros and marks the reader failed.
class SegmentedReader {
public:
    explicit SegmentedReader(QList<QByteArrayView> segments) : FSegments(std::move(segments)) {}

    bool failed() const { return FFailed; }
    bool atEnd() {
        settle();
        return FSegment >= FSegments.size();
    }
    int u8() {
        settle();
        if (FSegment >= FSegments.size()) {
            FFailed = true;
            return 0;
        }
        return quint8(FSegments[FSegment][FOffset++]);
    }
    int u16() { return u8() | (u8() << 8); }
    quint32 u32() { return quint32(u16()) | (quint32(u16()) << 16); }
    void skip(qint64 count) {
        for (qint64 i = 0; i < count && !FFailed; ++i)
            u8();
    }

    // `count` characters, one byte (the low byte of UTF-16) or two bytes each.
    QString chars(int count, bool wide) {
        QString text;
        text.reserve(count);
        for (int i = 0; i < count && !FFailed; ++i) {
            settle();
            if (FOffset == 0 && FSegment > 0 && FStartedSegment != FSegment) {
                // A string continued in a CONTINUE record starts it with its option byte.
                FStartedSegment = FSegment;
                wide = u8() & 1;
            }
            text += QChar(char16_t(wide ? u16() : u8()));
        }
        return text;
    }

    // A BIFF8 unicode string with a two-byte length: its rich-text runs and phonetic block skipped.
    QString unicodeString() {
        const int count = u16();
        const int flags = u8();
        const int runs = (flags & 0x08) ? u16() : 0;
        const quint32 extra = (flags & 0x04) ? u32() : 0;
        FStartedSegment = FSegment; // only a later record begins with an option byte
        const QString text = chars(count, flags & 1);
        skip(qint64(runs) * 4);
        skip(extra);
        return text;
    }

private:
    // Moves past a used-up segment.
    void settle() {
        while (FSegment < FSegments.size() && FOffset >= FSegments[FSegment].size()) {
            ++FSegment;
            FOffset = 0;
        }
    }

    QList<QByteArrayView> FSegments;
    qsizetype FSegment = 0;
    qsizetype FOffset = 0;
    qsizetype FStartedSegment = 0;
    bool FFailed = false;
};

// Reads records one after another; a record cut short by the end of the stream ends the walk.
class RecordWalker {
public:
    RecordWalker(const QByteArray& stream, qsizetype position)
        : FStream(stream), FPosition(position) {}

    bool next() {
        if (!peek(FType, FBody))
            return false;
        FPosition += 4 + FBody.size();
        return true;
    }
    int type() const { return FType; }
    QByteArrayView body() const { return FBody; }

    // The current record with the CONTINUE records that follow it, which are used up.
    SegmentedReader continued() {
        QList<QByteArrayView> segments{FBody};
        int type;
        QByteArrayView body;
        while (peek(type, body) && type == Continue) {
            segments.append(body);
            FPosition += 4 + body.size();
        }
        return SegmentedReader(segments);
    }
    SegmentedReader reader() const { return SegmentedReader({FBody}); }

    int u8(int at) const { return at < FBody.size() ? quint8(FBody[at]) : 0; }
    int u16(int at) const {
        return at + 2 <= FBody.size() ? qFromLittleEndian<quint16>(FBody.data() + at) : 0;
    }
    quint32 u32(int at) const {
        return at + 4 <= FBody.size() ? qFromLittleEndian<quint32>(FBody.data() + at) : 0;
    }
    double f64(int at) const {
        return at + 8 <= FBody.size() ? qFromLittleEndian<double>(FBody.data() + at) : 0;
    }

private:
    bool peek(int& type, QByteArrayView& body) const {
        if (FPosition < 0 || FPosition + 4 > FStream.size())
            return false;
        type = qFromLittleEndian<quint16>(FStream.constData() + FPosition);
        const int length = qFromLittleEndian<quint16>(FStream.constData() + FPosition + 2);
        if (FPosition + 4 + length > FStream.size())
            return false;
        body = QByteArrayView(FStream.constData() + FPosition + 4, length);
        return true;
    }

    const QByteArray& FStream;
    qsizetype FPosition;
    int FType = 0;
    QByteArrayView FBody;
};

struct BiffSheet {
    QString name;
    quint32 position;
    int type; // 0 worksheet, 1 macro sheet, 2 chart, 6 VB module
};

class BiffWorkbook {
public:
    // `decrypted`: the stream was deciphered, and its FILEPASS record is no refusal.
    BiffWorkbook(const QByteArray& stream, TSheetBuilder& builder, bool decrypted)
        : FStream(stream), FBuilder(builder), FDecrypted(decrypted) {}

    void readGlobals() {
        RecordWalker walker(FStream, 0);
        if (walker.next() && !OldExcelKind(walker.type()).isEmpty())
            FBuilder.unreadableKind(OldExcelKind(walker.type()));
        if (walker.type() != Bof)
            FBuilder.damaged(QStringLiteral("нет начала книги"));
        const int version = walker.u16(0);
        if (version != 0x0600 && version != 0x0500)
            FBuilder.unreadableKind(QStringLiteral("книга Excel до версии 5.0"));
        FBiff8 = version == 0x0600;
        bool windowSeen = false;
        QHash<int, TDateShape> ownFormats;
        QList<int> cellFormatIds;
        while (walker.next() && walker.type() != Eof) {
            switch (walker.type()) {
            case FilePass:
                if (!FDecrypted)
                    FBuilder.passwordProtected();
                break;
            case DateMode:
                FDate1904 = walker.u16(0) != 0;
                break;
            case Format: {
                SegmentedReader reader = walker.reader();
                const int id = reader.u16();
                ownFormats.insert(id, DateShapeOfCode(readFormatCode(reader)));
                break;
            }
            case ExtendedFormat:
                if (cellFormatIds.size() >= FBuilder.limits().maxCells)
                    FBuilder.tooLarge();
                cellFormatIds.append(walker.u16(2));
                break;
            case Codepage:
                setCodepage(walker.u16(0));
                break;
            case Window1:
                if (!windowSeen)
                    FActiveTab = walker.u16(10);
                windowSeen = true;
                break;
            case BoundSheet:
                FSheets.push_back({sheetName(walker), walker.u32(0), walker.u8(5)});
                break;
            case Sst:
                if (FBiff8)
                    readSharedStrings(walker.continued());
                break;
            default:
                break;
            }
        }
        if (FSheets.empty())
            FBuilder.damaged(QStringLiteral("в книге нет листов"));
        for (const int id : cellFormatIds)
            FCellFormats.append(ownFormats.contains(id) ? ownFormats.value(id)
                                                        : BuiltInDateShape(id));
    }

    const BiffSheet& activeSheet() const {
        return FSheets[FActiveTab < int(FSheets.size()) ? FActiveTab : 0];
    }

    void readCells(const BiffSheet& sheet) {
        RecordWalker walker(FStream, sheet.position);
        if (!walker.next() || walker.type() != Bof)
            FBuilder.damaged(QStringLiteral("нет начала листа"));
        int depth = 1; // charts inside the sheet bring their own BOF ... EOF
        // A formula cell whose text comes in the STRING record after it.
        bool textPending = false;
        int textRow = 0, textColumn = 0;
        while (walker.next()) {
            const int type = walker.type();
            if (type == Bof) {
                ++depth;
                continue;
            }
            if (type == Eof) {
                if (--depth == 0)
                    break;
                continue;
            }
            if (depth != 1)
                continue;
            if (type == String && textPending) {
                SegmentedReader text = walker.continued();
                add(textRow, textColumn, TCellValue::text(readText(text)));
                textPending = false;
                continue;
            }
            // The shared formula, array or table that a formula cell starts comes between it and
            // its text.
            if (type == SharedFormula)
                keepSharedFormula(walker);
            if (type == SharedFormula || type == ArrayFormula || type == DataTable)
                continue;
            textPending = false;
            const int row = walker.u16(0) + 1, column = walker.u16(2) + 1;
            const int format = walker.u16(4);
            switch (type) {
            case LabelSst: {
                const quint32 index = walker.u32(6);
                if (index >= quint32(FStrings.size()))
                    FBuilder.damaged(QStringLiteral("нет общей строки %1").arg(index));
                add(row, column, TCellValue::text(FStrings[index]));
                break;
            }
            case Label:
            case RString: {
                SegmentedReader text = walker.reader();
                text.skip(6);
                add(row, column, TCellValue::text(readText(text)));
                break;
            }
            case Number:
                add(row, column, number(walker.f64(6), format));
                break;
            case Rk:
                add(row, column, number(rkValue(walker.u32(6)), format));
                break;
            case MulRk: {
                const int count = int((walker.body().size() - 6) / 6);
                for (int i = 0; i < count; ++i)
                    add(row, column + i,
                        number(rkValue(walker.u32(6 + 6 * i)), walker.u16(4 + 6 * i)));
                break;
            }
            case BoolErr: {
                const int value = walker.u8(6);
                add(row, column,
                    walker.u8(7) ? TCellValue::error(errorText(value))
                                 : TCellValue::boolean(value != 0));
                break;
            }
            case Formula:
            case Formula4:
                if (walker.u16(12) != 0xFFFF)
                    numberResult(walker, row, column, format);
                else if (walker.u8(6) == 0) {
                    textPending = true;
                    textRow = row;
                    textColumn = column;
                } else if (walker.u8(6) == 1)
                    add(row, column, TCellValue::boolean(walker.u8(8) != 0));
                else if (walker.u8(6) == 2)
                    add(row, column, TCellValue::error(errorText(walker.u8(8))));
                break;
            default:
                break;
            }
        }
        addFormulaNumbers();
    }

private:
    // A formula whose result is a number, or is taken for one: its expression, or the place of
    // the shared formula it uses (whose SHRFMLA record follows the first cell that uses it).
    struct NumberFormula {
        int row;
        int column;
        TCellValue value;
        QByteArray tokens;
        quint32 shared; // the shared formula's first cell, or 0
    };

    static quint32 place(int row, int column) { return quint32(row) << 14 | quint32(column); }

    void numberResult(const RecordWalker& walker, int row, int column, int format) {
        const QByteArray tokens =
            walker.body()
                .sliced(std::min<qsizetype>(22, walker.body().size()))
                .first(std::min<qsizetype>(walker.u16(20),
                                           std::max<qsizetype>(0, walker.body().size() - 22)))
                .toByteArray();
        const bool usesShared = tokens.size() == 5 && tokens[0] == 0x01;
        NumberFormula formula{row, column, number(walker.f64(6), format), tokens, 0};
        if (usesShared) {
            formula.shared = place(qFromLittleEndian<quint16>(tokens.constData() + 1) + 1,
                                   qFromLittleEndian<quint16>(tokens.constData() + 3) + 1);
        }
        if (!FBiff8 || (!usesShared && !IsTextExpression(tokens, true))) {
            add(row, column, formula.value);
            return;
        }
        if (qint64(FNumberFormulas.size()) >= FBuilder.limits().maxCells)
            FBuilder.tooLarge();
        FNumberFormulas.push_back(std::move(formula));
    }

    void keepSharedFormula(const RecordWalker& walker) {
        const QByteArrayView body = walker.body();
        if (body.size() < 10)
            return;
        const int length = std::min<int>(walker.u16(8), int(body.size()) - 10);
        FSharedFormulas.insert(place(walker.u16(0) + 1, walker.u8(4) + 1),
                               body.sliced(10, length).toByteArray());
    }

    // The formulas held back: a number stays a number; an expression that makes a text is
    // calculated, and where it cannot be, the cell is a formula without a result.
    void addFormulaNumbers() {
        QHash<quint32, QString> texts;
        const auto cellText = [&](int row, int column) -> std::optional<QString> {
            if (texts.contains(place(row, column)))
                return texts.value(place(row, column));
            const TCellValue value = FBuilder.valueAt(row, column);
            if (value.kind() == TCellValue::Kind::Error)
                return std::nullopt;
            if (value.kind() == TCellValue::Kind::Number)
                return value.hasShownText() ? value.asText()
                                            : QString::number(value.asNumber(), 'g', 15);
            if (value.kind() == TCellValue::Kind::Boolean)
                return value.asBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            return value.asText();
        };
        std::vector<std::pair<NumberFormula*, TCellValue>> results;
        for (NumberFormula& formula : FNumberFormulas) {
            const QByteArray& tokens =
                formula.shared ? FSharedFormulas.value(formula.shared) : formula.tokens;
            if (!IsTextExpression(tokens, FBiff8)) {
                results.push_back({&formula, formula.value});
                continue;
            }
            const std::optional<QString> text =
                TextExpressionValue(tokens, FBiff8, formula.row, formula.column, cellText);
            if (text)
                texts.insert(place(formula.row, formula.column), *text);
            results.push_back({&formula, text ? TCellValue::text(*text)
                                              : TCellValue::uncalculated(SheetCellReference(
                                                    formula.row, formula.column))});
        }
        for (const auto& [formula, value] : results)
            add(formula->row, formula->column, value);
        FNumberFormulas.clear();
    }

    void add(int row, int column, const TCellValue& value) { FBuilder.add(row, column, value); }

    // A number as its cell's format shows it. A value that is no number (a NaN, an infinity)
    // is what the spreadsheet application shows as an error.
    TCellValue number(double value, int format) const {
        if (!std::isfinite(value))
            return TCellValue::error(errorText(0x24));
        return TCellValue::number(
            value,
            DateCellText(value, FDate1904,
                         format < FCellFormats.size() ? FCellFormats[format] : TDateShape()));
    }

    // The code of a FORMAT record: a unicode string (BIFF8) or eight-bit text (BIFF5).
    QString readFormatCode(SegmentedReader& reader) {
        if (FBiff8)
            return reader.unicodeString();
        const int count = reader.u8();
        QByteArray bytes;
        for (int i = 0; i < count && !reader.failed(); ++i)
            bytes += char(reader.u8());
        return decodeBytes(bytes);
    }

    void setCodepage(int codepage) {
        FCodepage = codepage;
        const QByteArray name = "windows-" + QByteArray::number(codepage);
        FDecoder = QStringDecoder(name.constData());
    }

    // Eight-bit text of a BIFF5 workbook, in the workbook's code page.
    QString decodeBytes(const QByteArray& bytes) {
        if (FCodepage == 1200 || !FDecoder.isValid())
            return QString::fromLatin1(bytes);
        return FDecoder.decode(bytes);
    }

    // A string with a two-byte length, as LABEL and STRING records hold it.
    QString readText(SegmentedReader& reader) {
        QString text;
        if (FBiff8) {
            text = reader.unicodeString();
        } else {
            const int count = reader.u16();
            QByteArray bytes;
            for (int i = 0; i < count && !reader.failed(); ++i)
                bytes += char(reader.u8());
            text = decodeBytes(bytes);
        }
        if (reader.failed())
            FBuilder.damaged(QStringLiteral("строка за концом записи"));
        return text;
    }

    QString sheetName(const RecordWalker& walker) {
        SegmentedReader reader = walker.reader();
        reader.skip(6);
        const int count = reader.u8();
        if (FBiff8)
            return reader.chars(count, reader.u8() & 1);
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += char(reader.u8());
        return decodeBytes(bytes);
    }

    void readSharedStrings(SegmentedReader reader) {
        reader.skip(4);
        const quint32 unique = reader.u32();
        if (unique > quint64(FBuilder.limits().maxCells))
            FBuilder.tooLarge();
        FStrings.reserve(qsizetype(unique));
        for (quint32 i = 0; i < unique && !reader.atEnd(); ++i) {
            FStrings.append(reader.unicodeString());
            FBuilder.countSharedText(FStrings.last().size());
        }
        if (reader.failed())
            FBuilder.damaged(QStringLiteral("таблица строк обрывается"));
    }

    const QByteArray& FStream;
    TSheetBuilder& FBuilder;
    bool FDecrypted = false;
    bool FBiff8 = true;
    int FCodepage = 1252;
    QStringDecoder FDecoder{"windows-1252"};
    int FActiveTab = 0;
    std::vector<BiffSheet> FSheets;
    QStringList FStrings;
    QList<TDateShape> FCellFormats;
    bool FDate1904 = false;
    std::vector<NumberFormula> FNumberFormulas;
    QHash<quint32, QByteArray> FSharedFormulas;
};

} // namespace

QString OldExcelKind(int bofType) {
    switch (bofType) {
    case 0x0009:
        return QStringLiteral("книга Excel 2.x (BIFF2)");
    case 0x0209:
        return QStringLiteral("книга Excel 3.0 (BIFF3)");
    case 0x0409:
        return QStringLiteral("книга Excel 4.0 (BIFF4)");
    default:
        return QString();
    }
}

void ReadXlsSheet(TSheetBuilder& builder, const QByteArray& file) {
    QByteArray stream;
    try {
        const TCompoundFile compound(file);
        if (IsEncryptedPackage(compound)) {
            const QByteArray package = DecryptPackage(compound, builder);
            if (!package.startsWith("PK\x03\x04"))
                builder.damaged(QStringLiteral("расшифрованная книга не является архивом"));
            ReadXlsxSheet(builder, package);
            return;
        }
        stream = compound.stream({QStringLiteral("Workbook"), QStringLiteral("Book")});
    } catch (const ECompoundFileError& e) {
        builder.damaged(e.message());
    }
    const bool decrypted = DecryptBiffStream(stream, builder);
    BiffWorkbook workbook(stream, builder, decrypted);
    workbook.readGlobals();
    const BiffSheet& sheet = workbook.activeSheet();
    if (sheet.type != 0)
        builder.notATable();
    workbook.readCells(sheet);
}

} // namespace korvane
