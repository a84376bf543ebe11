#pragma once

#include <QString>

namespace korvane {

// Where a program finds its resources and its settings file.
//
// A program folder that holds "resources/example.ini" (the installer's and the build's layout)
// keeps both there. A program installed in a "bin" folder beside "share/korvane/resources" (the
// Debian package's layout, /usr/bin and /usr/share/korvane) reads its resources from
// "share/korvane/" and keeps each user's settings in $XDG_CONFIG_HOME/korvane/example.ini and the
// user's embedded database in $XDG_DATA_HOME/korvane/.
struct TProgramLayout {
    // The folder whose "resources/" the program reads, with a trailing separator.
    QString programFolder;
    QString settingsPath;
    // The user's data folder (with a trailing separator) in the installed layout; empty otherwise.
    QString userDataFolder;

    bool userFiles() const { return !userDataFolder.isEmpty(); }

    // The layout of a program folder that holds its own settings file.
    static TProgramLayout inProgramFolder(const QString& programFolder);
    // The layout for a program running from executableFolder.
    static TProgramLayout forExecutableFolder(const QString& executableFolder);
    // The layout of the running program.
    static TProgramLayout current();

    // The first start of a user in the installed layout: when the settings file is missing, writes
    // it for an embedded database "KorvaneDemo.sqlite" in the user's data folder, creating that
    // database first from the built-in schema script when createDatabase is set and the file is
    // absent. Returns whether it wrote the settings file; does nothing in a program folder.
    bool prepareUserFiles(bool createDatabase) const;
};

} // namespace korvane
