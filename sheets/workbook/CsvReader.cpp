// Order sheets saved as text, as the spreadsheet applications write them: UTF-8 with or without a
// byte-order mark, UTF-16 with one (Excel's "Текст Юникод"), otherwise Windows-1251 (Excel's
// "CSV (разделители - запятые)" on a Russian system); fields separated by ";", a tab or ",",
// quoted fields with doubled inner quotes.
#include "SheetBuilder.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <array>

namespace korvane {

namespace {

constexpr std::array<char16_t, 3> Separators{u';', u'\t', u','};
// Lines looked at to choose the separator: title lines and the header are among them.
constexpr int SeparatorSampleLines = 50;

// Only the decoder's own words are Russian here: what the file holds and what to do.
const char* const SaveAsWorkbook = "откройте файл в Excel или LibreOffice и сохраните его как "
                                   "книгу Excel (.xlsx)";

QString decodeWith(TSheetBuilder& builder, QStringDecoder decoder, const QByteArray& bytes,
                   qsizetype skip, const char* encoding) {
    const QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
    if (decoder.hasError())
        builder.damaged(QStringLiteral("текст объявлен в кодировке %1, но содержит неверные знаки; "
                                       "%2")
                            .arg(QString::fromUtf8(encoding), QString::fromUtf8(SaveAsWorkbook)));
    return text;
}

// The text of the file, its encoding told by a byte-order mark or by the content: bytes that are
// valid UTF-8 are UTF-8 (plain ASCII included), any other text is Windows-1251.
QString decodeText(TSheetBuilder& builder, const QByteArray& bytes) {
    using D = QStringDecoder;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeWith(builder, D(D::Utf8, D::Flag::Stateless), bytes, 3, "UTF-8");
    if (bytes.startsWith("\xFF\xFE"))
        return decodeWith(builder, D(D::Utf16LE, D::Flag::Stateless), bytes, 2, "UTF-16");
    if (bytes.startsWith("\xFE\xFF"))
        return decodeWith(builder, D(D::Utf16BE, D::Flag::Stateless), bytes, 2, "UTF-16");
    if (bytes.contains('\0'))
        builder.damaged(
            QStringLiteral("файл не является текстом; %1").arg(QString::fromUtf8(SaveAsWorkbook)));
    D utf8(D::Utf8, D::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    D cp1251("windows-1251", D::Flag::Stateless);
    if (!cp1251.isValid())
        builder.damaged(QStringLiteral("текст не в кодировке UTF-8, а кодировка Windows-1251 в "
                                       "системе не установлена; %1")
                            .arg(QString::fromUtf8(SaveAsWorkbook)));
    return cp1251.decode(bytes);
}

// How many fields each of the first lines has with each separator, quotes respected.
struct TLineCounts {
    QList<std::array<int, Separators.size()>> lines;
};

TLineCounts countFields(const QString& text) {
    TLineCounts counts;
    std::array<int, Separators.size()> line{};
    line.fill(1);
    bool quoted = false, filled = false;
    for (qsizetype i = 0; i < text.size() && counts.lines.size() < SeparatorSampleLines; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u'\n' || c == u'\r')) {
            if (filled)
                counts.lines.append(line);
            line.fill(1);
            filled = false;
            continue;
        } else if (!quoted) {
            for (size_t s = 0; s < Separators.size(); ++s)
                line[s] += c == Separators[s] ? 1 : 0;
        }
        filled = true;
    }
    if (filled && counts.lines.size() < SeparatorSampleLines)
        counts.lines.append(line);
    return counts;
}

// The separator on which the lines agree: the one whose most frequent number of fields (two or
// more) the most lines share; on a tie the one giving more fields, then ";", a tab, ",". A title
// line above the table ("Заявка № 57/2027 от 04.01.2027, ООО «Фасад-Сервис»") or commas inside
// texts do not outvote the lines of the table, which all have the same number of fields.
QChar chooseSeparator(const QString& text) {
    const TLineCounts counts = countFields(text);
    size_t best = 0;
    int bestLines = -1, bestFields = 0;
    for (size_t s = 0; s < Separators.size(); ++s) {
        QHash<int, int> lines; // number of fields -> lines that have it
        for (const auto& line : counts.lines) {
            if (line[s] >= 2)
                ++lines[line[s]];
        }
        int agreeing = 0, fields = 0;
        for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
            if (it.value() > agreeing || (it.value() == agreeing && it.key() > fields)) {
                agreeing = it.value();
                fields = it.key();
            }
        }
        if (agreeing > bestLines || (agreeing == bestLines && fields > bestFields)) {
            best = s;
            bestLines = agreeing;
            bestFields = fields;
        }
    }
    return QChar(Separators[best]);
}

bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Whether a field reads as a plain number ("2500", "-3", "8.5", ".5", "1e3"; "8,5" too where the
// decimal separator may be a comma), as the spreadsheet application reads one.
bool looksLikeNumber(QStringView field, bool decimalComma) {
    qsizetype i = 0;
    const qsizetype size = field.size();
    if (i < size && (field[i] == QLatin1Char('+') || field[i] == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    for (; i < size && isDigit(field[i]); ++i)
        ++digits;
    if (i < size &&
        (field[i] == QLatin1Char('.') || (decimalComma && field[i] == QLatin1Char(',')))) {
        ++i;
        for (; i < size && isDigit(field[i]); ++i)
            ++digits;
    }
    if (digits == 0)
        return false;
    if (i < size && (field[i] == QLatin1Char('e') || field[i] == QLatin1Char('E'))) {
        ++i;
        if (i < size && (field[i] == QLatin1Char('+') || field[i] == QLatin1Char('-')))
            ++i;
        const qsizetype start = i;
        for (; i < size && isDigit(field[i]) && i - start < 3; ++i) {
        }
        if (i == start)
            return false;
    }
    return i == size;
}

// A field that reads as a number becomes a number that keeps the text as written ("15.10",
// "007", "8,5"): a number column takes the number, a text column the text. A whole number
// written as the general format writes it ("2500") needs no text of its own.
TCellValue fieldValue(QStringView field, bool decimalComma) {
    if (field.size() <= 15 && !field.isEmpty() &&
        std::all_of(field.begin(), field.end(), isDigit)) {
        qint64 value = 0;
        for (const QChar c : field)
            value = value * 10 + (c.unicode() - u'0');
        if (field[0] != QLatin1Char('0') || field.size() == 1)
            return TCellValue::number(double(value));
        return TCellValue::number(double(value), field.toString());
    }
    if (looksLikeNumber(field, decimalComma)) {
        bool ok = false;
        const QString text = field.toString();
        const double value =
            decimalComma ? QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok)
                         : text.toDouble(&ok);
        if (ok)
            return TCellValue::number(value, text);
    }
    return TCellValue::text(field.toString());
}

class CsvParser {
public:
    CsvParser(const QString& text, TSheetBuilder& builder)
        : FText(text), FBuilder(builder), FSeparator(chooseSeparator(text)),
          // Where fields are not separated by commas, a comma is the decimal separator, as a
          // Russian spreadsheet application writes and reads it.
          FDecimalComma(FSeparator != QLatin1Char(',')) {}

    void parse() {
        const qsizetype size = FText.size();
        // About one cell for each separator and line end: the cells are laid out without growing.
        FBuilder.reserve(FText.count(FSeparator) + FText.count(QLatin1Char('\n')) + 1);
        qsizetype i = 0;
        while (i < size) {
            const QChar c = FText[i];
            if (c == QLatin1Char('"') && FField.isEmpty() && !FWasQuoted) {
                i = readQuoted(i + 1);
            } else if (c == FSeparator) {
                endField();
                ++i;
            } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                endRecord();
                i += (c == QLatin1Char('\r') && i + 1 < size && FText[i + 1] == QLatin1Char('\n'))
                         ? 2
                         : 1;
            } else {
                i = readPlain(i);
            }
        }
        if (!FField.isEmpty() || FWasQuoted || FColumn > 1)
            endRecord();
    }

private:
    // Unquoted text up to the next separator or line end, taken in one piece.
    qsizetype readPlain(qsizetype i) {
        const qsizetype start = i;
        const qsizetype size = FText.size();
        while (i < size) {
            const QChar c = FText[i];
            if (c == FSeparator || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                break;
            ++i;
        }
        const QStringView piece = QStringView(FText).mid(start, i - start);
        if (FField.isEmpty() && !FWasQuoted && i < size && FText[i] == FSeparator) {
            // A whole field: read where it lies, without a copy.
            addField(piece);
            FWasQuoted = false;
            ++FColumn;
            return i + 1;
        }
        FField += piece;
        return i;
    }
    // From just after an opening quote to just after its closing quote.
    qsizetype readQuoted(qsizetype i) {
        FWasQuoted = true;
        const qsizetype size = FText.size();
        while (i < size) {
            const QChar c = FText[i];
            if (c != QLatin1Char('"')) {
                FField += c;
                ++i;
            } else if (i + 1 < size && FText[i + 1] == QLatin1Char('"')) {
                FField += c;
                i += 2;
            } else {
                return i + 1;
            }
        }
        return i;
    }
    void endField() {
        addField(FField);
        FField = QString();
        FWasQuoted = false;
        ++FColumn;
    }
    void addField(QStringView field) {
        if (FRow > TSheetBuilder::MaxRow || FColumn > TSheetBuilder::MaxColumn)
            FBuilder.tooLarge();
        if (!field.isEmpty())
            FBuilder.add(FRow, FColumn, fieldValue(field, FDecimalComma));
    }
    void endRecord() {
        endField();
        ++FRow;
        FColumn = 1;
    }

    const QString& FText;
    TSheetBuilder& FBuilder;
    QChar FSeparator;
    bool FDecimalComma;
    QString FField;
    bool FWasQuoted = false;
    int FRow = 1;
    int FColumn = 1;
};

} // namespace

void ReadCsvSheet(TSheetBuilder& builder, const QByteArray& bytes) {
    CsvParser(decodeText(builder, bytes), builder).parse();
}

} // namespace korvane
