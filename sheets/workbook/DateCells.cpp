#include "DateCells.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>
#include <vector>

namespace korvane {

namespace {

constexpr qint64 SecondsPerDay = 86'400;
// 31.12.9999 in the 1900 system, the last day the spreadsheet application shows.
constexpr qint64 LastSerial = 2'958'465;
// Days from 1.1.1900 (serial 1 of the 1900 system) to 1.1.1904 (serial 0 of the 1904 system).
constexpr qint64 Days1904 = 1'462;
// The day the 1900 system counts as 29 February 1900, which never was: Lotus 1-2-3 took 1900 for
// a leap year and Excel kept it, so later serials are one day ahead of the calendar.
constexpr qint64 FakeLeapDay = 60;

bool isLetter(QChar c, char letter) {
    return c.toLower() == QLatin1Char(letter);
}

// The letters of a format's first section that stand for parts of a date or time, one for each
// run of equal letters ("dd.mm.yyyy" gives d, m, y).
std::vector<char> dateTokens(QStringView code, bool& elapsed, bool& elapsedSeconds) {
    std::vector<char> tokens;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            while (++i < code.size() && code[i] != QLatin1Char('"')) {
            }
            continue;
        }
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i; // the character after it is shown, not read
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i);
            const QString inside =
                (end < 0 ? code.mid(i + 1) : code.mid(i + 1, end - i - 1)).toString().toLower();
            static const QRegularExpression elapsedPart(QStringLiteral("^(h+|m+|s+)$"));
            if (elapsedPart.match(inside).hasMatch()) {
                elapsed = true;
                elapsedSeconds = elapsedSeconds || inside.startsWith(QLatin1Char('s'));
                tokens.push_back(inside[0].toLatin1());
            }
            if (end < 0)
                break;
            i = end;
            continue;
        }
        // AM/PM and A/P mark a twelve-hour clock; their letters are not months or minutes.
        if (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            i += 4;
            continue;
        }
        if (code.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            i += 2;
            continue;
        }
        for (const char letter : {'d', 'm', 'y', 'h', 's'}) {
            if (!isLetter(c, letter))
                continue;
            if (tokens.empty() || tokens.back() != letter || i == 0 ||
                !isLetter(code[i - 1], letter))
                tokens.push_back(letter);
        }
    }
    return tokens;
}

QString twoDigits(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

TDateShape BuiltInDateShape(int formatId) {
    TDateShape shape;
    switch (formatId) {
    case 14: // m/d/yyyy, shown in the short date form of the system
    case 15: // d-mmm-yy
    case 16: // d-mmm
    case 17: // mmm-yy
        shape.date = true;
        break;
    case 18: // h:mm AM/PM
    case 20: // h:mm
        shape.time = true;
        break;
    case 19: // h:mm:ss AM/PM
    case 21: // h:mm:ss
    case 45: // mm:ss
    case 47: // mm:ss.0
        shape.time = shape.seconds = true;
        break;
    case 22: // m/d/yyyy h:mm
        shape.date = shape.time = true;
        break;
    case 46: // [h]:mm:ss
        shape.time = shape.seconds = shape.elapsed = true;
        break;
    default:
        break;
    }
    return shape;
}

TDateShape DateShapeOfCode(QStringView code) {
    TDateShape shape;
    bool elapsedSeconds = false;
    const std::vector<char> tokens = dateTokens(code, shape.elapsed, elapsedSeconds);
    for (size_t i = 0; i < tokens.size(); ++i) {
        switch (tokens[i]) {
        case 'd':
        case 'y':
            shape.date = true;
            break;
        case 'h':
            shape.time = true;
            break;
        case 's':
            shape.time = shape.seconds = true;
            break;
        case 'm': {
            // Minutes after hours or before seconds; a month anywhere else.
            const bool minutes =
                (i > 0 && tokens[i - 1] == 'h') || (i + 1 < tokens.size() && tokens[i + 1] == 's');
            (minutes || shape.elapsed ? shape.time : shape.date) = true;
            break;
        }
        default:
            break;
        }
    }
    shape.seconds = shape.seconds || elapsedSeconds;
    return shape;
}

QString DateCellText(double serial, bool date1904, const TDateShape& shape) {
    if (!shape.isDate() || !std::isfinite(serial) || serial < 0 || serial > double(LastSerial + 1))
        return QString();
    const qint64 total = std::llround(serial * SecondsPerDay);
    const qint64 days = total / SecondsPerDay;
    const qint64 seconds = total % SecondsPerDay;
    if (days + (date1904 ? Days1904 : 0) > LastSerial)
        return QString();
    QStringList parts;
    if (shape.date) {
        if (date1904)
            parts << QDate(1904, 1, 1).addDays(days).toString(QStringLiteral("dd.MM.yyyy"));
        else if (days == 0)
            parts << QStringLiteral("00.01.1900"); // as the application shows serial 0
        else if (days == FakeLeapDay)
            parts << QStringLiteral("29.02.1900");
        else
            parts << QDate(1899, 12, days < FakeLeapDay ? 31 : 30)
                         .addDays(days)
                         .toString(QStringLiteral("dd.MM.yyyy"));
    }
    if (shape.time) {
        const qint64 hours = shape.elapsed ? total / 3600 : seconds / 3600;
        QString time = QString::number(hours) + QLatin1Char(':') + twoDigits(seconds / 60 % 60);
        if (shape.seconds)
            time += QLatin1Char(':') + twoDigits(seconds % 60);
        parts << time;
    }
    return parts.join(QLatin1Char(' '));
}

std::optional<TIsoDate> IsoDateSerial(QStringView text, bool date1904) {
    static const QRegularExpression iso(
        QStringLiteral("^(?:(\\d{4})-(\\d{2})-(\\d{2}))?(?:T?(\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,]("
                       "\\d+))?)?)?(?:Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const QRegularExpressionMatch match = iso.match(text.trimmed());
    if (!match.hasMatch() || (match.capturedLength(1) == 0 && match.capturedLength(4) == 0))
        return std::nullopt;
    TIsoDate result;
    if (match.capturedLength(1) > 0) {
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                         match.captured(3).toInt());
        if (!date.isValid())
            return std::nullopt;
        qint64 days;
        if (date1904)
            days = QDate(1904, 1, 1).daysTo(date);
        else
            days = date < QDate(1900, 3, 1) ? QDate(1899, 12, 31).daysTo(date)
                                            : QDate(1899, 12, 30).daysTo(date);
        if (days < 0 || days + (date1904 ? Days1904 : 0) > LastSerial)
            return std::nullopt;
        result.serial = double(days);
        result.shape.date = true;
    }
    if (match.capturedLength(4) > 0) {
        const int hours = match.captured(4).toInt(), minutes = match.captured(5).toInt();
        const double seconds =
            (match.captured(6) + QLatin1Char('.') + match.captured(7)).toDouble();
        if (hours > 23 || minutes > 59 || seconds >= 60)
            return std::nullopt;
        const double dayPart = (hours * 3600 + minutes * 60 + seconds) / double(SecondsPerDay);
        // Midnight of a dated cell shows as the date alone.
        if (!result.shape.date || dayPart > 0) {
            result.serial += dayPart;
            result.shape.time = true;
            result.shape.seconds = seconds > 0;
        }
    }
    return result;
}

} // namespace korvane
