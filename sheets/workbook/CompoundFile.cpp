/*
 * Reads streams out of a compound file, whose sectors are linked into chains by an allocation
 * table. Construction checks the header, then loads the table and, through it, the directory. A
 * lookup walks the directory tree from the root entry to find a stream's first sector and length,
 * and its bytes are then gathered along a chain. Streams shorter than the header's cutoff lie in
 * small sectors inside a container stream, with a table of their own. Failed checks throw through
 * fail().
 */
#include "CompoundFile.h"

#include <QSet>
#include <QtEndian>
#include <vector>

namespace korvane {

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr int DirectoryEntrySize = 128;

[[noreturn]] void fail(const QString& detail) {
    throw ECompoundFileError(detail);
}

} // namespace

class TCompoundFile::Reader {
public:
    explicit Reader(const QByteArray& file) : FFile(file) {
        // The fixed header fields end at 0x4C + 4 * 109 = 512, so this length check keeps every
        // later header read within the file.
        if (file.size() < 512 || !file.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
            fail(QStringLiteral("нет заголовка составного файла"));
        const int shift = u16(0x1E);
        if (shift != 9 && shift != 12)
            fail(QStringLiteral("неверный размер сектора"));
        FSectorSize = 1 << shift;
        FMiniSectorSize = 1 << std::min(u16(0x20), 12);
        FMiniCutoff = u32(0x38);
        // Rounded up so that a cut last sector counts, and the header's block is included: 1300
        // bytes in sectors of 512 give 3.
        FSectorCount = quint32((file.size() + FSectorSize - 1) / FSectorSize);
        // The table has to come first, because the directory is itself a chain followed through
        // it.
        readFat();
        FDirectory = readChain(u32(0x30), FFat);
    }

    QByteArray stream(const QStringList& names) const {
        const int entry = findInRoot(names);
        if (entry < 0)
            fail(QStringLiteral("нет потока %1").arg(names.join(QLatin1String(", "))));
        const quint32 start = entryU32(entry, 116);
        const quint32 size = entryU32(entry, 120);
        if (size > quint32(FFile.size()))
            fail(QStringLiteral("неверная длина потока"));
        // The cutoff decides which table the start number belongs to; the same number means a
        // different place in each.
        if (size < FMiniCutoff)
            return miniStream(start, size);
        return readChain(start, FFat, size);
    }

private:
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(FFile.constData() + at); }
    int u16(qsizetype at) const { return qFromLittleEndian<quint16>(FFile.constData() + at); }

    // A sector's bytes; the last sector of a file may be cut short and is padded.
    QByteArray sector(quint32 id) const {
        // Sector 0 lies after the header, which takes up one sector's room, hence the + 1: with
        // 512-byte sectors, sector 1 starts at 1024.
        const qint64 offset = (qint64(id) + 1) * FSectorSize;
        if (id >= FSectorCount || offset >= FFile.size())
            fail(QStringLiteral("сектор %1 за концом файла").arg(id));
        QByteArray bytes = FFile.mid(offset, FSectorSize);
        bytes.resize(FSectorSize, '\0');
        return bytes;
    }

    // The header lists the first 109 table sectors; further numbers come from a chain of list
    // sectors, each ending with the number of the next. A 512-byte list sector thus gives 127
    // numbers.
    void readFat() {
        const quint32 fatSectors = u32(0x2C);
        if (fatSectors > FSectorCount)
            fail(QStringLiteral("неверное число секторов таблицы размещения"));
        std::vector<quint32> ids;
        for (quint32 i = 0; i < std::min<quint32>(fatSectors, 109); ++i)
            ids.push_back(u32(0x4C + 4 * i));
        quint32 difat = u32(0x44);
        const quint32 perDifat = FSectorSize / 4 - 1;
        for (quint32 steps = 0; ids.size() < fatSectors && difat < EndOfChain; ++steps) {
            if (steps > FSectorCount)
                fail(QStringLiteral("зацикленная цепочка секторов"));
            const QByteArray s = sector(difat);
            for (quint32 i = 0; i < perDifat && ids.size() < fatSectors; ++i)
                ids.push_back(qFromLittleEndian<quint32>(s.constData() + 4 * i));
            difat = qFromLittleEndian<quint32>(s.constData() + 4 * perDifat);
        }
        if (ids.size() < fatSectors)
            fail(QStringLiteral("таблица размещения неполна"));
        // The sectors are joined in listed order, since a position in FFat is a sector number and
        // the value there is the sector that follows it.
        FFat.reserve(ids.size() * (FSectorSize / 4));
        for (quint32 id : ids) {
            const QByteArray s = sector(id);
            for (int i = 0; i < FSectorSize / 4; ++i)
                FFat.push_back(qFromLittleEndian<quint32>(s.constData() + 4 * i));
        }
    }

