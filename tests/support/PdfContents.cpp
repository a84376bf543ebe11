/*
 * Reads back what the pages of a PDF draw by running qpdf and interpreting its JSON output. Object
 * references are resolved first, then each page's fonts are turned into maps from codes to text,
 * and the joined content streams are split into tokens and executed operator by operator. The
 * interpreter keeps the graphics and text state between operators and adds texts and dark
 * rectangles to the page, turning PDF's upward y axis into distances from the top. What cannot be
 * read ends in an exception that leaves through the reading function. Joining the texts into lines
 * is a separate step on the finished runs.
 */
#include "PdfContents.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvane::test {

namespace {

QString qpdfTool() {
    return QStandardPaths::findExecutable(QStringLiteral("qpdf"));
}

// Being noreturn, it can end a branch or a function that must return a value, as the string reader
// of the lexer does.
[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// The objects of qpdf's JSON form (version 2), by their references ("12 0 R").
class TObjects {
public:
    explicit TObjects(const QJsonObject& objects) : FObjects(objects) {}

    // An object's value, references followed.
    QJsonValue resolve(const QJsonValue& value) const {
        QJsonValue v = value;
        // The bound keeps references that point at each other from looping for ever. A reference
        // to an unknown object resolves to an undefined value, which the callers' conversions turn
        // into an empty object or array.
        for (int depth = 0; depth < 8 && v.isString() && v.toString().endsWith(" R"); ++depth) {
            const QJsonObject object = FObjects.value("obj:" + v.toString()).toObject();
            // A stream has a "stream" member where other objects have "value", so the enclosing
            // object is returned whole.
            if (object.contains("stream"))
                return object;
            v = object.value("value");
        }
        return v;
    }
    // Anything that is not a dictionary gives an empty object, so a page without fonts simply
    // yields no entries.
    QJsonObject dictionary(const QJsonValue& value) const { return resolve(value).toObject(); }
    // A stream's decoded bytes.
    QByteArray streamData(const QJsonValue& reference) const {
        // Needs the reference itself, not a resolved value. The data is base64 text of bytes that
        // qpdf has already decompressed.
        const QJsonObject object =
            FObjects.value("obj:" + reference.toString()).toObject().value("stream").toObject();
        if (!object.contains("data"))
            fail("no data in stream " + reference.toString());
        return QByteArray::fromBase64(object.value("data").toString().toLatin1());
    }

private:
    QJsonObject FObjects;
};

// A font's codes (two bytes, Identity-H) to their text, from its ToUnicode map.
using TCodeMap = QHash<quint32, QString>;

// An odd last digit is taken as followed by 0, as PDF prescribes: "ABC" gives the bytes AB C0.
QByteArray hexBytes(QByteArray hex) {
    hex = hex.simplified().replace(' ', "");
    if (hex.size() % 2)
        hex.append('0');
    return QByteArray::fromHex(hex);
}

// The bytes are UTF-16 with the high byte first: 00 41 gives "A". A character outside the basic
// plane stays two QChars, as QString stores it.
QString utf16Text(const QByteArray& bytes) {
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
    return text;
}

// Reads the bytes with the highest first, so 01 02 gives 258, the same number that show() builds
// from two bytes of a shown string.
quint32 codeOf(const QByteArray& bytes) {
    quint32 code = 0;
    for (char b : bytes)
        code = (code << 8) | uchar(b);
    return code;
}

// The <...> strings of a ToUnicode map's lines between a begin and an end keyword.
TCodeMap parseToUnicode(const QByteArray& cmap) {
    // Works line by line: the section keywords and each entry are expected on lines of their own.
    // A count stands before the begin keywords, hence the tests of the line's end.
    TCodeMap map;
    const QList<QByteArray> lines = cmap.split('\n');
    enum { None, Chars, Ranges } section = None;
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.endsWith("beginbfchar")) {
            section = Chars;
            continue;
        }
        if (line.endsWith("beginbfrange")) {
            section = Ranges;
            continue;
        }
        if (line.startsWith("endbf")) {
            section = None;
            continue;
        }
        if (section == None)
            continue;
        QList<QByteArray> fields;
        // Collects the bracketed hex strings in order and passes over everything between them, so
        // the targets of a range given as an array start at fields[2] just as a single target
        // does.
        for (qsizetype at = line.indexOf('<'); at >= 0; at = line.indexOf('<', at + 1)) {
            const qsizetype end = line.indexOf('>', at);
            if (end < 0)
                break;
            fields << hexBytes(line.mid(at + 1, end - at - 1));
            at = end;
        }
        if (section == Chars && fields.size() == 2) {
            map.insert(codeOf(fields[0]), utf16Text(fields[1]));
        } else if (section == Ranges && fields.size() >= 3) {
            const quint32 low = codeOf(fields[0]), high = codeOf(fields[1]);
            if (line.contains('[')) {
                // An array names one target per code: <0003> <0005> [<0041> <0058> <0043>] maps 3
                // to A, 4 to X and 5 to C. A list shorter than the range ends the loop early.
                for (quint32 code = low; code <= high && qsizetype(code - low) + 2 < fields.size();
                     ++code)
                    map.insert(code, utf16Text(fields[2 + (code - low)]));
            } else {
                // A single target counts up in its last byte: <0003> <0005> <0041> maps 3 to A, 4
                // to B and 5 to C.
                QByteArray first = fields[2];
                for (quint32 code = low; code <= high; ++code) {
                    map.insert(code, utf16Text(first));
                    first[first.size() - 1] = char(uchar(first[first.size() - 1]) + 1);
                }
            }
        }
    }
    return map;
}

