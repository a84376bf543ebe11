#pragma once

#include "DbConnection.h"
#include "Errors.h"
#include "IniFile.h"
#include "ProtectedPassword.h"

#include <QString>

namespace korvane {

// The settings file is missing: every reader and writer reports it and goes on without it.
class ESettingsFileMissing : public Exception {
public:
    ESettingsFileMissing() : Exception(QStringLiteral("Файл example.ini не найден!")) {}
};

// The four connection values as the connection panel shows them, plus the engine.
struct ConnectSettings {
    QString serv;
    QString baza;
    QString log;
    QString pass; // in clear, only in memory
    Engine engine = Engine::Sqlite;
    // SslMode, SslRootCert, SslCert, SslKey: how a server away from the local socket is reached.
    TlsSettings tls;
};

// "resources/example.ini" below the program folder. The program itself never creates it: the
// installer does, with create().
class TSettingsFile {
public:
    static constexpr const char* ConnectSection = "CONNECT";
    static constexpr const char* ProgramSection = "PROGSETTIG";

    explicit TSettingsFile(const QString& path,
                           const TPasswordProtector& protector = TPasswordProtector());

    // "<program folder>/resources/example.ini".
    static QString defaultPath(const QString& programFolder);
    // The folder of the running executable, with a trailing separator.
    static QString programFolder();

    const QString& path() const { return FIni.path(); }
    bool exists() const { return FIni.exists(); }

    // Writes a new file for the values, replacing any earlier one and making its folder: [CONNECT]
    // with Serv, Baza, Log, Pass (protected), Engine and the TLS keys (an empty mode written as the
    // server's default), then [PROGSETTIG] with AutoObrabotka; CR LF line ends. Throws "Cannot
    // write FILE: REASON" (the installer's words) on failure.
    void create(const ConnectSettings& values, bool autoObrabotka = false) const;

    // Throw ESettingsFileMissing when the file is absent.
    ConnectSettings readConnect() const;
    void writeConnect(const ConnectSettings& values);
    // The raw AutoObrabotka value; "false" when the key is absent.
    QString readAutoObrabotka() const;
    // Only the exact text "false" clears the automatic calculation.
    bool autoCalculation() const { return readAutoObrabotka() != QLatin1String("false"); }
    void writeAutoObrabotka(bool on);
    // Whether the main window shows the drawing of the current pallet ("PalletDrawing", off when
    // absent); a missing file counts as off and is not written.
    bool palletDrawing() const;
    void writePalletDrawing(bool on);
    // The GS1 company prefix the pallet labels' SSCCs are made under ("GS1Prefix"); empty when
    // absent, and then the labels carry no SSCC.
    QString gs1CompanyPrefix() const;
    // The paper pallet labels are printed on ("LabelLayout": "a6", the default, "4x6in" or
    // "a4x4"), as written.
    QString labelLayout() const;
    // How many labels each pallet gets ("LabelCopies": "1", the default, or "2" for two sides of
    // the pallet), as written.
    QString labelCopies() const;
    // The folder the file dialogs open in: the one of the file last chosen ("LastFolder") while
    // it is still a folder, else the user's documents folder (the home folder without one).
    QString fileDialogFolder() const;
    // Keeps the folder of a file chosen in a dialog; a missing file is not written.
    void writeFileDialogFolder(const QString& chosenFile);

    // Connection parameters for the values; the folder of the settings' program resolves a
    // relative embedded database name.
    ConnectionParams connectionParams(const ConnectSettings& values) const;

private:
    void requireFile() const;

    TIniFile FIni;
    TPasswordProtector FProtector;
};

} // namespace korvane
