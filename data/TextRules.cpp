/*
 * Trims text and turns numbers into text, by the locale for people or in a fixed form for
 * statements.
 */
#include "TextRules.h"

#include <QLocale>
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

QString NumberText(double value) {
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
