#include "TextRules.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace korvane {

QString TrimBlanksAndControls(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

namespace {

bool isLineBreakOrTab(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

bool isRemoved(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFFFE ||
           c == 0xFFFF;
}

} // namespace

QString CleanInputText(const QString& text) {
    const auto first =
        std::find_if(text.begin(), text.end(), [](QChar c) { return isRemoved(c.unicode()); });
    if (first == text.end())
        return text;
    QString clean;
    clean.reserve(text.size());
    clean.append(QStringView(text.begin(), first));
    bool afterCr = false;
    for (auto c = first; c != text.end(); ++c) {
        const char32_t u = c->unicode();
        const bool crLf = afterCr && u == U'\n';
        afterCr = u == U'\r';
        if (crLf)
            continue; // the space for CR LF is in already
        if (isLineBreakOrTab(u))
            clean.append(QLatin1Char(' '));
        else if (!isRemoved(u))
            clean.append(*c);
    }
    return clean;
}

qsizetype CharacterCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++count;
    }
    return count;
}

QString NumberText(double value) {
    // Whole numbers, by far the most of an order sheet's, have the same digits in every format
    // the plant's systems use; writing them through the locale costs many times more.
    if (value >= 0 && value < 1e15 && value == std::trunc(value))
        return QString::number(qint64(value));
    QLocale locale; // the system's, unless the program chose another
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

QString floatText(double value, int significantDigits) {
    // Whole values skip the 'g' format, which at 6 digits would write 1234567 as 1.23457e+06; the
    // bound keeps the qint64 conversion in range.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', significantDigits);
}

} // namespace korvane
