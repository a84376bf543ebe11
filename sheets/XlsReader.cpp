// .xls workbooks (BIFF in an OLE2 compound file). FreeXL reads the stored cell values; a scan of
// our own over the workbook stream adds what FreeXL leaves out: which sheet is active, the cached
// results of formulas, Booleans and error values. The scan also checks the sheet sizes the file
// declares before FreeXL allocates room for them.
#include "CompoundFile.h"
#include "SheetBuilder.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QtEndian>
#include <freexl.h>
#include <optional>
#include <vector>

namespace korvane {

namespace {

// Record types as they stand in the first two bytes of a record's header. Only those the scan acts
// on are listed; it walks over the others by their length.
enum BiffRecord : quint16 {
    Bof = 0x0809,
    Eof = 0x000A,
    Codepage = 0x0042,
    Window1 = 0x003D,
    BoundSheet = 0x0085,
    Dimensions = 0x0200,
    Formula = 0x0006,
    BoolErr = 0x0205,
    String = 0x0207,
    Continue = 0x003C,
};

// Texts for the one-byte error codes of BOOLERR and FORMULA records. A code that is not listed
// becomes #N/A.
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

// What one BOUNDSHEET record says of a sheet. `position` is the offset in the workbook stream
// where the sheet's own BOF record stands, so a new RecordWalker can start there.
struct BiffSheet {
    QString name;
    quint32 position;
    int type; // 0 worksheet, 2 chart, ...
};

// Row and column count from 1, as TSheetBuilder::add() is given them; the records count from 0.
struct BiffCell {
    int row;
    int column;
    TCellValue value;
};

// Reads records one after another; a record cut short by the end of the stream ends the walk.
class RecordWalker {
public:
    // The position may come straight from the file: next() checks it before anything is read. The
    // stream is held by reference and must outlive the walker.
    RecordWalker(const QByteArray& stream, qsizetype position)
        : FStream(stream), FPosition(position) {}

    // A record is a two-byte type, a two-byte body length and the body. With a length of 20 at
    // position 100, the body is bytes 104 to 123 and the next record starts at 124. On false the
    // position and the last record stay as they were.
    bool next() {
        if (FPosition < 0 || FPosition + 4 > FStream.size())
            return false;
        FType = u16at(FPosition);
        const int length = u16at(FPosition + 2);
        if (FPosition + 4 + length > FStream.size())
            return false;
        FBody = QByteArrayView(FStream.constData() + FPosition + 4, length);
        FPosition += 4 + length;
        return true;
    }
    int type() const { return FType; }
    QByteArrayView body() const { return FBody; }
    // These accessors take offsets within the body and give 0 for a field that does not fit in it,
    // so a record shorter than its type requires never leads to a read past its end.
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
    // Does not check its bounds; next() makes sure the four header bytes are there first.
    int u16at(qsizetype at) const { return qFromLittleEndian<quint16>(FStream.constData() + at); }

    const QByteArray& FStream;
    qsizetype FPosition;
    int FType = 0;
    // Points into the stream without copying and changes with each successful next().
    QByteArrayView FBody;
};

// The bytes from `offset` on (at most `length` of them), clamped to the record.
QByteArrayView after(QByteArrayView bytes, qsizetype offset, qsizetype length = -1) {
    // sliced() requires an offset within the view, so one past the end is pulled back and gives an
    // empty view.
    const QByteArrayView rest = bytes.sliced(std::min(offset, bytes.size()));
    return length < 0 ? rest : rest.first(std::min(length, rest.size()));
}

// Characters of a BIFF8 string: one byte each (the low byte of UTF-16) or two.
QString biffChars(QByteArrayView bytes, bool wide, int count) {
    // Gives fewer than `count` characters when the bytes run out: 10 wide characters asked of 12
    // bytes give 6. valueCells() takes the shortfall as what the CONTINUE records still have to
    // bring.
    QString text;
    for (int i = 0; i < count; ++i) {
        if (wide && 2 * i + 1 < bytes.size())
            text += QChar(char16_t(qFromLittleEndian<quint16>(bytes.data() + 2 * i)));
        else if (!wide && i < bytes.size())
            text += QChar(char16_t(quint8(bytes[i])));
    }
    return text;
}

// Call scanGlobals() first: it fills in the BIFF version, code page and sheet list that the other
// methods work from. They then walk single sheets and change nothing.
class BiffScan {
public:
    BiffScan(const QByteArray& stream, const TSheetBuilder& builder)
        : FStream(stream), FBuilder(builder) {}

