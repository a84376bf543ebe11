// .xlsx files encrypted by Excel or LibreOffice: a compound file whose EncryptionInfo stream says
// how the key is made from the password and whose EncryptedPackage stream holds the package (the
// size of the package, then its bytes enciphered with AES). Standard encryption (Office 2007)
// enciphers the whole package in one run; agile encryption (Office 2010 and later) in segments of
// 4096 bytes, each with an initialisation vector of its own.
#include "OfficeCrypto.h"
#include "WorkbookEncryption.h"

#include <QXmlStreamReader>
#include <QtEndian>

namespace korvane {

namespace {

using namespace officecrypto;

// Password keys are hashed this many times over; Office uses 50,000 (standard) or 100,000.
constexpr int StandardSpinCount = 50'000;
// A bound on the work that a file may ask for: the key of an agile file is derived with the spin
// count the file gives.
constexpr qint64 MaxSpinCount = 1'000'000;
// A whole number of 16-byte AES blocks, so cutting the enciphered bytes at multiples of it never
// splits a block.
constexpr int AgileSegmentSize = 4096;
// Agile encryption tells its keys apart by appending these blocks to the password hash.
const QByteArray VerifierInputBlock = QByteArray::fromHex("fea7d2763b4b9e79");
const QByteArray VerifierValueBlock = QByteArray::fromHex("d7aa0f6d3061344e");
const QByteArray SecretKeyBlock = QByteArray::fromHex("14bb1d44831772c7");

// A field that would reach past the end reads as 0 instead of failing; callers then refuse it by
// their own range checks, as a header size of 0 falls under the minimum of 32.
quint32 u32(const QByteArray& bytes, qsizetype at) {
    return at >= 0 && at + 4 <= bytes.size() ? qFromLittleEndian<quint32>(bytes.constData() + at)
                                             : 0;
}

// A hash or salt cut or padded with 0x36 to the size a key or vector needs.
QByteArray fitted(QByteArray bytes, int size) {
    // A 20-byte SHA-1 hash gives a 16-byte key from its first 16 bytes, and a 32-byte key as all
    // 20 followed by twelve bytes of 0x36.
    if (bytes.size() >= size)
        return bytes.left(size);
    return bytes + QByteArray(size - bytes.size(), '\x36');
}

// Both streams are read on construction; decrypt() then checks the sizes, picks the scheme by
// version and cuts the result to the package's size. The builder is kept by reference and must
// outlive the object.
class PackageDecryption {
public:
    PackageDecryption(const TCompoundFile& file, const TSheetBuilder& builder)
        : FBuilder(builder), FInfo(readStream(file, QStringLiteral("EncryptionInfo"))),
          FPackage(readStream(file, QStringLiteral("EncryptedPackage"))) {}

    QByteArray decrypt() {
        if (FInfo.size() < 8 || FPackage.size() < 8)
            damaged(QStringLiteral("сведения о шифровании неполны"));
        const qint64 size = qFromLittleEndian<qint64>(FPackage.constData());
        if (size < 0 || size > FPackage.size() - 8)
            damaged(QStringLiteral("длина зашифрованной книги больше потока"));
        // Checked before any key is derived, so an oversized workbook costs no hashing.
        if (size > FBuilder.limits().maxFileBytes)
            FBuilder.tooLarge();
        const int major = qFromLittleEndian<quint16>(FInfo.constData());
        const int minor = qFromLittleEndian<quint16>(FInfo.constData() + 2);
        QByteArray package;
        if (major == 4 && minor == 4)
            package = agile();
        else if (major >= 2 && major <= 4 && minor == 2)
            package = standard();
        else
            damaged(QStringLiteral("шифрование книги версии %1.%2 не поддерживается")
                        .arg(major)
                        .arg(minor));
        // The size was checked against the stream, but encipheredBytes() drops an incomplete last
        // block: with a size of 20 and 30 bytes after it, only 16 come back. Where there is
        // enough, the bytes past the size are block padding and are cut off.
        if (package.size() < size)
            damaged(QStringLiteral("зашифрованная книга обрывается"));
        package.truncate(size);
        return package;
    }

private:
    // Code after a failed check relies on this never returning: it goes on as if the check had
    // passed.
    [[noreturn]] void damaged(const QString& detail) const { FBuilder.damaged(detail); }

    QByteArray readStream(const TCompoundFile& file, const QString& name) const {
        try {
            return file.stream({name});
        } catch (const ECompoundFileError& e) {
            FBuilder.damaged(e.message());
        }
    }

