#pragma once

#include <QString>

namespace korvane {

// Protects the stored password with a secret key of the current user, kept in the user's
// configuration folder (mode 0600) and made on first use. The stored form is Base64 text.
class TPasswordProtector {
public:
    explicit TPasswordProtector(const QString& keyFile = defaultKeyFile());

    static QString defaultKeyFile();

    // An empty password is stored as an empty value.
    QString protect(const QString& password) const;
    // Empty: empty password; a value this user's key opens: that password; anything else is taken
    // as a password stored in plain text.
    QString unprotect(const QString& stored) const;

private:
    QByteArray readKey() const;
    void keepKeyPrivate() const;
    QByteArray readOrCreateKey() const;

    QString FKeyFile;
};

} // namespace korvane