    // Reads the workbook globals; false for BIFF versions before 5, which FreeXL reads alone.
    bool scanGlobals() {
        RecordWalker walker(FStream, 0);
        if (!walker.next() || walker.type() != Bof)
            FBuilder.damaged(QStringLiteral("нет начала книги"));
        // The first word of the BOF body is the version: 0x0600 for BIFF8, 0x0500 for BIFF5. It
        // decides the layout of names, dimensions and texts further on.
        const int version = walker.u16(0);
        if (version != 0x0600 && version != 0x0500)
            return false;
        FBiff8 = version == 0x0600;
        bool windowSeen = false;
        while (walker.next() && walker.type() != Eof) {
            // BIFF5 sheet names are decoded as they are met, so the code page applies to the
            // BOUNDSHEET records after this one.
            if (walker.type() == Codepage)
                FCodepage = walker.u16(0);
            else if (walker.type() == Window1 && !windowSeen) {
                // A workbook may have a WINDOW1 record for each of its windows; the first one
                // decides the active tab.
                windowSeen = true;
                // Counts from 0 over all sheets, charts included, just as FSheets does.
                FActiveTab = walker.u16(10);
            } else if (walker.type() == BoundSheet)
                FSheets.push_back({sheetName(walker), walker.u32(0), walker.u8(5)});
        }
        return true;
    }

    const std::vector<BiffSheet>& sheets() const { return FSheets; }
    // A tab number past the list falls back to the first sheet. With an empty list this is still
    // 0, so callers test sheets().empty() before using it as an index.
    int activeTab() const { return FActiveTab < int(FSheets.size()) ? FActiveTab : 0; }

    // The cells the sheets declare, all sheets together.
    qint64 declaredCells() const {
        qint64 total = 0;
        for (const BiffSheet& sheet : FSheets) {
            RecordWalker walker(FStream, sheet.position);
            // A chart embedded in a sheet has a BOF and EOF pair of its own inside the sheet's.
            // Depth 1 is the sheet itself, and the EOF that brings the depth back to 0 ends it.
            int depth = 0;
            while (walker.next()) {
                if (walker.type() == Bof)
                    ++depth;
                else if (walker.type() == Eof && --depth <= 0)
                    break;
                else if (walker.type() == Dimensions && depth == 1) {
                    // BIFF8 stores row numbers in four bytes, BIFF5 in two, which moves the column
                    // fields. Both values read are the ends of the used range, one past the last,
                    // so the area counts from A1: a lone cell in row 1000, column 10 counts as
                    // 10000 cells.
                    const qint64 rows = FBiff8 ? walker.u32(4) : walker.u16(2);
                    const qint64 columns = FBiff8 ? walker.u16(10) : walker.u16(6);
                    total += rows * columns;
                }
            }
        }
        return total;
    }

    // Formula results, Booleans and error values of one sheet.
    std::vector<BiffCell> valueCells(const BiffSheet& sheet) const {
        // Walks the sheet once. Most results are complete in their own record; a formula with a
        // text result is held in `textFormula` until its characters have been gathered, then added
        // like the others.
        std::vector<BiffCell> cells;
        RecordWalker walker(FStream, sheet.position);
        int depth = 0;
        // A formula whose text result comes in the STRING record after it (and its CONTINUEs).
        std::optional<BiffCell> textFormula;
        QString text;
        // Characters of the pending text still to come from CONTINUE records.
        int missing = 0;
        auto finishText = [&] {
            if (textFormula) {
                textFormula->value = TCellValue::text(text);
                cells.push_back(*textFormula);
            }
            textFormula.reset();
            missing = 0;
        };
        while (walker.next()) {
            const int type = walker.type();
            // Each CONTINUE starts with a flag byte of its own, so a text may switch between one
            // and two bytes per character midway. The `continue` keeps the record from reaching
            // finishText() below, which would end the text too early.
            if (type == Continue && textFormula && missing > 0) {
                const QString more = biffChars(after(walker.body(), 1), walker.u8(0) & 1, missing);
                text += more;
                missing -= int(more.size());
                continue;
            }
            if (type != String)
                finishText();
            if (type == Bof) {
                ++depth;
            } else if (type == Eof) {
                if (--depth <= 0)
                    break;
            } else if (depth != 1) {
                // Records of embedded substreams are not cells of this sheet.
                continue;
            } else if (type == Formula) {
                const BiffCell cell = formulaCell(walker);
                // 0xFFFF in the last two bytes of the result means it is not a number, and a 0 in
                // its first byte means a text. Such a cell must wait, as its record does not
                // contain the characters.
                if (walker.u16(12) == 0xFFFF && walker.u8(6) == 0)
                    textFormula = cell;
                else
                    cells.push_back(cell);
            } else if (type == BoolErr) {
                cells.push_back(boolErrCell(walker));
            } else if (type == String && textFormula) {
                const int count = walker.u16(0);
                text = formulaString(walker, count);
                // A text of 300 characters of which the record holds 200 leaves 100 missing and
                // stays pending. An empty text is finished at once.
                missing = count - int(text.size());
                if (missing <= 0)
                    finishText();
            }
        }
        // The sheet's EOF record has already passed through finishText() in the loop; this call
        // matters when the stream ends without one while a text is pending.
        finishText();
        return cells;
    }

private:
    // Without a CODEPAGE record FCodepage is 0 and the bytes are read as Latin-1. Otherwise the
    // number is tried under two names, for 866 "windows-866" and then "cp866", and Latin-1 is
    // again the last resort if Qt knows neither.
    QString decodeBytes(QByteArrayView bytes) const {
        if (FCodepage == 0 || FCodepage == 1200 || FCodepage == 0x8000 || FCodepage == 0x8001)
            return QString::fromLatin1(bytes);
        QStringDecoder decoder(QByteArray("windows-" + QByteArray::number(FCodepage)).constData());
        if (!decoder.isValid())
            decoder = QStringDecoder(QByteArray("cp" + QByteArray::number(FCodepage)).constData());
        if (!decoder.isValid())
            return QString::fromLatin1(bytes);
        return decoder.decode(bytes);
    }

