// .xls workbooks encrypted with RC4: the FILEPASS record at the start of the globals holds the
// salt and a verifier of the password; every record after it is enciphered except its four-byte
// header. The key stream runs over the whole stream as if the headers were enciphered too, and
// starts anew with a key of its own at every 1024 bytes of the stream. Excel 95 (and Excel 97 on
// request) obfuscated the same bytes by XOR with an array of 16 bytes made from the password, a
// scheme of its own that no cipher library offers.
#include "OfficeCrypto.h"
#include "WorkbookEncryption.h"

#include <QtEndian>
#include <functional>

namespace korvane {

namespace {

using namespace officecrypto;

constexpr int FilePass = 0x002F;
constexpr int BoundSheet = 0x0085;
constexpr int BlockSize = 1024;

// Records that are never enciphered.
bool isPlain(int type) {
    switch (type) {
    case 0x0809: // BOF
    case FilePass:
    case 0x0194: // USREXCL
    case 0x0195: // FILELOCK
    case 0x00E1: // INTERFACEHDR
    case 0x0196: // RRDINFO
    case 0x0138: // RRDHEAD
        return true;
    default:
        return false;
    }
}

quint32 u32(QByteArrayView bytes, qsizetype at) {
    return at >= 0 && at + 4 <= bytes.size() ? qFromLittleEndian<quint32>(bytes.data() + at) : 0;
}

// The key of each block of 1024 bytes, from the block's number.
using BlockKey = std::function<QByteArray(quint32)>;

// Office's RC4 of Excel 97 (FILEPASS version 1.1): MD5 over the password and the salt.
BlockKey rc4Key(QByteArrayView salt) {
    const QByteArray password = Hash("MD5", DefaultPasswordBytes()).left(5);
    QByteArray repeated;
    for (int i = 0; i < 16; ++i)
        repeated += password + salt.toByteArray();
    const QByteArray base = Hash("MD5", repeated).left(5);
    return [base](quint32 block) { return Hash("MD5", base + LittleEndian32(block)); };
}

// RC4 CryptoAPI (FILEPASS versions 2.2 to 4.2): SHA-1 over the salt and the password; a key of 40
// bits is padded with zeros to 128.
BlockKey cryptoApiKey(QByteArrayView salt, int keyBits) {
    const QByteArray h0 = Hash("SHA1", salt.toByteArray() + DefaultPasswordBytes());
    const int keyBytes = keyBits == 0 ? 5 : keyBits / 8;
    return [h0, keyBytes](quint32 block) {
        QByteArray key = Hash("SHA1", h0 + LittleEndian32(block)).left(keyBytes);
        if (key.size() == 5)
            key += QByteArray(11, '\0');
        return key;
    };
}

// Deciphers the body bytes of the records, stretch by stretch in the order of their offsets.
class BodyCipher {
public:
    virtual ~BodyCipher() = default;
    // `recordLength`: the length of the whole body the stretch belongs to.
    virtual void apply(QByteArray& stream, qsizetype from, qsizetype size, int recordLength) = 0;
};

// The RC4 key stream, anew at every block.
class StreamCipher : public BodyCipher {
public:
    explicit StreamCipher(BlockKey key) : FKey(std::move(key)) {}

    void apply(QByteArray& stream, qsizetype from, qsizetype size, int) override {
        while (size > 0) {
            const quint32 block = quint32(from / BlockSize);
            if (!FRc4 || block != FBlock) {
                FRc4 = std::make_unique<TRc4>(FKey(block));
                FBlock = block;
                FPosition = qsizetype(block) * BlockSize;
            }
            FRc4->skip(from - FPosition);
            const qsizetype run = std::min(size, qsizetype(block + 1) * BlockSize - from);
            FRc4->apply(stream.data() + from, run);
            FPosition = from + run;
            from += run;
            size -= run;
        }
    }

