/*
 * Fetches each pallet's header and contents with two prepared statements, turns the values into
 * display texts and packs the contents into a byte buffer for a second reading. The order
 * parameter is bound once, in the constructor, and each read binds the pallet and opens its
 * statement again. In the report both passes ask for headers, but only the measuring pass queries
 * contents; the writing pass unpacks them from the buffer. The buffer has no index or tags, so
 * unpacking must repeat the packing step for step, pallet by pallet in the same order.
 */
#include "PalletReads.h"

#include "BDConnect.h"
#include "Errors.h"
#include "LayoutDrawing.h"
#include "OrderStatements.h"
#include "TextRules.h"

#include <QRegularExpression>
#include <cstring>

namespace korvane {

QString TLocalTexts::text(const QVariant& value) {
    // Only floating-point values go through the cache; others give their own text, and null a null
    // string.
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
        return value.isNull() ? QString() : value.toString();
    const double number = value.toDouble();
    quint64 bits; // the key tells -0 from 0, as their texts do
    std::memcpy(&bits, &number, sizeof bits);
    const auto known = FTexts.constFind(bits);
    if (known != FTexts.cend())
        return *known;
    const QString text = NumberText(number);
    // A full cache drops nothing: later new numbers are still formatted, only not remembered.
    if (FTexts.size() < MaxKept)
        FTexts.insert(bits, text);
    return text;
}

double TLocalTexts::number(const QString& text) {
    const auto known = FNumbers.constFind(text);
    if (known != FNumbers.cend())
        return *known;
    bool ok = false;
    const double number = FLocale.toDouble(text, &ok);
    // Thrown before the insert, so a text that is no number never enters the cache.
    if (!ok)
        throw Exception(QStringLiteral("\"%1\" не является числом").arg(text));
    if (FNumbers.size() < MaxKept)
        FNumbers.insert(text, number);
    return number;
}

QString WithUsersDecimalSeparator(const QString& text) {
    const QString separator = QLocale().decimalPoint();
    if (separator == QStringLiteral("."))
        return text;
    // Only a point between two digits is replaced, so a full stop stays: with a comma as
    // separator, "12.5 м2." becomes "12,5 м2."
    static const QRegularExpression point(QStringLiteral("(\\d)\\.(\\d)"));
    return QString(text).replace(point, QStringLiteral("\\1") + separator + QStringLiteral("\\2"));
}

TPalletReads::TPalletReads(TDataModule1& dataModule, int order, bool onePallet)
    : FDm(dataModule), FOnePallet(onePallet), FHeader(dataModule.ADOConnection1),
      FContents(dataModule.ADOConnection1) {
    // The same two statements run for every pallet: prepared once.
    FHeader.keepPrepared();
    FContents.keepPrepared();
    const TOrderStatements statements(FDm.dialect());
    FHeader.setSql(statements.ReportPalletHeader());
    FHeader.setIntParam(QStringLiteral("apno"), order);
    FContents.setSql(statements.ReportPalletContents());
    FContents.setIntParam(QStringLiteral("apno"), order);
}

TPalletHeader TPalletReads::readHeader(int pallet, TPalletLoad& figures) {
    TQuery& q = FHeader;
    q.setIntParam(QStringLiteral("ptno"), pallet);
    q.open();
    q.first();
    // Must run after first(), as the texts come from the current row; eof() at that point means
    // the statement gave no row.
    auto field = [&](const char* name) { return FTexts.text(q.value(QString::fromLatin1(name))); };
    TPalletHeader header{field("NoZayavki"), field("Length"),  field("Width"), field("Name2"),
                         field("Clrcode"),   field("Clrname"), !q.eof()};
    SetPalletFigures(figures, q, QStringLiteral("clrcode"), QStringLiteral("clrname"));
    return header;
}

// The order's texts are the same on every pallet, the pallet's own figures are those the list
// holds (the same columns the header statement gives), so only the first pallet is asked for. An
// order whose header statement finds nothing (no customer) asks for every pallet, as that
// statement alone knows.
TPalletHeader TPalletReads::header(int pallet, size_t listed, TPalletLoad& figures) {
    // The report of one pallet never opens the pallet list, so the list can't be used here.
    if (FOnePallet)
        return readHeader(pallet, figures);
    if (!FOrderHeader)
        FOrderHeader = readHeader(pallet, figures);
    if (!FOrderHeader->found)
        return readHeader(pallet, figures);
    TQuery& list = FDm.QPalletesfromExcel;
    list.setRecNo(int(listed));
    // A copy, so the kept header stays as read; order number and customer remain, the four pallet
    // texts are replaced. The first pallet comes this way too, and its figures are set again from
    // the list.
    TPalletHeader h = *FOrderHeader;
    h.length = FTexts.text(list.value(QStringLiteral("Length")));
    h.width = FTexts.text(list.value(QStringLiteral("Width")));
    h.colourCode = FTexts.text(list.value(QStringLiteral("Clrcode")));
    h.colourName = FTexts.text(list.value(QStringLiteral("Clrname")));
    SetPalletFigures(figures, list, QStringLiteral("clrcode"), QStringLiteral("clrname"));
    return h;
}

namespace {

constexpr const char* ContentsFields[ContentsColumns] = {
    "L", "B", "Height", "Quantity", "QtyInRow", "QtyInRow2", "Comment"};

} // namespace

TPalletContents TPalletReads::contents(int pallet) {
    TQuery& q = FContents;
    q.setIntParam(QStringLiteral("ptno"), pallet);
    q.open();
    TPalletContents contents;
    contents.rows.reserve(q.recordCount());
    int fields[ContentsColumns];
    // The names are looked up once per pallet, so the row loop reads by index.
    for (int c = 0; c < ContentsColumns; ++c)
        fields[c] = q.fieldIndex(QString::fromLatin1(ContentsFields[c]));
    for (q.first(); !q.eof(); q.next()) {
        QVector<QVariant> row(ContentsColumns);
        for (int c = 0; c < ContentsColumns; ++c)
            row[c] = FTexts.text(q.value(fields[c]));
        contents.rows.append(row);
        // Each row adds one entry to both lists; keep() relies on the two having equal length.
        contents.stack.push_back(StackRow(q, q.recNo(), QStringLiteral("B"),
                                          QStringLiteral("QtyInRow2"), QStringLiteral("Comment")));
    }
    q.close();
    return contents;
}

void TKeptContents::keep(const TPalletContents& contents) {
    // The row count goes first, as next() has no other way to know where the pallet ends.
    putNumber(int(contents.rows.size()));
    for (qsizetype i = 0; i < contents.rows.size(); ++i) {
        for (const QVariant& text : contents.rows[i])
            putText(text.toString());
        const TStackRow& stack = contents.stack[size_t(i)];
        // next() must read these in the same order and with types of the same size, or everything
        // after them shifts.
        putNumber(stack.length);
        putNumber(stack.sheetWidth);
        putNumber(stack.perRow);
        putNumber(stack.quantity);
        putNumber(stack.turned);
    }
}

TPalletContents TKeptContents::next() {
    TPalletContents contents;
    const int rows = number<int>();
    contents.rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        QVector<QVariant> row(ContentsColumns);
        for (int c = 0; c < ContentsColumns; ++c)
            row[c] = text();
        contents.rows.append(row);
        TStackRow stack;
        stack.length = number<int>();
        stack.sheetWidth = number<int>();
        stack.perRow = number<int>();
        stack.quantity = number<int>();
        stack.turned = number<bool>();
        contents.stack.push_back(stack);
    }
    return contents;
}

void TKeptContents::putText(const QString& text) {
    // Length -1 marks a null string, so it comes back null, while an empty one is stored as length
    // 0.
    if (text.isNull()) {
        putNumber<qint32>(-1);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    // The length counts UTF-8 bytes, not characters: "да" is stored as 4 and then four bytes.
    putNumber<qint32>(qint32(bytes.size()));
    FData.append(bytes);
}

QString TKeptContents::text() {
    const qint32 size = number<qint32>();
    if (size < 0)
        return QString();
    const QString text = QString::fromUtf8(FData.constData() + FAt, size);
    FAt += size;
    return text;
}

template <class T> void TKeptContents::putNumber(T value) {
    FData.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T> T TKeptContents::number() {
    T value;
    // Copied rather than cast, because after a text of odd length the number may lie unaligned.
    // FAt only moves forward, so each value can be read once.
    std::memcpy(&value, FData.constData() + FAt, sizeof value);
    FAt += sizeof value;
    return value;
}

} // namespace korvane
