#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace korvane {

namespace {

QString switchText(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

TSettingsFile::TSettingsFile(const QString& path, const TPasswordProtector& protector)
    : FIni(path), FProtector(protector) {}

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

void TSettingsFile::create(const ConnectSettings& values, bool autoObrabotka) const {
    const QStringList lines = {
        QLatin1Char('[') + QLatin1String(ConnectSection) + QLatin1Char(']'),
        QStringLiteral("Serv=") + values.serv,
        QStringLiteral("Baza=") + values.baza,
        QStringLiteral("Log=") + values.log,
        QStringLiteral("Pass=") + FProtector.protect(values.pass),
        QStringLiteral("Engine=") + engineName(values.engine),
        QLatin1Char('[') + QLatin1String(ProgramSection) + QLatin1Char(']'),
        QStringLiteral("AutoObrabotka=") + switchText(autoObrabotka),
    };
    const QByteArray text = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(path(), file.errorString()));
}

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
    values.engine = engineFromName(FIni.readString(section, QStringLiteral("Engine")));
    return values;
}

void TSettingsFile::writeConnect(const ConnectSettings& values) {
    requireFile();
    const QString section = QLatin1String(ConnectSection);
    FIni.writeString(section, QStringLiteral("Serv"), values.serv);
    FIni.writeString(section, QStringLiteral("Baza"), values.baza);
    FIni.writeString(section, QStringLiteral("Log"), values.log);
    FIni.writeString(section, QStringLiteral("Pass"), FProtector.protect(values.pass));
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

QString TSettingsFile::labelLayout() const {
    const QString layout = FIni.exists() ? FIni.readString(QLatin1String(ProgramSection),
                                                           QStringLiteral("LabelLayout"))
                                               .trimmed()
                                               .toLower()
                                         : QString();
    return layout.isEmpty() ? QStringLiteral("a6") : layout;
}

ConnectionParams TSettingsFile::connectionParams(const ConnectSettings& values) const {
    ConnectionParams params;
    params.engine = values.engine;
    params.server = values.serv;
    params.database = values.baza;
    params.login = values.log;
    params.password = values.pass;
    // resources/example.ini lies one folder below the program folder.
    params.programFolder =
        QFileInfo(QFileInfo(path()).absolutePath()).absolutePath() + QLatin1Char('/');
    return params;
}

} // namespace korvane
