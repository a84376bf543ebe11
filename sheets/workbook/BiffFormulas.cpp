/*
 * Recognises formulas that do nothing but join texts, numbers and cells, and works out their text
 * without a general calculator. The tokens are in postfix order, operands before their operator,
 * and one cursor class reads them for two passes. The first pass checks the token kinds, the
 * lengths and that the result is a text; the second runs only after it and evaluates on a stack of
 * strings. Cell contents come from the caller's callback, and whatever cannot be worked out gives
 * no value instead of a partial one.
 */
#include "BiffFormulas.h"

#include <QtEndian>
#include <vector>

namespace korvane {

namespace {

enum Token : quint8 {
    Concat = 0x08,
    Parenthesis = 0x15,
    String = 0x17,
    Attribute = 0x19,
    Integer = 0x1E,
    Number = 0x1F,
};

// The attribute tokens that change nothing in the result: a space, a volatile mark.
constexpr int AttributeSpace = 0x40;
constexpr int AttributeVolatile = 0x01;

// The reference, value and array classes of one token; all three carry a row word and a column
// word.
bool isReference(quint8 token) {
    return token == 0x24 || token == 0x44 || token == 0x64;
}
bool isRelativeReference(quint8 token) {
    return token == 0x2C || token == 0x4C || token == 0x6C;
}

// Walks the tokens of a BIFF8 expression that joins texts, numbers and cells; stops at the first
// token of another kind.
class Expression {
public:
    explicit Expression(const QByteArray& tokens) : FTokens(tokens) {}

    bool atEnd() const { return FAt >= FTokens.size(); }
    quint8 next() { return u8(); }
    bool failed() const { return FFailed; }

    // Reading past the end gives 0 and sets a flag that is never cleared, so callers may read a
    // whole operand and check failed() once afterwards.
    int u8() {
        if (FAt + 1 > FTokens.size()) {
            FFailed = true;
            return 0;
        }
        return quint8(FTokens[FAt++]);
    }
    int u16() { return u8() | (u8() << 8); }
    double f64() {
        if (FAt + 8 > FTokens.size()) {
            FFailed = true;
            return 0;
        }
        const double value = qFromLittleEndian<double>(FTokens.constData() + FAt);
        FAt += 8;
        return value;
    }
    // The count is in characters, not bytes: a count of 3 takes 3 bytes when narrow and 6 when
    // wide.
    QString string() {
        const int count = u8();
        const bool wide = u8() & 1;
        QString text;
        for (int i = 0; i < count && !FFailed; ++i)
            text += QChar(char16_t(wide ? u16() : u8()));
        return text;
    }

private:
    // Held by reference, so the array must outlive the walk.
    const QByteArray& FTokens;
    qsizetype FAt = 0;
    bool FFailed = false;
};

// Fifteen significant digits hide binary rounding: 0.1 gives "0.1", where 17 digits would give
// 0.10000000000000001.
QString numberText(double value) {
    return QString::number(value, 'g', 15);
}

} // namespace

bool IsTextExpression(const QByteArray& tokens, bool biff8) {
    if (!biff8 || tokens.isEmpty())
        return false;
    // The last token of a whole expression is its last operation, parentheses and spaces aside.
    quint8 last = 0;
    Expression expression(tokens);
    while (!expression.atEnd() && !expression.failed()) {
        const quint8 token = expression.next();
        if (token == String) {
            expression.string();
        } else if (token == Attribute) {
            expression.u8();
            expression.u16();
            continue;
        } else if (token == Parenthesis) {
            continue;
        } else if (token == Integer) {
            expression.u16();
        } else if (token == Number) {
            expression.f64();
        } else if (isReference(token) || isRelativeReference(token)) {
            expression.u16();
            expression.u16();
        } else if (token != Concat) {
            return false;
        }
        last = token;
    }
    // A1&"x" ends in Concat and passes; a lone A1 or a lone 5 does not, as its value need not be a
    // text.
    return !expression.failed() && (last == Concat || last == String);
}

std::optional<QString>
TextExpressionValue(const QByteArray& tokens, bool biff8, int row, int column,
                    const std::function<std::optional<QString>(int, int)>& cellText) {
    if (!IsTextExpression(tokens, biff8))
        return std::nullopt;
    std::vector<QString> stack;
    Expression expression(tokens);
    while (!expression.atEnd()) {
        const quint8 token = expression.next();
        if (token == String) {
            stack.push_back(expression.string());
        } else if (token == Integer) {
            stack.push_back(numberText(expression.u16()));
        } else if (token == Number) {
            stack.push_back(numberText(expression.f64()));
        } else if (token == Parenthesis) {
        } else if (token == Attribute) {
            const int flags = expression.u8();
            expression.u16();
            if (flags & ~(AttributeSpace | AttributeVolatile))
                return std::nullopt;
        } else if (isReference(token) || isRelativeReference(token)) {
            const int rowField = expression.u16();
            const int columnField = expression.u16();
            int r = rowField + 1, c = (columnField & 0x3FFF) + 1;
            // A shared formula's relative references are offsets from the cell.
            if (isRelativeReference(token)) {
                // Offsets are signed: in row 5 a row field of 0xFFFF is -1 and gives row 4.
                // Without its flag bit the field stays an absolute, zero-based index.
                if (columnField & 0x8000)
                    r = row + qint16(rowField);
                if (columnField & 0x4000)
                    c = column + qint8(columnField & 0xFF);
            }
            const std::optional<QString> text = cellText(r, c);
            if (!text)
                return std::nullopt;
            stack.push_back(*text);
        } else if (token == Concat) {
            if (stack.size() < 2)
                return std::nullopt;
            // The right operand was pushed last, so it comes off first and is appended to the left
            // one.
            const QString right = stack.back();
            stack.pop_back();
            stack.back() += right;
        } else {
            return std::nullopt;
        }
    }
    // Operands left unjoined, such as two strings with no Concat between them, leave more than one
    // entry and give no value.
    if (expression.failed() || stack.size() != 1)
        return std::nullopt;
    return stack.front();
}

} // namespace korvane
