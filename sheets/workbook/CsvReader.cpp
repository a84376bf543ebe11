// Order sheets saved as CSV: UTF-8 text, fields separated by ";" (as Excel writes them where the
// decimal separator is a comma) or ",", quoted fields with doubled inner quotes.
#include "SheetBuilder.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace korvane {

namespace {

// The separator that the first record uses more often, outside quotes; ";" on a tie.
QChar detectSeparator(const QString& text) {
    int semicolons = 0, commas = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
    }
    return commas > semicolons ? QLatin1Char(',') : QLatin1Char(';');
}

// A field that reads as a plain number becomes a number, as the spreadsheet application reads it.
TCellValue fieldValue(const QString& field) {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d{1,3})?$"));
    if (number.match(field).hasMatch()) {
        bool ok = false;
        const double value = field.toDouble(&ok);
        if (ok)
            return TCellValue::number(value);
    }
    return TCellValue::text(field);
}

class CsvParser {
public:
    CsvParser(const QString& text, TSheetBuilder& builder)
        : FText(text), FBuilder(builder), FSeparator(detectSeparator(text)) {}

    void parse() {
        const qsizetype size = FText.size();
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
                FField += c;
                ++i;
            }
        }
        if (!FField.isEmpty() || FWasQuoted || FColumn > 1)
            endRecord();
    }

private:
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
        if (FRow > TSheetBuilder::MaxRow || FColumn > TSheetBuilder::MaxColumn)
            FBuilder.tooLarge();
        FBuilder.add(FRow, FColumn, fieldValue(FField));
        FField.clear();
        FWasQuoted = false;
        ++FColumn;
    }
    void endRecord() {
        endField();
        ++FRow;
        FColumn = 1;
    }

    const QString& FText;
    TSheetBuilder& FBuilder;
    QChar FSeparator;
    QString FField;
    bool FWasQuoted = false;
    int FRow = 1;
    int FColumn = 1;
};

} // namespace

void ReadCsvSheet(TSheetBuilder& builder, const QByteArray& bytes) {
    if (bytes.contains('\0'))
        builder.damaged(QStringLiteral("файл не является текстом"));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        builder.damaged(QStringLiteral("текст не в кодировке UTF-8"));
    CsvParser(text, builder).parse();
}

} // namespace korvane
