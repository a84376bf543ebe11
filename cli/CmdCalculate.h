#pragma once

#include "Cli.h"

namespace korvane::cli {

// One pallet calculation over all working rows, its stages on stderr (a bar on a terminal);
// Ctrl-C cancels and rolls back. Reports a cancel or an error itself; 0 on success, else 1.
int RunPalletCalculation(CliContext& context, bool quiet);

} // namespace korvane::cli