    // The whole package after the size, in whole cipher blocks.
    QByteArray encipheredBytes() const {
        // The first 8 bytes are the unenciphered size. AES works on blocks of 16, so 100 bytes
        // after it would be used as 96.
        QByteArray bytes = FPackage.mid(8);
        bytes.truncate(bytes.size() - bytes.size() % 16);
        return bytes;
    }

    QByteArray standard() const {
        const quint32 headerSize = u32(FInfo, 8);
        const qsizetype header = 12;
        const qsizetype verifier = header + qsizetype(headerSize);
        // After the header come 72 bytes: salt size, salt, verifier, hash size and enciphered
        // hash. With the smallest header of 32 bytes the stream needs 12 + 32 + 72 = 116 bytes,
        // and every fixed offset below stays inside it.
        if (headerSize < 32 || verifier + 4 + 16 + 16 + 4 + 32 > FInfo.size())
            damaged(QStringLiteral("сведения о шифровании неполны"));
        const quint32 algorithm = u32(FInfo, header + 8);
        const quint32 hashAlgorithm = u32(FInfo, header + 12);
        const quint32 keyBits = u32(FInfo, header + 16);
        // AES-128, -192 or -256 (0: AES-128 where the flags say AES), hashed with SHA-1.
        if ((algorithm != 0 && (algorithm < 0x660E || algorithm > 0x6610)) ||
            (hashAlgorithm != 0 && hashAlgorithm != 0x8004) ||
            (keyBits != 128 && keyBits != 192 && keyBits != 256))
            damaged(QStringLiteral("шифр книги не поддерживается"));
        const quint32 saltSize = u32(FInfo, verifier);
        if (saltSize != 16)
            damaged(QStringLiteral("сведения о шифровании неполны"));
        const QByteArray salt = FInfo.mid(verifier + 4, 16);
        // The verifier and its hash, both enciphered, are joined to be deciphered in one call; the
        // 4 bytes between them, at 36, hold the hash size and are left out.
        const QByteArray check = FInfo.mid(verifier + 20, 16) + FInfo.mid(verifier + 40, 32);

        // The order of the parts matters: salt before password, round number before the previous
        // hash, and at the end the block number 0 after the hash. Any other order gives another
        // key.
        QByteArray h = Hash("SHA1", salt + DefaultPasswordBytes());
        for (int i = 0; i < StandardSpinCount; ++i)
            h = Hash("SHA1", LittleEndian32(quint32(i)) + h);
        h = Hash("SHA1", h + LittleEndian32(0));
        // The hash is XORed into the first 20 bytes of two 64-byte blocks, whose own hashes make
        // 40 bytes together, enough for the longest key. AES-128 takes 16 bytes of the first;
        // AES-256 takes all 20 and 12 of the second.
        QByteArray inner(64, '\x36'), outer(64, '\x5c');
        for (int i = 0; i < h.size(); ++i) {
            inner[i] = char(inner[i] ^ h[i]);
            outer[i] = char(outer[i] ^ h[i]);
        }
        const QByteArray key = (Hash("SHA1", inner) + Hash("SHA1", outer)).left(int(keyBits / 8));

        const QByteArray plain = AesDecrypt(key, {}, check);
        // The right key yields 16 bytes followed by their SHA-1 hash. The hash is 20 bytes in a
        // 32-byte field, so the last 12 are ignored.
        if (Hash("SHA1", plain.left(16)) != plain.mid(16, 20))
            FBuilder.passwordProtected();
        return AesDecrypt(key, {}, encipheredBytes());
    }

    struct KeyParameters {
        QByteArray salt;
        QByteArray hash;
        int keyBytes = 0;
        int blockSize = 0;
        bool aesCbc = false;
    };

    // Missing or unreadable attributes become empty or 0 here, which checkSupported() refuses.
    static KeyParameters parameters(const QXmlStreamAttributes& a) {
        KeyParameters p;
        p.salt = QByteArray::fromBase64(a.value(QLatin1String("saltValue")).toLatin1());
        p.hash = a.value(QLatin1String("hashAlgorithm")).toLatin1();
        p.keyBytes = a.value(QLatin1String("keyBits")).toInt() / 8;
        p.blockSize = a.value(QLatin1String("blockSize")).toInt();
        p.aesCbc = a.value(QLatin1String("cipherAlgorithm")) == QLatin1String("AES") &&
                   a.value(QLatin1String("cipherChaining")) == QLatin1String("ChainingModeCBC");
        return p;
    }

    // Also catches a file without keyData, whose parameters keep their defaults. Past this point
    // the key and vector sizes are ones that AES takes.
    void checkSupported(const KeyParameters& p) const {
        if (!p.aesCbc || p.blockSize != 16 || HashSize(p.hash) == 0 ||
            (p.keyBytes != 16 && p.keyBytes != 24 && p.keyBytes != 32) || p.salt.isEmpty())
            damaged(QStringLiteral("шифр книги не поддерживается"));
    }

