/*
 * Puts the program's files on disk: unpacks the ZIP archive, writes the connection settings,
 * creates desktop entries and starts the program. Extraction makes two passes over the archive,
 * first checking every entry's path and type, then writing, and both passes derive destinations
 * through entryDestination. Shortcuts and the program start share requireProgram, so neither goes
 * ahead without an unpacked executable. Errors are thrown as exceptions whose text is meant for
 * the user.
 */
#include "ProgramFiles.h"

#include "Errors.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/unzip.h>

namespace korvane {

namespace {

// Entries are copied in pieces of 256 KiB, so memory use does not grow with file size.
constexpr qint64 CopyChunk = 256 * 1024;

// Codes without a wording of their own keep their number in the text, so the cause can still be
// looked up.
QString zipErrorText(int code) {
    switch (code) {
    case UNZ_BADZIPFILE:
        return QStringLiteral("the file is not a ZIP archive or is damaged");
    case UNZ_CRCERROR:
        return QStringLiteral("checksum error, the archive is damaged");
    case UNZ_ERRNO:
        return QStringLiteral("the file cannot be read");
    case UNZ_PARAMERROR:
    case UNZ_INTERNALERROR:
        return QStringLiteral("the archive cannot be read (ZIP error %1)").arg(code);
    default:
        return QStringLiteral("ZIP error %1").arg(code);
    }
}

[[noreturn]] void failArchive(const QString& archivePath, int code) {
    throw Exception(QStringLiteral("Cannot read archive %1: %2")
                        .arg(QFileInfo(archivePath).fileName(), zipErrorText(code)));
}

// Both texts go into a single arg call, so a "%2" inside an entry's name stays plain text.
[[noreturn]] void failEntry(const QString& entry, const QString& reason) {
    throw Exception(QStringLiteral("Cannot extract %1: %2").arg(entry, reason));
}

// The file an entry goes to, or empty when its path would leave the target folder.
QString entryDestination(const QString& target, const QString& entry) {
    if (entry.isEmpty() || QDir::isAbsolutePath(entry))
        return QString();
    // Cleaning resolves ".." before the comparison and drops a trailing slash, so "bin/" under
    // /opt/k becomes /opt/k/bin.
    const QString destination = QDir::cleanPath(target + QLatin1Char('/') + entry);
    // The slash is part of the comparison: for target /opt/k the entry "../k2/a" becomes
    // /opt/k2/a, which begins with /opt/k but not with /opt/k/. An entry that resolves to the
    // target itself is refused too.
    if (!destination.startsWith(target + QLatin1Char('/')))
        return QString();
    return destination;
}

// Checks every entry before anything is written, so a hostile archive leaves no file at all.
void checkEntries(QuaZip& zip, const QString& archivePath, const QString& target) {
    QList<QuaZipFileInfo64> entries = zip.getFileInfoList64();
    if (zip.getZipError() != UNZ_OK)
        failArchive(archivePath, zip.getZipError());
    for (const QuaZipFileInfo64& info : entries) {
        if (entryDestination(target, info.name).isEmpty())
            throw Exception(
                QStringLiteral("Archive entry leaves the installation folder: %1").arg(info.name));
        // A link unpacked early could redirect later entries elsewhere, which a comparison of path
        // texts would not notice.
        if (info.isSymbolicLink())
            throw Exception(QStringLiteral("Archive entry is a symbolic link: %1").arg(info.name));
    }
}

// An entry stored without read permission for its owner counts as having no usable permissions and
// becomes readable by all. Owner read and write are then added: 0555 ends as 0755, and an entry
// with none as 0644.
QFile::Permissions entryPermissions(const QuaZipFileInfo64& info) {
    QFile::Permissions permissions = info.getPermissions();
    if (!(permissions & (QFile::ReadOwner | QFile::ReadUser)))
        permissions = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // The next installation must be able to replace the file.
    return permissions | QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
}

void makeFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Cannot create folder %1").arg(folder));
}

// Removes what lies at the path (a file or a link, never a folder's contents), so the new file
// is created afresh: a running program or a read-only file is replaced the same way.
void removeExisting(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link itself is tested as
    // well.
    if (!info.exists() && !info.isSymLink())
        return;
    // A link to a folder passes this test and is removed as a link; the folder it points to stays.
    if (info.isDir() && !info.isSymLink())
        throw Exception(QStringLiteral("Cannot write %1: a folder of that name exists").arg(path));
    QFile file(path);
    if (!file.remove())
        throw Exception(QStringLiteral("Cannot replace %1: %2").arg(path, file.errorString()));
}

// Works on the entry the archive is positioned at, and relies on checkEntries having accepted all
// names, so the destination is not empty here.
void extractCurrentEntry(QuaZip& zip, const QString& target) {
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info))
        failEntry(zip.getCurrentFileName(), zipErrorText(zip.getZipError()));
    const QString destination = entryDestination(target, info.name);
    // The entry's own name is tested because the cleaned destination has lost its trailing slash.
    if (info.name.endsWith(QLatin1Char('/'))) {
        makeFolder(destination);
        return;
    }
    // Archives need not list a folder before the files in it, so the parent is created for each
    // file.
    makeFolder(QFileInfo(destination).absolutePath());
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly))
        failEntry(info.name, zipErrorText(in.getZipError()));
    removeExisting(destination);
    QFile out(destination);
    // NewOnly makes the open fail if something has appeared at the path since the removal, rather
    // than writing into it.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(destination, out.errorString()));
    QByteArray chunk(CopyChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(chunk.data(), chunk.size());
        if (read < 0)
            failEntry(info.name, zipErrorText(in.getZipError()));
        // Zero is the end of the entry; an empty file gets here on the first read and is still
        // created.
        if (read == 0)
            break;
        if (out.write(chunk.constData(), read) != read)
            throw Exception(
                QStringLiteral("Cannot write %1: %2").arg(destination, out.errorString()));
    }
    in.close();
    // The checksum is compared when the entry is closed, so damaged data may show up only now,
    // after all reads succeeded.
    if (in.getZipError() != UNZ_OK)
        failEntry(info.name, zipErrorText(in.getZipError()));
    // Flushing here reports a full disk as an error; left to the destructor, the failure would go
    // unnoticed.
    if (!out.flush() || !out.setPermissions(entryPermissions(info)))
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(destination, out.errorString()));
}