// A token of a content stream.
struct TToken {
    // Among an operator's operands, ArrayStart stands for a whole array, whose elements the
    // interpreter keeps apart.
    enum Kind { Number, Name, String, ArrayStart, ArrayEnd, DictStart, DictEnd, Operator } kind;
    double number = 0;
    QByteArray bytes; // a name without its slash, a string's bytes, an operator
};

class TLexer {
public:
    explicit TLexer(const QByteArray& data) : FData(data) {}

    // Returns false only at the end of the data; malformed strings and numbers throw. The double
    // brackets must be tested before the single "<", or a dictionary would be read as a hex
    // string.
    bool next(TToken& token) {
        skipBlanks();
        if (FAt >= FData.size())
            return false;
        const char c = FData[FAt];
        if (c == '/') {
            ++FAt;
            token = {TToken::Name, 0, word()};
        } else if (c == '(') {
            token = {TToken::String, 0, literal()};
        } else if (c == '<' && peek(1) == '<') {
            FAt += 2;
            token = {TToken::DictStart, 0, {}};
        } else if (c == '>' && peek(1) == '>') {
            FAt += 2;
            token = {TToken::DictEnd, 0, {}};
        } else if (c == '<') {
            const qsizetype end = FData.indexOf('>', FAt);
            if (end < 0)
                fail("an unterminated hex string");
            token = {TToken::String, 0, hexBytes(FData.mid(FAt + 1, end - FAt - 1))};
            FAt = end + 1;
        } else if (c == '[') {
            ++FAt;
            token = {TToken::ArrayStart, 0, {}};
        } else if (c == ']') {
            ++FAt;
            token = {TToken::ArrayEnd, 0, {}};
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
            const QByteArray text = word();
            bool ok = false;
            token = {TToken::Number, text.toDouble(&ok), text};
            if (!ok)
                fail("a bad number " + QString::fromLatin1(text));
        } else {
            // The word is empty when a delimiter not handled above stands here, such as "{".
            // Taking that one byte as an operator moves the position on, so the caller's loop
            // cannot stall.
            token = {TToken::Operator, 0, word()};
            if (token.bytes.isEmpty())
                token.bytes = QByteArray(1, FData[FAt++]);
        }
        return true;
    }

private:
    char peek(int ahead) const { return FAt + ahead < FData.size() ? FData[FAt + ahead] : '\0'; }
    // NUL is white space in PDF but is no part of the views made from these literals, so it is
    // tested separately.
    static bool delimiter(char c) {
        return QByteArrayView("()<>[]{}/%").contains(c) ||
               QByteArrayView(" \t\r\n\f").contains(c) || c == '\0';
    }
    void skipBlanks() {
        while (FAt < FData.size()) {
            const char c = FData[FAt];
            if (c == '%') {
                while (FAt < FData.size() && FData[FAt] != '\n')
                    ++FAt;
            } else if (QByteArrayView(" \t\r\n\f").contains(c) || c == '\0') {
                ++FAt;
            } else {
                break;
            }
        }
    }
    QByteArray word() {
        const qsizetype start = FAt;
        while (FAt < FData.size() && !delimiter(FData[FAt]))
            ++FAt;
        return FData.mid(start, FAt - start);
    }
    // Balanced parentheses belong to the string: in (a(b)c) the first ")" only brings the depth
    // back to 0 and the second ends it. A backslash keeps the next byte out of this count. On
    // return the position is just past the closing parenthesis.
    QByteArray literal() {
        QByteArray bytes;
        int depth = 0;
        for (++FAt; FAt < FData.size(); ++FAt) {
            const char c = FData[FAt];
            if (c == '\\' && FAt + 1 < FData.size()) {
                bytes.append(FData[++FAt]);
            } else if (c == '(') {
                ++depth;
                bytes.append(c);
            } else if (c == ')') {
                if (depth-- == 0) {
                    ++FAt;
                    return bytes;
                }
                bytes.append(c);
            } else {
                bytes.append(c);
            }
        }
        fail("an unterminated string");
    }

