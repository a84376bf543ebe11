#pragma once

#include <QByteArray>
#include <vector>

namespace korvane::pdf {

// The subroutines of a CFF font, global and local (of one Private DICT), and which of them the
// glyphs scanned so far call.
struct TSubroutines {
    std::vector<QByteArray> global, local;
    std::vector<bool> globalUsed, localUsed;
};

// Marks the subroutines a Type 2 charstring calls, and those they call in turn.
void MarkCalledSubroutines(const QByteArray& charString, TSubroutines& subroutines);

} // namespace korvane::pdf