    // Checks the verifier: the hash of the deciphered verifier equals the deciphered hash.
    bool verifies(QByteArrayView verifier, QByteArrayView verifierHash, const QByteArray& hash) {
        TRc4 rc4(FKey(0));
        QByteArray plain = verifier.toByteArray() + verifierHash.toByteArray();
        rc4.apply(plain.data(), plain.size());
        const QByteArray expected = Hash(hash, plain.left(int(verifier.size())));
        return plain.mid(verifier.size(), expected.size()) == expected;
    }

private:
    BlockKey FKey;
    std::unique_ptr<TRc4> FRc4;
    quint32 FBlock = 0;
    qsizetype FPosition = 0;
};

// XOR obfuscation (MS-OFFCRYPTO's method 1): the tables of the key's derivation.
constexpr quint16 XorInitialCode[15] = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C,
                                        0x0E10, 0xF1CE, 0x313E, 0x1872, 0xE139,
                                        0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};
constexpr quint16 XorMatrix[105] = {
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7,
    0x9DCF, 0x2BBF, 0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4,
    0x1BA8, 0x3750, 0x6EA0, 0xDD40, 0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45,
    0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A, 0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC,
    0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0, 0xB861, 0x60E3, 0xC1C6, 0x93AD,
    0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10, 0xAA51, 0x4483,
    0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C,
    0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373,
    0x06E6, 0x0DCC, 0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4};
constexpr quint8 XorPad[15] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                               0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};

// The password as XOR obfuscation takes it: a byte a character, the low one unless it is zero.
QByteArray xorPassword() {
    QByteArray bytes;
    for (const char16_t* c = DefaultPassword; *c; ++c)
        bytes += char((*c & 0xFF) ? (*c & 0xFF) : (*c >> 8));
    return bytes;
}

quint16 xorKey(const QByteArray& password) {
    quint16 key = XorInitialCode[password.size() - 1];
    int element = 104;
    for (qsizetype i = password.size() - 1; i >= 0; --i) {
        quint8 c = quint8(password[i]);
        for (int bit = 0; bit < 7; ++bit, --element, c = quint8(c << 1)) {
            if (c & 0x40)
                key ^= XorMatrix[element];
        }
    }
    return key;
}

quint16 xorVerifier(const QByteArray& password) {
    quint16 verifier = 0;
    const QByteArray bytes = char(password.size()) + password;
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        verifier =
            quint16((((verifier & 0x4000) ? 1 : 0) | ((verifier * 2) & 0x7FFF)) ^ quint8(bytes[i]));
    }
    return verifier ^ 0xCE4B;
}

quint8 rotateRight(quint8 value, int bits) {
    return quint8((value >> bits) | (value << (8 - bits)));
}

class XorCipher : public BodyCipher {
public:
    explicit XorCipher(const QByteArray& password) {
        const quint16 key = xorKey(password);
        const quint8 high = quint8(key >> 8), low = quint8(key & 0xFF);
        const auto mixed = [](quint8 a, quint8 b) { return rotateRight(a ^ b, 1); };
        qsizetype i = password.size();
        if (i % 2 == 1) {
            FArray[i] = mixed(XorPad[0], high);
            --i;
            FArray[i] = mixed(quint8(password[password.size() - 1]), low);
        }
        while (i > 0) {
            --i;
            FArray[i] = mixed(quint8(password[i]), high);
            --i;
            FArray[i] = mixed(quint8(password[i]), low);
        }
        i = 15;
        for (qsizetype pad = 15 - password.size(); pad > 0;) {
            FArray[i--] = mixed(XorPad[pad--], high);
            FArray[i--] = mixed(XorPad[pad--], low);
        }
    }

    void apply(QByteArray& stream, qsizetype from, qsizetype size, int recordLength) override {
        for (qsizetype at = from; at < from + size; ++at)
            stream[at] =
                char(rotateRight(quint8(stream[at]) ^ FArray[(at + recordLength) % 16], 5));
    }

private:
    quint8 FArray[16] = {};
};

