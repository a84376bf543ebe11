/*
 * Reads and writes the program's INI settings: connection values and a few display, label and
 * folder options. create builds a whole new file as text, while later changes go key by key
 * through FIni. Connection values and AutoObrabotka demand an existing file and throw without it;
 * the other options fall back to a default when read and skip the write. The password passes
 * through FProtector both ways, so the file receives only its protected form.
 */
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace korvane {

namespace {

// The readers compare exact lower-case text: palletDrawing looks for "true" and autoCalculation
// for "false", so this spelling has to stay.
QString switchText(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// The embedded database has no server to reach.
QString newFileTlsMode(const ConnectSettings& values) {
    if (!values.tls.mode.trimmed().isEmpty())
        return values.tls.mode.trimmed();
    // A blank mode is stored as the server's default: for Postgres over the network, "verify-full"
    // with a root certificate and "require" without. The embedded engine gets an empty value.
    return values.engine == Engine::Postgres ? defaultTlsMode(values.serv, values.tls.rootCert)
                                             : QString();
}

} // namespace

TSettingsFile::TSettingsFile(const QString& path, const TPasswordProtector& protector)
    : FIni(path), FProtector(protector) {}

// Both "/opt/app" and "/opt/app/" give "/opt/app/resources/example.ini".
QString TSettingsFile::defaultPath(const QString& programFolder) {
    QString folder = programFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("resources/example.ini");
}

QString TSettingsFile::programFolder() {
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Writes the file directly and not through FIni, so no key of an earlier file survives,
// PalletDrawing and LastFolder included.
void TSettingsFile::create(const ConnectSettings& values, bool autoObrabotka) const {
    const QStringList lines = {
        QLatin1Char('[') + QLatin1String(ConnectSection) + QLatin1Char(']'),
        QStringLiteral("Serv=") + values.serv,
        QStringLiteral("Baza=") + values.baza,
        QStringLiteral("Log=") + values.log,
        QStringLiteral("Pass=") + FProtector.protect(values.pass),
        QStringLiteral("Engine=") + engineName(values.engine),
        QStringLiteral("SslMode=") + newFileTlsMode(values),
        QStringLiteral("SslRootCert=") + values.tls.rootCert,
        QStringLiteral("SslCert=") + values.tls.cert,
        QStringLiteral("SslKey=") + values.tls.key,
        QLatin1Char('[') + QLatin1String(ProgramSection) + QLatin1Char(']'),
        QStringLiteral("AutoObrabotka=") + switchText(autoObrabotka),
    };
    const QByteArray text = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    // QSaveFile does not make missing folders.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // The text goes to a temporary file that replaces the target only at commit, so a failed write
    // leaves the earlier file as it was.
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(path(), file.errorString()));
}

// Called before the first key is touched, so that a missing file is reported and not taken for one
// with empty values.
void TSettingsFile::requireFile() const {
    if (!FIni.exists())
        throw ESettingsFileMissing();
}

ConnectSettings TSettingsFile::readConnect() const {
    requireFile();
    const QString section = QLatin1String(ConnectSection);
    ConnectSettings values;
    values.serv = FIni.readString(section, QStringLiteral("Serv"));
    values.baza = FIni.readString(section, QStringLiteral("Baza"));
    values.log = FIni.readString(section, QStringLiteral("Log"), QStringLiteral("sa"));
    values.pass = FProtector.unprotect(FIni.readString(section, QStringLiteral("Pass")));
    // An unknown engine name throws here, so the caller gets no settings at all.
    values.engine = engineFromName(FIni.readString(section, QStringLiteral("Engine")));
    values.tls.mode = FIni.readString(section, QStringLiteral("SslMode"));
    values.tls.rootCert = FIni.readString(section, QStringLiteral("SslRootCert"));
    values.tls.cert = FIni.readString(section, QStringLiteral("SslCert"));
    values.tls.key = FIni.readString(section, QStringLiteral("SslKey"));
    return values;
}

// Stores five of the keys. values.tls is not written, so the four Ssl keys in the file keep what
// they hold.
void TSettingsFile::writeConnect(const ConnectSettings& values) {
    requireFile();
    const QString section = QLatin1String(ConnectSection);
    FIni.writeString(section, QStringLiteral("Serv"), values.serv);
    FIni.writeString(section, QStringLiteral("Baza"), values.baza);
    FIni.writeString(section, QStringLiteral("Log"), values.log);
    FIni.writeString(section, QStringLiteral("Pass"), FProtector.protect(values.pass));
    FIni.writeString(section, QStringLiteral("Engine"), engineName(values.engine));
}

QString TSettingsFile::readAutoObrabotka() const {
    requireFile();
    return FIni.readString(QLatin1String(ProgramSection), QStringLiteral("AutoObrabotka"),
                           QStringLiteral("false"));
}

void TSettingsFile::writeAutoObrabotka(bool on) {
    requireFile();
    FIni.writeString(QLatin1String(ProgramSection), QStringLiteral("AutoObrabotka"),
                     switchText(on));
}

// Off unless the text is exactly "true", so "True" or "1" counts as off. AutoObrabotka works the
// other way round: anything but "false" is on.
bool TSettingsFile::palletDrawing() const {
    return FIni.exists() &&
           FIni.readString(QLatin1String(ProgramSection), QStringLiteral("PalletDrawing")) ==
               QLatin1String("true");
}

void TSettingsFile::writePalletDrawing(bool on) {
    if (FIni.exists())
        FIni.writeString(QLatin1String(ProgramSection), QStringLiteral("PalletDrawing"),
                         switchText(on));
}

QString TSettingsFile::gs1CompanyPrefix() const {
    if (!FIni.exists())
        return {};
    return FIni.readString(QLatin1String(ProgramSection), QStringLiteral("GS1Prefix")).trimmed();
}

// Case and outer blanks are dropped, so " A4x4 " gives "a4x4". The name is not checked against the
// known layouts here.
QString TSettingsFile::labelLayout() const {
    const QString layout = FIni.exists() ? FIni.readString(QLatin1String(ProgramSection),
                                                           QStringLiteral("LabelLayout"))
                                               .trimmed()
                                               .toLower()
                                         : QString();
    return layout.isEmpty() ? QStringLiteral("a6") : layout;
}

QString TSettingsFile::labelCopies() const {
    const QString copies = FIni.exists() ? FIni.readString(QLatin1String(ProgramSection),
                                                           QStringLiteral("LabelCopies"))
                                               .trimmed()
                                         : QString();
    return copies.isEmpty() ? QStringLiteral("1") : copies;
}

QString TSettingsFile::fileDialogFolder() const {
    if (FIni.exists()) {
        const QString last =
            FIni.readString(QLatin1String(ProgramSection), QStringLiteral("LastFolder"));
        // The stored folder may have been deleted since, or its drive may be gone, hence the check
        // on disk.
        if (!last.isEmpty() && QFileInfo(last).isDir())
            return last;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void TSettingsFile::writeFileDialogFolder(const QString& chosenFile) {
    // A cancelled dialog gives an empty name, which must not overwrite the remembered folder. For
    // "/data/in/list.txt" the folder kept is "/data/in".
    if (FIni.exists() && !chosenFile.isEmpty())
        FIni.writeString(QLatin1String(ProgramSection), QStringLiteral("LastFolder"),
                         QFileInfo(chosenFile).absolutePath());
}

// The program folder is found by going up twice: "/opt/app/resources/example.ini" gives
// "/opt/app/resources", then "/opt/app", and the slash that absolutePath leaves off is added back.
ConnectionParams TSettingsFile::connectionParams(const ConnectSettings& values) const {
    ConnectionParams params;
    params.engine = values.engine;
    params.server = values.serv;
    params.database = values.baza;
    params.login = values.log;
    params.password = values.pass;
    params.tls = values.tls;
    // resources/example.ini lies one folder below the program folder.
    params.programFolder =
        QFileInfo(QFileInfo(path()).absolutePath()).absolutePath() + QLatin1Char('/');
    return params;
}

} // namespace korvane
