/*
 * Wraps OpenSSL for decrypting Office files: hashes chosen by name, AES over whole blocks, and an
 * RC4 key stream that keeps its position between calls. Input that does not fit, such as an
 * unknown hash name or an odd key size, gives an empty result, while a failure inside OpenSSL
 * throws. RC4 objects share one cipher fetched on first use, but each has its own context, so
 * separate streams do not disturb one another.
 */
#include "OfficeCrypto.h"

#include "Exception.h"

#include <QtEndian>
#include <openssl/evp.h>
#include <openssl/provider.h>

namespace korvane::officecrypto {

namespace {

const EVP_MD* digest(const QByteArray& algorithm) {
    // Case and hyphens are dropped before comparing, so "SHA-512" and "sha512" name the same hash.
    const QByteArray name = algorithm.toUpper().replace('-', "");
    if (name == "SHA1")
        return EVP_sha1();
    if (name == "SHA256")
        return EVP_sha256();
    if (name == "SHA384")
        return EVP_sha384();
    if (name == "SHA512")
        return EVP_sha512();
    if (name == "MD5")
        return EVP_md5();
    return nullptr;
}

// RC4 lives in OpenSSL's legacy provider. It is loaded into a library context of our own, so
// that the rest of the program keeps OpenSSL's defaults.
class LegacyCiphers {
public:
    LegacyCiphers() {
        FContext = OSSL_LIB_CTX_new();
        if (FContext) {
            FLegacy = OSSL_PROVIDER_load(FContext, "legacy");
            // Needed beside the legacy provider: once a provider is loaded explicitly, OpenSSL no
            // longer brings in the default one by itself for this context.
            FDefault = OSSL_PROVIDER_load(FContext, "default");
            FRc4 = EVP_CIPHER_fetch(FContext, "RC4", nullptr);
        }
    }
    ~LegacyCiphers() {
        // Released in the reverse order of creation: the cipher comes from a provider, and the
        // providers belong to the context.
        EVP_CIPHER_free(FRc4);
        if (FDefault)
            OSSL_PROVIDER_unload(FDefault);
        if (FLegacy)
            OSSL_PROVIDER_unload(FLegacy);
        OSSL_LIB_CTX_free(FContext);
    }
    LegacyCiphers(const LegacyCiphers&) = delete;
    LegacyCiphers& operator=(const LegacyCiphers&) = delete;

    const EVP_CIPHER* rc4() const { return FRc4; }

private:
    OSSL_LIB_CTX* FContext = nullptr;
    OSSL_PROVIDER* FLegacy = nullptr;
    OSSL_PROVIDER* FDefault = nullptr;
    EVP_CIPHER* FRc4 = nullptr;
};

// Built on the first call and kept until the program ends. If the legacy provider could not be
// loaded, the result is null on this and every later call.
const EVP_CIPHER* rc4Cipher() {
    static const LegacyCiphers ciphers;
    return ciphers.rc4();
}

struct CipherContext {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(context); }
};

} // namespace

QByteArray DefaultPasswordBytes() {
    QByteArray bytes;
    // The low byte goes first whatever the machine's byte order: 'V' (0x56) becomes 56 00.
    for (const char16_t* c = DefaultPassword; *c; ++c) {
        bytes += char(*c & 0xFF);
        bytes += char(*c >> 8);
    }
    return bytes;
}

QByteArray LittleEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray Hash(const QByteArray& algorithm, const QByteArray& data) {
    const EVP_MD* md = digest(algorithm);
    if (!md)
        return {};
    // Room for the longest digest OpenSSL has; the size it reports then cuts the buffer, to 20
    // bytes for SHA1.
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int size = 0;
    if (!EVP_Digest(data.constData(), size_t(data.size()),
                    reinterpret_cast<unsigned char*>(out.data()), &size, md, nullptr))
        throw Exception(
            QStringLiteral("не удалось вычислить хеш %1").arg(QString::fromLatin1(algorithm)));
    out.truncate(int(size));
    return out;
}

int HashSize(const QByteArray& algorithm) {
    const EVP_MD* md = digest(algorithm);
    return md ? EVP_MD_get_size(md) : 0;
}

QByteArray AesDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data) {
    const EVP_CIPHER* cipher = nullptr;
    const bool ecb = iv.isEmpty();
    // The key length alone picks the AES variant: 16, 24 or 32 bytes for 128, 192 or 256 bits.
    switch (key.size()) {
    case 16:
        cipher = ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
        break;
    case 24:
        cipher = ecb ? EVP_aes_192_ecb() : EVP_aes_192_cbc();
        break;
    case 32:
        cipher = ecb ? EVP_aes_256_ecb() : EVP_aes_256_cbc();
        break;
    default:
        return {};
    }
    if (data.size() % 16 != 0 || (!ecb && iv.size() != 16))
        return {};
    CipherContext c;
    QByteArray out(data.size(), '\0');
    int written = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    if (!c.context ||
        !EVP_DecryptInit_ex(
            c.context, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
            ecb ? nullptr : reinterpret_cast<const unsigned char*>(iv.constData())) ||
        !EVP_CIPHER_CTX_set_padding(c.context, 0) ||
        !EVP_DecryptUpdate(c.context, reinterpret_cast<unsigned char*>(out.data()), &written, in,
                           int(data.size())))
        throw Exception(QStringLiteral("не удалось расшифровать данные шифром AES"));
    out.truncate(written);
    return out;
}

struct TRc4::State {
    CipherContext cipher;
};

TRc4::TRc4(const QByteArray& key) : FState(std::make_unique<State>()) {
    const EVP_CIPHER* rc4 = rc4Cipher();
    EVP_CIPHER_CTX* c = FState->cipher.context;
    // The order matters: the cipher is set first without a key, then the key length, then the key.
    // RC4 assumes 16 bytes by default, so a 5-byte key given at once would be read past its end.
    if (!rc4 || !c || !EVP_DecryptInit_ex(c, rc4, nullptr, nullptr, nullptr) ||
        !EVP_CIPHER_CTX_set_key_length(c, int(key.size())) ||
        !EVP_DecryptInit_ex(c, nullptr, nullptr,
                            reinterpret_cast<const unsigned char*>(key.constData()), nullptr))
        throw Exception(QStringLiteral("шифр RC4 недоступен в библиотеке OpenSSL"));
}

TRc4::~TRc4() = default;

// The context remembers how much of the key stream is used, so two calls of 10 bytes give the same
// result as one of 20. RC4 can write over its own input.
void TRc4::apply(char* data, qsizetype size) {
    int written = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    if (size > 0 && !EVP_DecryptUpdate(FState->cipher.context, bytes, &written, bytes, int(size)))
        throw Exception(QStringLiteral("не удалось расшифровать данные шифром RC4"));
}

// Runs the cipher over throwaway zeros, which moves the stream on: after skip(3), the next apply
// starts at the fourth key stream byte.
void TRc4::skip(qsizetype size) {
    QByteArray scratch(size, '\0');
    apply(scratch.data(), scratch.size());
}

} // namespace korvane::officecrypto