    // The length is in byte 6. BIFF8 has a flag byte next and the characters from byte 8; BIFF5
    // has the code page's bytes straight from byte 7. freeXlIndex() compares the result with
    // FreeXL's name for the sheet.
    QString sheetName(const RecordWalker& walker) const {
        const int count = walker.u8(6);
        if (FBiff8)
            return biffChars(after(walker.body(), 8), walker.u8(7) & 1, count);
        return decodeBytes(after(walker.body(), 7, count));
    }

    // Byte 7 tells whether byte 6 is an error code or a Boolean.
    static BiffCell boolErrCell(const RecordWalker& walker) {
        const int value = walker.u8(6);
        const bool isError = walker.u8(7) != 0;
        return {walker.u16(0) + 1, walker.u16(2) + 1,
                isError ? TCellValue::error(errorText(value)) : TCellValue::boolean(value != 0)};
    }

    // The result takes the eight bytes from offset 6. Unless the last two are 0xFFFF they are a
    // double; otherwise byte 6 gives the kind and byte 8 the value, so 2 and 0x07 make #DIV/0!. A
    // text result leaves the value empty here for valueCells() to fill in.
    static BiffCell formulaCell(const RecordWalker& walker) {
        const int row = walker.u16(0) + 1, column = walker.u16(2) + 1;
        if (walker.u16(12) != 0xFFFF)
            return {row, column, TCellValue::number(walker.f64(6))};
        switch (walker.u8(6)) {
        case 1:
            return {row, column, TCellValue::boolean(walker.u8(8) != 0)};
        case 2:
            return {row, column, TCellValue::error(errorText(walker.u8(8)))};
        default:
            return {row, column, TCellValue()};
        }
    }

    // As much of a formula's text result as the STRING record itself holds.
    QString formulaString(const RecordWalker& walker, int count) const {
        if (!FBiff8)
            return decodeBytes(after(walker.body(), 2, count));
        const int flags = walker.u8(2);
        // BIFF8 characters follow a two-byte count and a flag byte. Formatting runs put two more
        // bytes before them and phonetic data four, so with both flags the characters start at 9.
        int offset = 3;
        if (flags & 0x08)
            offset += 2;
        if (flags & 0x04)
            offset += 4;
        return biffChars(after(walker.body(), offset), flags & 1, count);
    }