// The key and the verification of a FILEPASS record; null where the file asks for another
// password.
std::unique_ptr<BodyCipher> cipherOf(const QByteArray& filePass, const TSheetBuilder& builder) {
    // XOR obfuscation: the key and the password's verifier, after the kind 0 in BIFF8.
    if (filePass.size() == 4 ||
        (filePass.size() >= 6 && qFromLittleEndian<quint16>(filePass.data()) == 0)) {
        const char* fields = filePass.constData() + (filePass.size() == 4 ? 0 : 2);
        const QByteArray password = xorPassword();
        if (qFromLittleEndian<quint16>(fields) != xorKey(password) ||
            qFromLittleEndian<quint16>(fields + 2) != xorVerifier(password))
            builder.passwordProtected();
        return std::make_unique<XorCipher>(password);
    }
    const int kind = filePass.size() >= 2 ? qFromLittleEndian<quint16>(filePass.data()) : -1;
    if (kind != 1 || filePass.size() < 6)
        builder.passwordProtected();
    const int major = qFromLittleEndian<quint16>(filePass.data() + 2);
    const int minor = qFromLittleEndian<quint16>(filePass.data() + 4);
    if (major == 1 && minor == 1) {
        if (filePass.size() < 54)
            builder.damaged(QStringLiteral("запись о шифровании неполна"));
        auto cipher = std::make_unique<StreamCipher>(rc4Key(filePass.mid(6, 16)));
        if (!cipher->verifies(filePass.mid(22, 16), filePass.mid(38, 16), "MD5"))
            builder.passwordProtected();
        return cipher;
    }
    if (major >= 2 && major <= 4 && minor == 2) {
        const quint32 headerSize = u32(filePass, 10);
        const qsizetype header = 14;
        const qsizetype verifier = header + qsizetype(headerSize);
        if (headerSize < 32 || verifier + 4 + 16 + 16 + 4 + 20 > filePass.size())
            builder.damaged(QStringLiteral("запись о шифровании неполна"));
        const quint32 algorithm = u32(filePass, header + 8);
        const quint32 keyBits = u32(filePass, header + 16);
        // RC4 (0x6801) with a key of 40 to 128 bits.
        if ((algorithm != 0 && algorithm != 0x6801) ||
            (keyBits != 0 && (keyBits < 40 || keyBits > 128 || keyBits % 8 != 0)))
            builder.damaged(QStringLiteral("шифр книги не поддерживается"));
        if (u32(filePass, verifier) != 16)
            builder.damaged(QStringLiteral("запись о шифровании неполна"));
        auto cipher = std::make_unique<StreamCipher>(
            cryptoApiKey(filePass.mid(verifier + 4, 16), int(keyBits)));
        if (!cipher->verifies(filePass.mid(verifier + 20, 16), filePass.mid(verifier + 40, 20),
                              "SHA1"))
            builder.passwordProtected();
        return cipher;
    }
    builder.damaged(
        QStringLiteral("шифрование книги версии %1.%2 не поддерживается").arg(major).arg(minor));
}

bool decrypt(QByteArray& stream, const TSheetBuilder& builder) {
    // FILEPASS follows the BOF of the globals at once (Excel) or after a few plain records.
    std::unique_ptr<BodyCipher> cipher;
    qsizetype at = 0;
    for (int records = 0; at + 4 <= stream.size(); ++records) {
        const int type = qFromLittleEndian<quint16>(stream.constData() + at);
        const int length = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        if (at + 4 + length > stream.size() || type == 0x000A || records > 16)
            return false;
        at += 4 + length;
        if (type == FilePass) {
            cipher = cipherOf(stream.mid(at - length, length), builder);
            break;
        }
    }
    if (!cipher)
        return false;
    while (at + 4 <= stream.size()) {
        const int type = qFromLittleEndian<quint16>(stream.constData() + at);
        const int length = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        const qsizetype body = at + 4;
        const qsizetype size = std::min<qsizetype>(length, stream.size() - body);
        if (!isPlain(type)) {
            // A BOUNDSHEET's offset of its sheet stays plain.
            const qsizetype skip = type == BoundSheet ? std::min<qsizetype>(4, size) : 0;
            cipher->apply(stream, body + skip, size - skip, length);
        }
        at = body + length;
    }
    return true;
}

} // namespace

bool DecryptBiffStream(QByteArray& stream, const TSheetBuilder& builder) {
    try {
        return decrypt(stream, builder);
    } catch (const ESheetError&) {
        throw;
    } catch (const Exception& e) {
        builder.damaged(e.message());
    }
}

} // namespace korvane
