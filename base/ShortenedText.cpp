/*
 * Keeps one unit for the ellipsis, so "abcdef" at 4 becomes "abc…", and spares surrogate pairs.
 */
#include "ShortenedText.h"

namespace korvane {

QString ShortenedText(const QString& text, qsizetype length) {
    if (text.size() <= length)
        return text;
    qsizetype cut = length - 1;
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

} // namespace korvane