// QSaveFile writes to a temporary file and renames it on commit, so a failure leaves the earlier
// file as it was. The conditions run left to right: commit is reached only after a complete write.
void writeWholeFile(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace

void ExtractArchive(const QString& archivePath, const QString& targetFolder) {
    makeFolder(targetFolder);
    // The canonical path exists only for an existing folder, hence the creation first. It has
    // links resolved and no trailing slash, the form the prefix test in entryDestination needs.
    const QString target = QFileInfo(targetFolder).canonicalFilePath();
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip))
        failArchive(archivePath, zip.getZipError());
    // QuaZip closes the archive when it goes out of scope, also on a failure.
    checkEntries(zip, archivePath, target);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile())
        extractCurrentEntry(zip, target);
    // The loop ends both after the last entry and on an error; only the error code tells them
    // apart.
    if (zip.getZipError() != UNZ_OK)
        failArchive(archivePath, zip.getZipError());
}

void WriteSettings(const QString& targetFolder, const QString& serverName, Engine engine) {
    const QString resources = WithTrailingSeparator(targetFolder) + QStringLiteral("resources");
    // The settings file needs its folder even when the archive brought none.
    makeFolder(resources);
    ConnectSettings values;
    values.serv = serverName;
    values.baza = setup::DatabaseName;
    values.engine = engine;
    TSettingsFile(resources + QStringLiteral("/example.ini")).create(values);
}

QString GetExePath(const QString& targetFolder) {
    return WithTrailingSeparator(targetFolder) + setup::ProgramName;
}

// Escapes a value for one line of a desktop entry: a line break in the text becomes the two
// characters \n and cannot start a new key.
QString DesktopStringValue(const QString& text) {
    QString value;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        default:
            value += c;
        }
    }
    return value;
}