    // Held by reference: the bytes must outlive the lexer.
    const QByteArray& FData;
    qsizetype FAt = 0;
};

// Runs a page's content streams: the texts shown and the dark rectangles filled.
class TInterpreter {
public:
    TInterpreter(const QHash<QByteArray, TCodeMap>& fonts, double pageHeight)
        : FFonts(fonts), FPageHeight(pageHeight) {}

    void run(const QByteArray& contents, PdfPageContents& page) {
        TLexer lexer(contents);
        TToken token;
        std::vector<TToken> operands;
        int arrayDepth = 0;
        std::vector<TToken> array;
        // Operands come before their operator in PDF, so they are gathered until one arrives. They
        // are cleared after each operator, even one that apply() ignores, so that none reach the
        // next.
        while (lexer.next(token)) {
            if (token.kind == TToken::ArrayStart) {
                ++arrayDepth;
                continue;
            }
            if (token.kind == TToken::ArrayEnd) {
                --arrayDepth;
                if (arrayDepth == 0) {
                    // The placeholder keeps the operands' positions right, while the elements wait
                    // in FArray for a TJ.
                    operands.push_back({TToken::ArrayStart, 0, {}});
                    FArray = array;
                    array.clear();
                }
                continue;
            }
            if (arrayDepth > 0) {
                array.push_back(token);
                continue;
            }
            if (token.kind != TToken::Operator) {
                operands.push_back(token);
                continue;
            }
            apply(token.bytes, operands, page);
            operands.clear();
        }
    }

private:
    static double num(const std::vector<TToken>& operands, size_t i) {
        if (i >= operands.size() || operands[i].kind != TToken::Number)
            fail("an operator without its numbers");
        return operands[i].number;
    }
    // PDF's six numbers are in the order of QTransform's constructor, and both multiply row
    // vectors, so in a product the left matrix acts first.
    static QTransform matrix(const std::vector<TToken>& o) {
        return QTransform(num(o, 0), num(o, 1), num(o, 2), num(o, 3), num(o, 4), num(o, 5));
    }

