/*
 * Reads and replaces files named by a user, accepting only regular files that are not held off
 * limits. Reading opens the file first and then judges the open descriptor, so the checks and the
 * bytes concern the same file. Writing first resolves the path to its real target with
 * RegularWriteTarget() and then replaces that target through a temporary file. Refusals and
 * failures leave as EFileError, whose kind tells them apart.
 */
#include "RegularFile.h"

#include "OffLimitsFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

EFileError notRegular(const QString& path) {
    return EFileError(EFileError::Kind::NotRegular,
                      QStringLiteral("«%1» не является обычным файлом (это папка, канал, "
                                     "устройство или сокет)")
                          .arg(shown(path)));
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor on every path.
class Descriptor {
public:
    explicit Descriptor(int fd) : FFd(fd) {}
    ~Descriptor() {
        if (FFd >= 0)
            ::close(FFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return FFd; }

private:
    int FFd;
};

} // namespace

QByteArray ReadRegularFile(const QString& path, qint64 maxBytes) {
    const auto tooLarge = [&] {
        return EFileError(EFileError::Kind::TooLarge, QStringLiteral("Файл «%1» больше %2 МБ")
                                                          .arg(shown(path))
                                                          .arg(maxBytes / (1024 * 1024)));
    };
    // A file built into the program (":/...") is never a FIFO or a device.
    if (path.startsWith(QLatin1Char(':'))) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly))
            throw EFileError(EFileError::Kind::CannotOpen,
                             QStringLiteral("Не удалось открыть файл «%1»: %2")
                                 .arg(path, resource.errorString()));
        if (resource.size() > maxBytes)
            throw tooLarge();
        return resource.readAll();
    }
    RefuseOffLimits(path);
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        // Saved at once, because the stat() below may overwrite errno.
        const int error = errno;
        struct stat info {};
        // Some special files, such as sockets, cannot be opened at all; this gives them the same
        // refusal as those that can.
        if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            throw notRegular(path);
        throw EFileError(EFileError::Kind::CannotOpen,
                         QStringLiteral("Не удалось открыть файл «%1»: %2")
                             .arg(shown(path), systemError(error)));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw notRegular(path);
    if (info.st_size > maxBytes)
        throw tooLarge();
    // The file may grow while it is read: never more than the limit.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // A full buffer does not prove the end of the file, and a read of zero bytes would look
        // like one, so the buffer must grow first. With a limit of 100 and a file of 10 bytes it
        // grows from 10 to 101; the next read returns 0 and the result is cut back to 10. The one
        // byte above the limit is what reveals a file that has grown too large.
        if (total == bytes.size()) {
            if (total > maxBytes)
                throw tooLarge();
            bytes.resize(std::min<qint64>(maxBytes + 1, std::max<qint64>(total * 2, 4096)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + total, size_t(bytes.size() - total));
        // A signal interrupted the read before any byte arrived; nothing is lost by trying again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EFileError(EFileError::Kind::CannotOpen,
                             QStringLiteral("Не удалось прочитать файл «%1»: %2")
                                 .arg(shown(path), systemError(errno)));
        if (n == 0)
            break;
        total += n;
    }
    if (total > maxBytes)
        throw tooLarge();
    bytes.truncate(total);
    return bytes;
}

QString RegularWriteTarget(const QString& path) {
    RefuseOffLimits(path);
    QFileInfo target(path);
    if (target.isSymLink()) {
        const QString resolved = target.canonicalFilePath();
        // canonicalFilePath() is empty when the link's target does not exist.
        if (resolved.isEmpty())
            throw EFileError(
                EFileError::Kind::CannotOpen,
                QStringLiteral("Ссылка «%1» указывает на несуществующий файл").arg(shown(path)));
        target = QFileInfo(resolved);
    }
    // A path that does not exist yet passes: writing creates it.
    if (target.exists() && !target.isFile())
        throw notRegular(path);
    return target.absoluteFilePath();
}

void WriteRegularFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(RegularWriteTarget(path));
    // The order counts: commit() renames the temporary file over the target, so it runs only after
    // every byte was accepted. On any failure before that the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EFileError(EFileError::Kind::CannotOpen,
                         QStringLiteral("Не удалось записать файл «%1»: %2")
                             .arg(shown(path), file.errorString()));
}

} // namespace korvane
