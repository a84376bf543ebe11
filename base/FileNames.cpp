/*
 * Turns typed text into a file name that the file system accepts.
 */
#include "FileNames.h"

#include "ShortenedText.h"

namespace korvane {

namespace {

constexpr qsizetype MaxNameBytes = 255;

} // namespace

QString SafeFileName(const QString& name, const QString& suffix) {
    QString safe = name;
    for (QChar& c : safe) {
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    QString shortened = safe;
    // 200 Cyrillic letters with ".xls" take 404 bytes; the loop stops at 124 letters, "…" and the
    // suffix: 248 + 3 + 4 = 255.
    for (qsizetype length = safe.size();
         length > 1 && (shortened + suffix).toUtf8().size() > MaxNameBytes;)
        shortened = ShortenedText(safe, --length);
    return shortened + suffix;
}

} // namespace korvane