// The path /opt/a$b is first quoted as "/opt/a\$b"; the string escape then doubles the backslash,
// giving "/opt/a\\$b". A path /opt/50% becomes "/opt/50%%". A reader undoes the two layers in the
// reverse order.
QString DesktopExecValue(const QString& programPath) {
    // One quoted argument: inside the quotes '"', '`', '$' and '\' are escaped with a backslash;
    // '%' starts a field code and is doubled. The string escapes of the file come on top.
    QString argument = QStringLiteral("\"");
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            argument += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            argument += QLatin1Char('%');
        argument += c;
    }
    argument += QLatin1Char('"');
    return DesktopStringValue(argument);
}

// The name shown on the desktop is the link's file name without its last suffix, so renaming the
// file here also renames the entry. The icon is expected beside the program.
void MakeShortcut(ISystemSteps& steps, const QString& linkPath, const QString& programPath,
                  const QString& workingFolder, const QString& description) {
    const QString icon =
        QFileInfo(programPath).absolutePath() + QLatin1Char('/') + setup::ProgramIcon;
    const QStringList lines = {
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Version=1.0"),
        QStringLiteral("Name=") + DesktopStringValue(QFileInfo(linkPath).completeBaseName()),
        QStringLiteral("Comment=") + DesktopStringValue(description),
        QStringLiteral("Exec=") + DesktopExecValue(programPath),
        QStringLiteral("Path=") + DesktopStringValue(workingFolder),
        QStringLiteral("Icon=") + DesktopStringValue(icon),
        QStringLiteral("Terminal=false"),
        QStringLiteral("Categories=Office;"),
    };
    // Desktop entries are UTF-8 text, and the last line gets its line break as well.
    writeWholeFile(linkPath, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // Desktops launch an entry from the desktop folder only when it is executable.
    QFile::setPermissions(linkPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadUser | QFile::WriteUser | QFile::ExeUser |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther);
    // Done last, because writing puts a new file at the path and a mark set earlier would have
    // belonged to the old one.
    steps.MarkTrusted(linkPath);
}

namespace {

// Gives the executable's path or throws, so no entry is written for a program that is not there.
QString requireProgram(const QString& targetFolder) {
    const QString program = GetExePath(targetFolder);
    if (!QFileInfo(program).isFile())
        throw Exception(QStringLiteral("File not found: ") + setup::ProgramName);
    return program;
}

QString entryFileName() {
    return setup::ShortcutName + QStringLiteral(".desktop");
}

} // namespace

// The executable is checked before either place is looked up. A place whose folder comes back
// empty is skipped without an error; otherwise the folder must end with a separator, since names
// are appended directly.
void CreateShortcuts(ISystemSteps& steps, const QString& targetFolder, bool desktop,
                     bool startMenu) {
    const QString program = requireProgram(targetFolder);
    const QString workingFolder = WithTrailingSeparator(targetFolder);
    if (desktop) {
        const QString folder = steps.GetSpecialFolder(TSpecialFolder::Desktop);
        if (!folder.isEmpty())
            MakeShortcut(steps, folder + entryFileName(), program, workingFolder,
                         setup::ShortcutName);
    }
    if (startMenu) {
        const QString folder = steps.GetSpecialFolder(TSpecialFolder::ApplicationsMenu);
        if (!folder.isEmpty()) {
            // The menu entry gets a subfolder of its own, while the desktop entry lies directly in
            // its folder.
            const QString menuFolder = folder + setup::ShortcutName;
            makeFolder(menuFolder);
            MakeShortcut(steps, menuFolder + QLatin1Char('/') + entryFileName(), program,
                         workingFolder, setup::ShortcutName);
        }
    }
}

// The program starts in the target folder, the same working folder the shortcuts give it.
void RunProgram(ISystemSteps& steps, const QString& targetFolder) {
    steps.StartDetached(requireProgram(targetFolder), WithTrailingSeparator(targetFolder));
}

} // namespace korvane
