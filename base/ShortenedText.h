#pragma once

#include <QString>

namespace korvane {

// The text cut to at most `length` characters, "…" marking the cut (and counted in the length). A
// character outside the basic plane is never split.
QString ShortenedText(const QString& text, qsizetype length);

} // namespace korvane