    // Follows a chain of the table; `size` (when given) cuts the result to the stream's length.
    QByteArray readChain(quint32 start, const std::vector<quint32>& table, qint64 size = -1,
                         const QByteArray* miniContainer = nullptr) const {
        const int unit = miniContainer ? FMiniSectorSize : FSectorSize;
        // A chain longer than the sectors there are runs in a circle.
        const qint64 longest = miniContainer ? miniContainer->size() / unit : qint64(FSectorCount);
        QByteArray out;
        quint32 id = start;
        for (qint64 steps = 0; id != EndOfChain; ++steps) {
            // Stops as soon as enough bytes are gathered, so the rest of the chain is not looked
            // at: 5000 bytes take ten sectors of 512, and the 5120 bytes are cut below. With size
            // 0 even the start number goes unused.
            if (size >= 0 && out.size() >= size)
                break;
            // Special markers other than EndOfChain are larger than the table and end here too.
            if (id >= table.size() || steps > longest)
                fail(QStringLiteral("неверная цепочка секторов"));
            if (miniContainer) {
                const qint64 offset = qint64(id) * unit;
                if (offset + unit > miniContainer->size())
                    fail(QStringLiteral("мини-сектор за концом потока"));
                out += miniContainer->mid(offset, unit);
            } else {
                out += sector(id);
            }
            id = table[id];
        }
        if (size >= 0) {
            if (out.size() < size)
                fail(QStringLiteral("поток короче своей длины"));
            out.truncate(size);
        }
        return out;
    }

    // The container's start and length stand in the root entry, number 0, and the small sectors'
    // table is a chain of ordinary sectors. Both are read again on each call.
    QByteArray miniStream(quint32 start, quint32 size) const {
        if (size == 0)
            return {};
        const QByteArray container = readChain(entryU32(0, 116), FFat, entryU32(0, 120));
        const QByteArray miniFatBytes = readChain(u32(0x3C), FFat);
        std::vector<quint32> miniFat(miniFatBytes.size() / 4);
        for (size_t i = 0; i < miniFat.size(); ++i)
            miniFat[i] = qFromLittleEndian<quint32>(miniFatBytes.constData() + 4 * i);
        return readChain(start, miniFat, size, &container);
    }

    int entryCount() const { return int(FDirectory.size() / DirectoryEntrySize); }
    quint32 entryU32(int entry, int at) const {
        if (entry < 0 || entry >= entryCount())
            fail(QStringLiteral("неверная запись каталога"));
        return qFromLittleEndian<quint32>(FDirectory.constData() + entry * DirectoryEntrySize + at);
    }
    // The length at offset 64 is in bytes of UTF-16 and is capped at the 64 the name field holds.
    // The entry number is not checked here, so callers must do it first.
    QString entryName(int entry) const {
        const char* base = FDirectory.constData() + entry * DirectoryEntrySize;
        const int bytes = std::min<int>(qFromLittleEndian<quint16>(base + 64), 64);
        QString name;
        for (int i = 0; i + 1 < bytes; i += 2) {
            const char16_t c = qFromLittleEndian<quint16>(base + i);
            if (c == 0)
                break;
            name += QChar(c);
        }
        return name;
    }
    int entryType(int entry) const {
        return quint8(FDirectory.at(qsizetype(entry) * DirectoryEntrySize + 66));
    }

public:
    // Walks the tree of the root storage's children.
    int findInRoot(const QStringList& names) const {
        if (entryCount() == 0)
            fail(QStringLiteral("пустой каталог"));
        // Offset 76 of the root entry is the top of its children's tree; 68 and 72 below are an
        // entry's two siblings. A nested storage's own children are not followed, so only the
        // root's streams are found.
        std::vector<quint32> pending{entryU32(0, 76)};
        QSet<quint32> seen;
        int found = -1, foundRank = int(names.size());
        while (!pending.empty()) {
            const quint32 id = pending.back();
            pending.pop_back();
            if (id == NoStream)
                continue;
            // An entry reached twice means the links run in a circle, which would keep this loop
            // going forever.
            if (id >= quint32(entryCount()) || seen.contains(id))
                fail(QStringLiteral("неверное дерево каталога"));
            seen.insert(id);
            pending.push_back(entryU32(int(id), 68));
            pending.push_back(entryU32(int(id), 72));
            if (entryType(int(id)) != 2)
                continue;
            // Only names ranked ahead of the present match are tried. With two names, finding the
            // second leaves just the first to look for, so the order of names decides, not the
            // order in the tree.
            for (int rank = 0; rank < foundRank; ++rank) {
                if (entryName(int(id)).compare(names[rank], Qt::CaseInsensitive) == 0) {
                    found = int(id);
                    foundRank = rank;
                }
            }
        }
        return found;
    }

    const QByteArray& FFile;
    int FSectorSize = 512;
    int FMiniSectorSize = 64;
    quint32 FMiniCutoff = 4096;
    quint32 FSectorCount = 0;
    std::vector<quint32> FFat;
    QByteArray FDirectory;
};

TCompoundFile::TCompoundFile(const QByteArray& file) : FReader(std::make_unique<Reader>(file)) {}

// Defined here because unique_ptr needs the complete Reader to delete it, and the header only
// declares that class.
TCompoundFile::~TCompoundFile() = default;

bool TCompoundFile::hasStream(const QString& name) const {
    // A damaged directory tree throws here rather than giving false.
    return FReader->findInRoot({name}) >= 0;
}

QByteArray TCompoundFile::stream(const QStringList& names) const {
    return FReader->stream(names);
}

QByteArray ReadCompoundStream(const QByteArray& file, const QStringList& names) {
    return TCompoundFile(file).stream(names);
}

} // namespace korvane