    void apply(const QByteArray& op, const std::vector<TToken>& o, PdfPageContents& page) {
        if (op == "q") {
            // Saves the matrix, fill and font together. The path and the text matrices are outside
            // the saved state, so Q leaves them alone.
            FStack.push_back(FState);
        } else if (op == "Q") {
            if (FStack.empty())
                fail("Q without q");
            FState = FStack.back();
            FStack.pop_back();
        } else if (op == "cm") {
            // The new matrix goes on the left: it acts on coordinates before the transformation
            // already in force.
            FState.ctm = matrix(o) * FState.ctm;
        } else if (op == "rg" || op == "g" || op == "k") {
            FState.darkFill = darkness(op, o) >= 0.5;
        } else if (op == "re") {
            // Mapped at once, because a later cm must not move a path already built. Under a
            // rotation this is the bounding box of the rectangle.
            FPath << FState.ctm.mapRect(QRectF(num(o, 0), num(o, 1), num(o, 2), num(o, 3)));
        } else if (op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b" ||
                   op == "b*") {
            if (FState.darkFill) {
                // With y upwards, bottom() is the upper edge: on a page 842 high, a rectangle from
                // y 100 to 120 gets its top at 722.
                for (const QRectF& r : FPath)
                    page.darkRects
                        << QRectF(r.left(), FPageHeight - r.bottom(), r.width(), r.height());
            }
            // Painting uses up the path even when the fill is light; otherwise a later dark fill
            // would report these rectangles.
            FPath.clear();
        } else if (op == "S" || op == "s" || op == "n") {
            FPath.clear();
        } else if (op == "BT") {
            FText = FLine = QTransform();
        } else if (op == "Tf") {
            if (o.empty() || o[0].kind != TToken::Name)
                fail("Tf without a font");
            FState.font = o[0].bytes;
            FState.fontSize = num(o, 1);
        } else if (op == "Tm") {
            FText = FLine = matrix(o);
        } else if (op == "Td" || op == "TD") {
            // The offset counts from the start of the current line, in that line's own scale:
            // after a Tm of 2 0 0 2 100 700, a Td of 10 0 leads to 120, 700.
            FLine = QTransform::fromTranslate(num(o, 0), num(o, 1)) * FLine;
            FText = FLine;
        } else if (op == "TJ") {
            // The numbers between the strings only adjust spacing, so the strings are joined into
            // one run.
            QByteArray shown;
            for (const TToken& t : FArray) {
                if (t.kind == TToken::String)
                    shown += t.bytes;
            }
            show(shown, page);
        } else if (op == "Tj") {
            show(o.empty() ? QByteArray() : o[0].bytes, page);
        }
    }

    // From 0 for white to 1 for black; from 0.5 a fill counts as dark. Pure red gives 1 - 0.299 =
    // 0.701 and is dark, yellow gives 0.114 and is not. For CMYK the mean of the three inks is
    // added to black and capped at 1.
    static double darkness(const QByteArray& op, const std::vector<TToken>& o) {
        if (op == "g")
            return 1 - num(o, 0);
        if (op == "rg")
            return 1 - (0.299 * num(o, 0) + 0.587 * num(o, 1) + 0.114 * num(o, 2));
        return std::min(1.0, num(o, 3) + (num(o, 0) + num(o, 1) + num(o, 2)) / 3);
    }

    void show(const QByteArray& codes, PdfPageContents& page) {
        const TCodeMap map = FFonts.value(FState.font);
        PdfTextRun run;
        for (qsizetype i = 0; i + 1 < codes.size(); i += 2) {
            const quint32 code = (uchar(codes[i]) << 8) | uchar(codes[i + 1]);
            // A code without a mapping becomes U+FFFD, so it stays visible in the text instead of
            // vanishing. With a font that has no map this happens to every code.
            run.text += map.value(code, QStringLiteral("\uFFFD"));
        }
        const QTransform toPage = FText * FState.ctm;
        // The root of the determinant is the linear scale: a matrix scaling both axes by 0.5 has
        // determinant 0.25, so size 10 becomes 5. A mirrored axis makes the determinant negative,
        // hence the absolute value.
        run.size = FState.fontSize * std::sqrt(std::abs(toPage.determinant()));
        const QPointF origin = toPage.map(QPointF(0, 0));
        run.baseline = QPointF(origin.x(), FPageHeight - origin.y());
        page.texts << run;
    }

    struct TState {
        QTransform ctm;
        // PDF starts a page with black as the fill colour.
        bool darkFill = true;
        QByteArray font;
        double fontSize = 0;
    };
    const QHash<QByteArray, TCodeMap>& FFonts;
    double FPageHeight;
    TState FState;
    std::vector<TState> FStack;
    QTransform FText, FLine;
    QList<QRectF> FPath;
    std::vector<TToken> FArray;
};

} // namespace

