/*
 * Decides how strictly a PostgreSQL connection is encrypted and writes that decision as connect
 * options for Qt's driver. The server name is looked at first: a local socket gets no TLS mode at
 * all, whatever the settings say. Otherwise the configured mode, or a default that depends on the
 * root certificate, is used. The operator's description and the connect options both start from
 * the same effective mode, so they agree on it.
 */
#include "ServerTls.h"

#include "Exception.h"

#include <QDir>
#include <QFileInfo>

namespace korvane {

namespace {

const QString VerifyFull = QStringLiteral("verify-full");
const QString Require = QStringLiteral("require");

// A conninfo value in single quotes, with its quotes and backslashes escaped.
QString quotedOptionValue(const QString& value) {
    QString escaped = value;
    // Backslashes are doubled before quotes are escaped. In the other order the backslash put
    // before a quote would itself be doubled, and the quote would end the value early.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString certificateOption(const char* name, const QString& key, const QString& file,
                          const QString& programFolder) {
    QString path = file.trimmed();
    // A blank name adds no option. Otherwise the result starts with its own ";", so the caller can
    // simply append it.
    if (path.isEmpty())
        return QString();
    if (QFileInfo(path).isRelative())
        path = QDir(programFolder).filePath(path);
    // Qt's driver splits its options at ";", so such a name would reach the server cut in two.
    if (path.contains(QLatin1Char(';')))
        throw Exception(
            QStringLiteral("Имя файла в %1 не должно содержать \";\": %2").arg(key, path));
    return QLatin1Char(';') + QLatin1String(name) + QLatin1Char('=') + quotedOptionValue(path);
}

} // namespace

const QStringList& tlsModes() {
    static const QStringList modes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    Require,
                                      QStringLiteral("verify-ca"), VerifyFull};
    return modes;
}

bool isLocalSocketServer(const QString& server) {
    const QString text = server.trimmed();
    // Only the spelling is examined: ".:5433" is local, but "localhost" is treated as a network
    // server and gets a TLS mode.
    return text.isEmpty() || text == QLatin1String(".") || text.startsWith(QLatin1String(".:")) ||
           text.startsWith(QLatin1Char('/'));
}

QString defaultTlsMode(const QString& server, const QString& rootCert) {
    if (isLocalSocketServer(server))
        return QString();
    // Verification needs a certificate to check against, so without a configured one only
    // encryption is demanded.
    return rootCert.trimmed().isEmpty() ? Require : VerifyFull;
}

QString effectiveTlsMode(const QString& server, const TlsSettings& tls) {
    if (isLocalSocketServer(server))
        return QString();
    // Case and surrounding blanks do not matter: " Verify-Full " becomes "verify-full". An unknown
    // word passes through here unchanged.
    const QString mode = tls.mode.trimmed().toLower();
    return mode.isEmpty() ? defaultTlsMode(server, tls.rootCert) : mode;
}

QString tlsModeDescription(const QString& server, const TlsSettings& tls) {
    const QString mode = effectiveTlsMode(server, tls);
    if (mode.isEmpty())
        return QStringLiteral("Шифрование: не нужно, сервер на этом компьютере");
    // An unknown mode is described rather than thrown, so the text can be shown for settings that
    // postgresConnectOptions would refuse.
    QString what;
    if (mode == QLatin1String("disable"))
        what = QStringLiteral("выключено, данные идут по сети открыто");
    else if (mode == QLatin1String("allow") || mode == QLatin1String("prefer"))
        what = QStringLiteral("если сервер его предлагает, сервер не проверяется");
    else if (mode == Require)
        what = QStringLiteral("TLS, сертификат сервера не проверяется");
    else if (mode == QLatin1String("verify-ca"))
        what = QStringLiteral("TLS, сертификат сервера проверяется");
    else if (mode == VerifyFull)
        what = QStringLiteral("TLS, сертификат и имя сервера проверяются");
    else
        what = QStringLiteral("неизвестный режим");
    return QStringLiteral("Шифрование: %1 (%2)").arg(what, mode);
}

QString postgresConnectOptions(const QString& server, const TlsSettings& tls,
                               const QString& programFolder, int connectTimeoutSeconds) {
    // With a time-out of 5, a network server and the root certificate /etc/root.crt, the result is
    // "connect_timeout=5;sslmode=verify-full;sslrootcert='/etc/root.crt'".
    QString options = QStringLiteral("connect_timeout=%1").arg(connectTimeoutSeconds);
    const QString mode = effectiveTlsMode(server, tls);
    if (mode.isEmpty())
        return options;
    // Checked before the mode enters the unquoted sslmode option. The message shows the mode as
    // the user typed it, not its lower-case form.
    if (!tlsModes().contains(mode))
        throw Exception(QStringLiteral("Неизвестный режим шифрования SslMode=%1 (допустимы: %2)")
                            .arg(tls.mode, tlsModes().join(QStringLiteral(", "))));
    options += QStringLiteral(";sslmode=") + mode;
    options += certificateOption("sslrootcert", QStringLiteral("SslRootCert"), tls.rootCert,
                                 programFolder);
    options += certificateOption("sslcert", QStringLiteral("SslCert"), tls.cert, programFolder);
    options += certificateOption("sslkey", QStringLiteral("SslKey"), tls.key, programFolder);
    return options;
}

} // namespace korvane
