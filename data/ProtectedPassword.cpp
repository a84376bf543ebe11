/*
 * Seals a password with libsodium's secret box under a key file of the user, and opens it again.
 * protect() gets the key from readOrCreateKey(), while unprotect() uses readKey() and so never
 * makes one. Both key paths first pass through keepKeyPrivate(). The stored text is Base64 of
 * nonce, authentication tag and ciphertext, and unprotect() relies on exactly that layout.
 */
#include "ProtectedPassword.h"

#include "Errors.h"
#include "RegularFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <sodium.h>
#include <sys/stat.h>

namespace korvane {

namespace {

// The programs' own notes; the command line shows them on stderr while it keeps Qt's out.
Q_LOGGING_CATEGORY(settingsNotes, "korvane.settings")

void initSodium() {
    // A repeated call returns 1, which is no error, so callers need not track whether the library
    // is ready.
    if (sodium_init() < 0)
        throw Exception(QStringLiteral("Не удалось инициализировать библиотеку шифрования"));
}

} // namespace

TPasswordProtector::TPasswordProtector(const QString& keyFile) : FKeyFile(keyFile) {}

QString TPasswordProtector::defaultKeyFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/korvane/password.key");
}

// A key that others may read is no secret: its mode goes back to 0600, with a line saying so.
void TPasswordProtector::keepKeyPrivate() const {
    const QByteArray path = QFile::encodeName(FKeyFile);
    struct stat info {};
    // Nothing to do for a missing file, for something that is not a regular file, or when group
    // and others have no rights. Mode 0644 has 044 left under the mask and goes on; 0600 has
    // nothing left.
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & 077))
        return;
    const QString mode =
        QString::number(info.st_mode & 0777, 8).rightJustified(4, QLatin1Char('0'));
    if (::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0)
        throw Exception(QStringLiteral("Ключ пароля %1 доступен другим пользователям (права %2), "
                                       "и сузить его права не удалось")
                            .arg(FKeyFile, mode));
    qCWarning(settingsNotes).noquote()
        << QStringLiteral("Ключ пароля %1 был доступен другим пользователям "
                          "(права %2); права сужены до 0600")
               .arg(FKeyFile, mode);
}

QByteArray TPasswordProtector::readKey() const {
    keepKeyPrivate();
    QByteArray key;
    try {
        key = ReadRegularFile(FKeyFile, crypto_secretbox_KEYBYTES);
    } catch (const EFileError& e) {
        // A missing or unreadable key leaves stored values as they are; something that is not
        // a file where the key belongs is an error to show.
        if (e.kind() == EFileError::Kind::NotRegular)
            throw;
        return {};
    }
    // A key of the wrong length counts as no key: secretbox reads a fixed number of bytes and
    // would run past a shorter buffer.
    return key.size() == crypto_secretbox_KEYBYTES ? key : QByteArray();
}

QByteArray TPasswordProtector::readOrCreateKey() const {
    QByteArray key = readKey();
    if (!key.isEmpty())
        return key;
    // The random generator is used next, so the library has to be ready first.
    initSodium();
    key.resize(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.data(), key.size());
    QDir().mkpath(QFileInfo(FKeyFile).absolutePath());
    // The key goes to a temporary file that commit() renames into place. commit() also reports an
    // earlier failed write, which is why the result of write() is not tested.
    QSaveFile file(FKeyFile);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Не удалось создать ключ пароля %1").arg(FKeyFile));
    // Set before the key is written, so that its bytes do not sit in a file with wider rights.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(key);
    if (!file.commit())
        throw Exception(QStringLiteral("Не удалось создать ключ пароля %1").arg(FKeyFile));
    QFile::setPermissions(FKeyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}

QString TPasswordProtector::protect(const QString& password) const {
    if (password.isEmpty())
        return QString();
    initSodium();
    const QByteArray key = readOrCreateKey();
    const QByteArray plain = password.toUtf8();
    // Sized in UTF-8 bytes, not characters: an 8-byte password takes 24 + 16 + 8 = 48 bytes, or 64
    // Base64 characters.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), 0);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // A nonce must not repeat under one key. A fresh one each time also means that the same
    // password gives a different text at every call.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(),
                          nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    return QString::fromLatin1(sealed.toBase64());
}

QString TPasswordProtector::unprotect(const QString& stored) const {
    if (stored.isEmpty())
        return QString();
    // Strict decoding makes a plain password with characters outside Base64 fail here instead of
    // having them skipped.
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Read before the decoding result is tested, so a key path that is not a regular file throws
    // even for a plain value.
    const QByteArray key = readKey();
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // A short password can be valid Base64 by chance: "abcd" decodes to 3 bytes, below the 40 of
    // nonce and tag, and is returned as it is.
    if (!decoded || key.isEmpty() || decoded.decoded.size() < overhead || sodium_init() < 0)
        return stored;
    const QByteArray& sealed = decoded.decoded;
    QByteArray plain(sealed.size() - overhead, 0);
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The tag is checked before anything is decrypted. A value sealed with another key, or long
    // text that only looks like Base64, fails here and comes back unchanged.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return stored;
    return QString::fromUtf8(plain);
}

} // namespace korvane
