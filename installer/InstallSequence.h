#pragma once

#include "Prompts.h"
#include "SystemSteps.h"

#include <QString>
#include <functional>

namespace korvane {

struct TInstallOptions {
    bool desktopShortcut = true;
    bool startMenuShortcut = true;
    bool runAfterInstall = true;
};

// The install sequence: unpacks the program archive beside the installer into the target folder,
// finds a database server or takes the embedded database, creates the database, writes the
// settings file, makes the desktop entries and starts the program. Every step is logged; the
// first failure ends the sequence with an error box and nothing done before it is undone.
class TInstallSequence {
public:
    using LogFunction = std::function<void(const QString&)>;

    TInstallSequence(ISystemSteps& steps, IPrompts& prompts, LogFunction addLog);

    // Runs every step into the (trimmed, non-empty) target folder; true when all succeeded.
    bool Run(const QString& targetFolder, const TInstallOptions& options);

private:
    void RunSteps(const QString& targetFolder, const TInstallOptions& options);

    ISystemSteps& FSteps;
    IPrompts& FPrompts;
    LogFunction FAddLog;
};

} // namespace korvane
