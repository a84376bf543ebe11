/*
 * Appends values to a caller's buffer in the form the workbook's XML needs: escaped text, numbers,
 * attributes and cell names. Characters that XML cannot hold are written as _xHHHH_, and literal
 * text of that look is escaped too, so that a reader undoing the escapes gets the original back.
 * Numbers go through std::to_chars, which keeps the decimal point whatever the locale.
 */
#include "XlsxText.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace korvane::xlsx {

namespace {

bool isHexDigit(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

// "_xHHHH_" at the place: what a reader takes for an escaped character.
bool startsEscape(const QByteArray& text, qsizetype at) {
    // The length is tested first, as the later tests read up to six bytes ahead.
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return false;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        if (!isHexDigit(text[i]))
            return false;
    }
    return true;
}

void appendCode(QByteArray& out, unsigned code) {
    // Room for the seven characters and the closing zero, which holds for codes up to FFFF.
    char text[8];
    std::snprintf(text, sizeof text, "_x%04X_", code);
    out.append(text);
}

} // namespace

// Works on UTF-8 bytes. Those of a multi-byte character are all 0x80 or above, so they match none
// of the cases and are copied as they are, but for the two characters caught below.
void appendEscaped(QByteArray& out, const QByteArray& text, bool attribute) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        switch (ch) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append(attribute ? "&quot;" : "\"");
            break;
        case '_':
            // Escaping the underscore alone is enough: _x0041_ becomes _x005F_x0041_.
            if (startsEscape(text, i))
                appendCode(out, '_');
            else
                out.append(ch);
            break;
        default:
            if (uchar(ch) < 0x20 && ch != '\t' && ch != '\n') {
                // XML cannot hold these; the spreadsheet programs write them so.
                appendCode(out, uchar(ch));
            } else if (uchar(ch) == 0xEF && i + 2 < text.size() && uchar(text[i + 1]) == 0xBF &&
                       (uchar(text[i + 2]) == 0xBE || uchar(text[i + 2]) == 0xBF)) {
                // U+FFFE and U+FFFF, which XML cannot hold either.
                appendCode(out, 0xFFC0u | (uchar(text[i + 2]) & 0x3Fu));
                // Three bytes made one character: EF BF BE gives 0xFFC0 | 0x3E, that is FFFE. The
                // other two are skipped here.
                i += 2;
            } else {
                out.append(ch);
            }
        }
    }
}

void appendEscaped(QByteArray& out, const QString& text, bool attribute) {
    appendEscaped(out, text.toUtf8(), attribute);
}

// Finds the same pattern as startsEscape, but in UTF-16 and before any escaping. The two must
// agree, or a text that gets escaped could miss the shared strings.
bool holdsEscapeLike(const QString& text) {
    for (qsizetype at = text.indexOf(QLatin1String("_x")); at >= 0 && at + 7 <= text.size();
         at = text.indexOf(QLatin1String("_x"), at + 1)) {
        const QStringView digits = QStringView(text).mid(at + 2, 4);
        if (text[at + 6] == QLatin1Char('_') &&
            std::all_of(digits.begin(), digits.end(), [](QChar c) {
                // Without the range test the cast could turn a character such as U+0130 into the
                // digit 0.
                return c.unicode() < 0x80 && isHexDigit(char(c.unicode()));
            }))
            return true;
    }
    return false;
}

bool textNeedsSpacesKept(const QString& text) {
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

void appendNumber(QByteArray& out, double value) {
    // The shortest digits, and where the point falls: plain digits while the exponent stays
    // within the spreadsheet programs' 16 digits, as they write integers and usual values.
    char text[400];
    // Scientific form first, to learn the exponent: 0.0001 has -4 and is rewritten as plain
    // digits, while 1e16 stays and becomes 1E+16. The limit also keeps the plain form well within
    // the buffer.
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const char* e = std::find(text, end.ptr, 'e');
    int exponent = 0;
    // std::from_chars takes a minus but no plus, so a plus is stepped over.
    if (e != end.ptr)
        std::from_chars(e + (e[1] == '+' ? 2 : 1), end.ptr, exponent);
    if (e != end.ptr && exponent >= -4 && exponent < 16)
        end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    for (char* p = text; p != end.ptr; ++p) {
        if (*p == 'e')
            *p = 'E';
    }
    out.append(text, end.ptr - text);
}

void appendInteger(QByteArray& out, qint64 value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value);
    out.append(text, end.ptr - text);
}

// The name is not escaped, and the leading space lets the attribute follow a tag name or another
// attribute directly.
void appendAttribute(QByteArray& out, const char* name, double value) {
    out.append(' ').append(name).append("=\"");
    appendNumber(out, value);
    out.append('"');
}

QByteArray columnName(int column) {
    QByteArray name;
    // There is no zero digit, hence the minus one: 28 gives B, then (28 - 1) / 26 = 1 gives A,
    // making AB. A column below 1 gives an empty name.
    for (; column > 0; column = (column - 1) / 26)
        name.prepend(char('A' + (column - 1) % 26));
    return name;
}

QByteArray cellName(int row, int column) {
    QByteArray name = columnName(column);
    appendInteger(name, row);
    return name;
}

} // namespace korvane::xlsx
