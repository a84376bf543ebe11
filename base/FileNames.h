#pragma once

#include <QString>

namespace korvane {

// A name the programs propose for a file they write, made of a text the operator typed (an order
// number): the characters a file name cannot hold on the workstations' systems (control
// characters and / \ : * ? " < > |) become "_", and a name too long for a file system (255 bytes
// of UTF-8) is shortened before its suffix, "…" marking the cut.
QString SafeFileName(const QString& name, const QString& suffix);

} // namespace korvane
