// .xls workbooks encrypted with RC4: the FILEPASS record at the start of the globals holds the
// salt and a verifier of the password; every record after it is enciphered except its four-byte
// header. The key stream runs over the whole stream as if the headers were enciphered too, and
// starts anew with a key of its own at every 1024 bytes of the stream.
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

// Applies the key stream to chosen stretches of the stream, in the order of their offsets.
class StreamCipher {
public:
    explicit StreamCipher(BlockKey key) : FKey(std::move(key)) {}

    void apply(QByteArray& stream, qsizetype from, qsizetype size) {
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

// The key and the verification of a FILEPASS record; null where the file asks for another
// password.
std::unique_ptr<StreamCipher> cipherOf(const QByteArray& filePass, const TSheetBuilder& builder) {
    const int kind = filePass.size() >= 2 ? qFromLittleEndian<quint16>(filePass.data()) : -1;
    // Kind 0 is the XOR obfuscation of Excel 95, which is not read.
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
    std::unique_ptr<StreamCipher> cipher;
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
            cipher->apply(stream, body + skip, size - skip);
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