bool pdfContentsReadable() {
    return !qpdfTool().isEmpty();
}

QList<PdfPageContents> readPdfContents(const QString& fileName) {
    const QString tool = qpdfTool();
    if (tool.isEmpty())
        return {};
    QProcess process;
    // The streams are wanted decoded and inside the JSON, and the two keys limit the output to the
    // parts read below.
    process.start(tool, {"--json=2", "--json-stream-data=inline", "--decode-level=generalized",
                         "--json-key=pages", "--json-key=qpdf", fileName});
    // This also covers a qpdf that did not start. Since qpdf exits with a code other than 0 for
    // mere warnings too, a file that causes them is rejected.
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        fail("qpdf could not read " + fileName + ": " + process.readAllStandardError());
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(process.readAllStandardOutput(), &error);
    if (json.isNull())
        fail("qpdf's JSON: " + error.errorString());
    // The "qpdf" member is an array of a header and then the map of objects.
    const TObjects objects(json.object().value("qpdf").toArray().at(1).toObject());
    // Pages that refer to the same resources object share its font maps, which are parsed once.
    QHash<QString, QHash<QByteArray, TCodeMap>> fontsOfResources;
    QList<PdfPageContents> pages;
    for (const QJsonValue& entry : json.object().value("pages").toArray()) {
        const QJsonObject pageEntry = entry.toObject();
        const QJsonObject page = objects.dictionary(pageEntry.value("object"));
        const QJsonArray box = objects.resolve(page.value("/MediaBox")).toArray();
        PdfPageContents contents;
        contents.size = QSizeF(box.at(2).toDouble() - box.at(0).toDouble(),
                               box.at(3).toDouble() - box.at(1).toDouble());
        const QString resourcesKey = page.value("/Resources").toString();
        if (!fontsOfResources.contains(resourcesKey)) {
            QHash<QByteArray, TCodeMap> fonts;
            const QJsonObject resources = objects.dictionary(page.value("/Resources"));
            const QJsonObject fontDict = objects.dictionary(resources.value("/Font"));
            for (auto it = fontDict.begin(); it != fontDict.end(); ++it) {
                const QJsonObject font = objects.dictionary(it.value());
                // The slash is dropped from the font's name because the lexer drops it from the
                // operand of Tf, and the two must match.
                if (font.contains("/ToUnicode"))
                    fonts.insert(it.key().mid(1).toLatin1(),
                                 parseToUnicode(objects.streamData(font.value("/ToUnicode"))));
            }
            fontsOfResources.insert(resourcesKey, fonts);
        }
        // The parts form one stream, so state carries over from one to the next; the line feed
        // keeps the last token of a part from running into the first of the next.
        QByteArray stream;
        for (const QJsonValue& part : pageEntry.value("contents").toArray())
            stream += objects.streamData(part) + '\n';
        // The interpreter keeps only a reference to the font maps, here a temporary that lives
        // until run() returns. A named interpreter would need the maps in a variable of their own.
        // A new one for each page starts with fresh state.
        TInterpreter(fontsOfResources.value(resourcesKey), contents.size.height())
            .run(stream, contents);
        pages << contents;
    }
    return pages;
}

QList<PdfTextLine> pdfTextLines(const QList<PdfTextRun>& runs) {
    QList<PdfTextRun> sorted = runs;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PdfTextRun& a, const PdfTextRun& b) {
        if (std::abs(a.baseline.y() - b.baseline.y()) > 0.1)
            return a.baseline.y() < b.baseline.y();
        return a.baseline.x() < b.baseline.x();
    });
    QList<PdfTextLine> lines;
    for (const PdfTextRun& run : sorted) {
        // Compared with the first run of the line, so a line cannot drift: with baselines at 100,
        // 100.08 and 100.16 the third begins a new line. The texts are joined with no space added.
        if (!lines.isEmpty() && std::abs(lines.last().baseline.y() - run.baseline.y()) <= 0.1) {
            lines.last().text += run.text;
            lines.last().size = std::min(lines.last().size, run.size);
        } else {
            lines.append({run.text, run.size, run.baseline});
        }
    }
    return lines;
}

} // namespace korvane::test