    const QByteArray& FStream;
    const TSheetBuilder& FBuilder;
    bool FBiff8 = true;
    int FCodepage = 0;
    int FActiveTab = 0;
    std::vector<BiffSheet> FSheets;
};

// Owns a FreeXL handle; FreeXL wants it closed even when opening failed.
class FreeXlHandle {
public:
    FreeXlHandle() = default;
    ~FreeXlHandle() {
        if (FHandle)
            freexl_close(FHandle);
    }
    // A copy would close the same handle a second time.
    FreeXlHandle(const FreeXlHandle&) = delete;
    FreeXlHandle& operator=(const FreeXlHandle&) = delete;
    const void** out() { return &FHandle; }
    const void* get() const { return FHandle; }

private:
    const void* FHandle = nullptr;
};

// FreeXL hands dates and times over as formatted UTF-8 text, so they become texts here, not
// numbers. Cells without a value become empty ones.
TCellValue freeXlValue(const FreeXL_CellValue& cell) {
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return TCellValue::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return TCellValue::number(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return TCellValue::text(QString::fromUtf8(cell.value.text_value));
    default:
        return TCellValue();
    }
}

// FreeXL's index of the active sheet: found by name, else by counting the worksheets before it.
unsigned int freeXlIndex(const void* handle, unsigned int count, const BiffScan& scan) {
    // Nothing was scanned, as with the versions before BIFF5: take the first sheet.
    if (scan.sheets().empty())
        return 0;
    const BiffSheet& active = scan.sheets()[scan.activeTab()];
    if (active.type != 0)
        return count; // a chart or macro sheet: no cells
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, i, &name) == FREEXL_OK && name &&
            QString::fromUtf8(name) == active.name)
            return i;
    }
    // Tabs and FreeXL's worksheets are numbered differently once there are charts. With a chart, a
    // worksheet and the active worksheet in that order, the tab is 2 but the index is 1.
    unsigned int before = 0;
    for (int i = 0; i < scan.activeTab(); ++i)
        before += scan.sheets()[i].type == 0 ? 1 : 0;
    return before;
}

} // namespace

// Reads the file twice: into memory for the scan, then by path through FreeXL. The size checks
// come before the work they limit, and FreeXL's cells go to the builder before the scan's.
TCellArray ReadXlsSheet(const QString& path) {
    TSheetBuilder builder(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        builder.damaged(file.errorString());
    // One byte over the limit is enough to tell that a file is too large without reading all of
    // it.
    const QByteArray bytes = file.read(TSheetLimits::MaxFileBytes + 1);
    if (bytes.size() > TSheetLimits::MaxFileBytes)
        builder.tooLarge();
    QByteArray stream;
    try {
        stream = ReadCompoundStream(bytes, {QStringLiteral("Workbook"), QStringLiteral("Book")});
    } catch (const ECompoundFileError& e) {
        builder.damaged(e.message());
    }
    BiffScan scan(stream, builder);
    const bool scanned = scan.scanGlobals();
    if (scanned && scan.declaredCells() > TSheetLimits::MaxCells)
        builder.tooLarge();

    FreeXlHandle handle;
    const QByteArray name = QFile::encodeName(path);
    int rc = freexl_open(name.constData(), handle.out());
    if (rc != FREEXL_OK)
        builder.damaged(QStringLiteral("код FreeXL %1").arg(rc));
    unsigned int info = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        builder.damaged(QStringLiteral("книга защищена паролем"));
    unsigned int count = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0)
        builder.damaged(QStringLiteral("в книге нет листов"));
    const unsigned int index = freeXlIndex(handle.get(), count, scan);
    if (index >= count)
        throw ESheetError(QStringLiteral("Активный лист книги «%1» не является таблицей")
                              .arg(QDir::toNativeSeparators(path)));
    // The dimensions and cell values below are those of the sheet selected here, so this has to
    // come first.
    if (freexl_select_active_worksheet(handle.get(), index) != FREEXL_OK)
        builder.damaged(QStringLiteral("лист не читается"));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle.get(), &rows, &columns) != FREEXL_OK)
        builder.damaged(QStringLiteral("размеры листа не читаются"));
    // Widened before multiplying, so the product cannot overflow 32 bits and slip under the limit.
    if (qint64(rows) * columns > TSheetLimits::MaxCells)
        builder.tooLarge();
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            rc = freexl_get_cell_value(handle.get(), r, c, &cell);
            if (rc != FREEXL_OK)
                builder.damaged(QStringLiteral("ячейка не читается, код FreeXL %1").arg(rc));
            builder.add(int(r) + 1, int(c) + 1, freeXlValue(cell));
        }
    }
    // The loop above has added every position within FreeXL's dimensions, so a formula cell there
    // is added a second time, with the scan's value last.
    if (scanned && !scan.sheets().empty()) {
        for (const BiffCell& cell : scan.valueCells(scan.sheets()[scan.activeTab()]))
            builder.add(cell.row, cell.column, cell.value);
    }
    return builder.build();
}

} // namespace korvane
