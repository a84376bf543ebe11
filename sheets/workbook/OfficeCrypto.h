#pragma once

#include <QByteArray>
#include <memory>

namespace korvane {

// The ciphers and hashes of Office's file encryption, from OpenSSL's libcrypto.
namespace officecrypto {

// The password Excel encrypts a workbook with when its author protected the workbook's structure
// or sheets but gave no password to open it; Excel and LibreOffice open such a file without
// asking. It is a published constant of the file format, not a secret of anyone's.
inline constexpr char16_t DefaultPassword[] = u"VelvetSweatshop";

// The default password as the key derivations take it: UTF-16, little-endian, no terminator.
QByteArray DefaultPasswordBytes();

// A hash by the name the encryption info gives ("SHA1", "SHA512", "MD5", ...); empty for a name
// that is not known.
QByteArray Hash(const QByteArray& algorithm, const QByteArray& data);
// The size of that hash in bytes, 0 for a name that is not known.
int HashSize(const QByteArray& algorithm);

// AES decryption without padding: ECB where `iv` is empty, CBC otherwise. Empty when the key is
// not of an AES size or the data is not whole blocks.
QByteArray AesDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data);

// An RC4 key stream.
class TRc4 {
public:
    explicit TRc4(const QByteArray& key);
    ~TRc4();
    TRc4(const TRc4&) = delete;
    TRc4& operator=(const TRc4&) = delete;

    // Applies the next bytes of the key stream to the data in place.
    void apply(char* data, qsizetype size);
    // Uses up key stream bytes without applying them.
    void skip(qsizetype size);

private:
    struct State;
    std::unique_ptr<State> FState;
};

// A little-endian 32-bit number as four bytes, as the key derivations append block numbers.
QByteArray LittleEndian32(quint32 value);

} // namespace officecrypto

} // namespace korvane
