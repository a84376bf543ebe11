#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

// How a workstation reaches a database server over the network: PostgreSQL's TLS mode and the
// certificate files, as the settings file's [CONNECT] keys SslMode, SslRootCert, SslCert and
// SslKey hold them. An empty mode takes the default for the server (defaultTlsMode).
struct TlsSettings {
    QString mode;
    QString rootCert; // the root certificate that signs the server's certificate
    QString cert;     // optional: this workstation's client certificate
    QString key;      // and its private key

    bool operator==(const TlsSettings&) const = default;
};

// PostgreSQL's sslmode values, weakest first.
const QStringList& tlsModes();

// Whether the settings' server is the local server's socket: empty, ".", ".:port", "/folder" or
// "/folder:port". Traffic there never crosses the network, and TLS does not apply.
bool isLocalSocketServer(const QString& server);

// The mode a server gets when none is set: none on the local socket; "verify-full" when a root
// certificate is configured, "require" otherwise.
QString defaultTlsMode(const QString& server, const QString& rootCert);

// The mode in force: the one set, or the default for the server; empty on the local socket.
QString effectiveTlsMode(const QString& server, const TlsSettings& tls);

// What the connection panel says of the mode in force, in the operator's words.
QString tlsModeDescription(const QString& server, const TlsSettings& tls);

// The connect options of a server connection (Qt's PostgreSQL driver: "name=value;..."): the
// connection time-out and, away from the local socket, the TLS mode with the certificate files.
// Relative file names are taken below programFolder. Throws with the user's message for an
// unknown mode or a file name the options cannot carry.
QString postgresConnectOptions(const QString& server, const TlsSettings& tls,
                               const QString& programFolder, int connectTimeoutSeconds);

} // namespace korvane