    QByteArray agile() const {
        KeyParameters data, password;
        QXmlStreamAttributes key;
        bool passwordKeySeen = false;
        QXmlStreamReader xml(FInfo.mid(8));
        while (!xml.atEnd() && !xml.hasError()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("keyData")) {
                data = parameters(xml.attributes());
            } else if (xml.name() == QLatin1String("encryptedKey") && !passwordKeySeen) {
                // Only the first encryptedKey counts. Its attributes are kept whole because the
                // enciphered values are read from them after the parsing.
                key = xml.attributes();
                password = parameters(key);
                passwordKeySeen = true;
            }
        }
        if (xml.hasError() || !passwordKeySeen)
            damaged(QStringLiteral("сведения о шифровании повреждены"));
        checkSupported(data);
        checkSupported(password);
        // The upper bound also keeps the round number within the 32 bits that are hashed.
        const qint64 spinCount = key.value(QLatin1String("spinCount")).toLongLong();
        if (spinCount < 0 || spinCount > MaxSpinCount)
            damaged(QStringLiteral("сведения о шифровании повреждены"));

        QByteArray h = Hash(password.hash, password.salt + DefaultPasswordBytes());
        for (qint64 i = 0; i < spinCount; ++i)
            h = Hash(password.hash, LittleEndian32(quint32(i)) + h);
        // The same password hash serves for all three keys; only the appended block differs.
        const auto keyFor = [&](const QByteArray& block) {
            return fitted(Hash(password.hash, h + block), password.keyBytes);
        };
        const auto decoded = [&](const char* name) {
            return QByteArray::fromBase64(key.value(QLatin1String(name)).toLatin1());
        };
        const QByteArray iv = fitted(password.salt, password.blockSize);
        const QByteArray input =
            AesDecrypt(keyFor(VerifierInputBlock), iv, decoded("encryptedVerifierHashInput"));
        const QByteArray value =
            AesDecrypt(keyFor(VerifierValueBlock), iv, decoded("encryptedVerifierHashValue"));
        const int hashSize = HashSize(password.hash);
        // The verifier is as long as the salt, and deciphered values come in whole blocks, so both
        // are cut before comparing: a 20-byte hash arrives in 32 bytes. The lengths are tested
        // first so that short data is not compared.
        if (input.size() < password.salt.size() || value.size() < hashSize ||
            Hash(password.hash, input.left(password.salt.size())) != value.left(hashSize))
            FBuilder.passwordProtected();
        // The password's key only unlocks this one, which enciphers the package; its length
        // therefore comes from keyData.
        const QByteArray secret =
            AesDecrypt(keyFor(SecretKeyBlock), iv, decoded("encryptedKeyValue"))
                .left(data.keyBytes);
        if (secret.size() != data.keyBytes)
            damaged(QStringLiteral("сведения о шифровании повреждены"));

        const QByteArray enciphered = encipheredBytes();
        QByteArray package;
        package.reserve(enciphered.size());
        // The vector comes from keyData's salt and hash and the segment's number, counted from 0.
        // Of 10,000 bytes, segments start at 0, 4096 and 8192, the last one 1808 bytes long.
        for (qsizetype at = 0, segment = 0; at < enciphered.size();
             at += AgileSegmentSize, ++segment) {
            const QByteArray segmentIv = fitted(
                Hash(data.hash, data.salt + LittleEndian32(quint32(segment))), data.blockSize);
            package += AesDecrypt(secret, segmentIv, enciphered.mid(at, AgileSegmentSize));
        }
        return package;
    }

    // Must stay declared before the streams: members are initialised in this order, and
    // readStream() reports failures through the builder.
    const TSheetBuilder& FBuilder;
    QByteArray FInfo;
    QByteArray FPackage;
};

} // namespace

// Older .xls workbooks are compound files too, so the container alone tells nothing; both streams
// have to be there.
bool IsEncryptedPackage(const TCompoundFile& file) {
    return file.hasStream(QStringLiteral("EncryptionInfo")) &&
           file.hasStream(QStringLiteral("EncryptedPackage"));
}

QByteArray DecryptPackage(const TCompoundFile& file, const TSheetBuilder& builder) {
    try {
        // Errors already raised as ESheetError, such as a wrong size or password, pass unchanged;
        // any other Exception is reported as a damaged workbook with its message.
        return PackageDecryption(file, builder).decrypt();
    } catch (const ESheetError&) {
        throw;
    } catch (const Exception& e) {
        builder.damaged(e.message());
    }
}

} // namespace korvane
