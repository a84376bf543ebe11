/*
 * Keeps the process-wide list of files that must not be opened and tells whether a path names one
 * of them. Each TOffLimitsFile holds an entry for its lifetime, and both queries search the list
 * under the same lock. Identity is asked of the file system at query time, so members created
 * after registration are recognised too.
 */
#include "OffLimitsFiles.h"

#include "FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace korvane {

namespace {

struct OffLimits {
    int id;
    QString path;
    QStringList suffixes;
    QString why;
};

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

// Guards the list and the id counter. findEntry returns a pointer into the vector, so its callers
// hold the lock until they are done with it.
QMutex registryLock;
std::vector<OffLimits> registry;
int lastId = 0;

// The file a path names, links followed; nothing when there is none.
std::optional<FileId> fileId(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// A name not yet taken stands for the file it would create: its folder and its name.
bool samePlace(const QFileInfo& candidate, const QFileInfo& member) {
    if (candidate.fileName() != member.fileName())
        return false;
    // A missing folder must not match: two empty ids would compare equal.
    const std::optional<FileId> folder = fileId(candidate.absolutePath());
    return folder && folder == fileId(member.absolutePath());
}

bool isMember(const QString& path, const OffLimits& entry) {
    const std::optional<FileId> candidate = fileId(path);
    for (const QString& suffix : entry.suffixes) {
        const QString member = entry.path + suffix;
        // For an existing candidate, a missing member has no id and cannot match; names are
        // compared only when the candidate does not exist.
        if (candidate ? candidate == fileId(member) : samePlace(QFileInfo(path), QFileInfo(member)))
            return true;
    }
    return false;
}

const OffLimits* findEntry(const QString& path) {
    for (const OffLimits& entry : registry) {
        if (isMember(path, entry))
            return &entry;
    }
    return nullptr;
}

} // namespace

TOffLimitsFile::TOffLimitsFile(const QString& path, const QStringList& suffixes,
                               const QString& why) {
    const QMutexLocker locker(&registryLock);
    FId = ++lastId;
    // Made absolute now, so a later change of the working folder does not move the entry.
    registry.push_back({FId, QFileInfo(path).absoluteFilePath(), suffixes, why});
}

TOffLimitsFile::~TOffLimitsFile() {
    const QMutexLocker locker(&registryLock);
    // Removal goes by id, so a second registration of the same path stays in force.
    std::erase_if(registry, [this](const OffLimits& entry) { return entry.id == FId; });
}

bool IsOffLimits(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')))
        return false;
    const QMutexLocker locker(&registryLock);
    return findEntry(path) != nullptr;
}

void RefuseOffLimits(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')))
        return;
    const QMutexLocker locker(&registryLock);
    if (const OffLimits* entry = findEntry(path))
        throw EFileError(EFileError::Kind::OffLimits,
                         QStringLiteral("Файл «%1» нельзя открыть или перезаписать: %2. Выберите "
                                        "другой файл.")
                             .arg(QDir::toNativeSeparators(path), entry->why));
}

} // namespace korvane
