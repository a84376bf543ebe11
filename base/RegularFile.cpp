/*
 * Reads and replaces whole files named by a user, reporting failures as EFileError with a Russian
 * message. Reading opens the file, checks the open descriptor and then collects bytes up to the
 * limit. Writing first finds the real target behind any links and then hands the bytes to
 * QSaveFile. For paths outside the program's resources, both directions consult the off-limits
 * list before opening anything.
 */
#include "RegularFile.h"

#include "OffLimitsFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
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

// The system's own texts are English on most systems; the operator reads Russian.
QString systemError(int error) {
    return SystemErrorText(error);
}

QString fileDeviceError(const QFileDevice& file) {
    switch (file.error()) {
    case QFileDevice::NoError:
        break;
    case QFileDevice::ReadError:
        return QStringLiteral("ошибка чтения с диска");
    case QFileDevice::WriteError:
        return QStringLiteral("ошибка записи на диск (нет места или нет прав)");
    case QFileDevice::ResourceError:
        return QStringLiteral("не хватает места на диске или ресурсов системы");
    case QFileDevice::PermissionsError:
        return QStringLiteral("нет прав на файл");
    case QFileDevice::OpenError:
        return QStringLiteral("файл не открывается (его нет, нет прав на него или на его папку)");
    case QFileDevice::AbortError:
    case QFileDevice::TimeOutError:
    case QFileDevice::UnspecifiedError:
    case QFileDevice::FatalError:
    case QFileDevice::RenameError:
    case QFileDevice::PositionError:
    case QFileDevice::ResizeError:
    case QFileDevice::RemoveError:
    case QFileDevice::CopyError:
        return QStringLiteral("ошибка файловой системы");
    }
    return QStringLiteral("неизвестная ошибка");
}

// Closes the descriptor on every path.
class Descriptor {
public:
    explicit Descriptor(int fd) : FFd(fd) {}
    ~Descriptor() {
        // A failed open leaves -1 here, which must not be passed to close.
        if (FFd >= 0)
            ::close(FFd);
    }
    // A copy would close the same number twice, possibly after the system had given it to another
    // file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return FFd; }

private:
    int FFd;
};

} // namespace

QString SystemErrorText(int error) {
    switch (error) {
    case ENOENT:
        return QStringLiteral("файл или папка не найдены");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на чтение файла или его папки");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case EISDIR:
        return QStringLiteral("это папка");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок в пути");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода (диск или сеть)");
    case ENOSPC:
        return QStringLiteral("нет места на диске");
    case EROFS:
        return QStringLiteral("диск только для чтения");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case ENOMEM:
        return QStringLiteral("не хватает памяти");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят другой программой");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("устройство недоступно");
    default:
        // A code with no text of its own keeps its number, so the cause can still be looked up.
        return QStringLiteral("системная ошибка %1").arg(error);
    }
}

QByteArray ReadRegularFile(const QString& path, qint64 maxBytes) {
    const auto tooLarge = [&] {
        // The limit is shown in whole megabytes, rounded down: 33554432 bytes appear as 32.
        return EFileError(EFileError::Kind::TooLarge, QStringLiteral("Файл «%1» больше %2 МБ")
                                                          .arg(shown(path))
                                                          .arg(maxBytes / (1024 * 1024)));
    };
    // A file built into the program (":/...") is never a FIFO or a device.
    if (path.startsWith(QLatin1Char(':'))) {
        // Resources skip the off-limits and file type checks, but the size limit still holds.
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly))
            throw EFileError(EFileError::Kind::CannotOpen,
                             QStringLiteral("Не удалось открыть файл «%1»: %2")
                                 .arg(path, fileDeviceError(resource)));
        if (resource.size() > maxBytes)
            throw tooLarge();
        return resource.readAll();
    }
    RefuseOffLimits(path);
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        // Saved first, because the stat below may overwrite errno. A socket cannot be opened at
        // all, so its type is asked by name here to give the more exact refusal.
        const int error = errno;
        struct stat info {};
        if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            throw notRegular(path);
        throw EFileError(EFileError::Kind::CannotOpen,
                         QStringLiteral("Не удалось открыть файл «%1»: %2")
                             .arg(shown(path), systemError(error)));
    }
    struct stat info {};
    // Asked of the descriptor, not the name, so the answer holds for the file actually opened even
    // if the name has since passed to another. A folder opens for reading without error and is
    // refused here.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw notRegular(path);
    if (info.st_size > maxBytes)
        throw tooLarge();
    // The file may grow while it is read: never more than the limit.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // A full buffer does not prove the end of the file, so it grows until read returns 0. With
        // a limit of 1 MB, a 10000-byte file fills its buffer, which doubles to 20000; the next
        // read gives 0 and the unused tail is cut off. An empty file starts with 4096. The cap of
        // maxBytes + 1 leaves room for the one byte that proves the file too large. The buffer
        // must grow each time, since a read into no space would also return 0 and pass for the
        // end.
        if (total == bytes.size()) {
            if (total > maxBytes)
                throw tooLarge();
            bytes.resize(std::min<qint64>(maxBytes + 1, std::max<qint64>(total * 2, 4096)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + total, size_t(bytes.size() - total));
        // A signal interrupted the read before any byte arrived, so it is repeated.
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
        // Follows the whole chain of links; the result is empty when the final file does not
        // exist.
        const QString resolved = target.canonicalFilePath();
        if (resolved.isEmpty())
            throw EFileError(
                EFileError::Kind::CannotOpen,
                QStringLiteral("Ссылка «%1» указывает на несуществующий файл").arg(shown(path)));
        target = QFileInfo(resolved);
    }
    // A target that does not exist yet passes, since writing will create it.
    if (target.exists() && !target.isFile())
        throw notRegular(path);
    return target.absoluteFilePath();
}

void WriteRegularFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(RegularWriteTarget(path));
    // The steps stop at the first failure, and a short write counts as one. Without a commit
    // QSaveFile discards its temporary file, so the old content stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EFileError(EFileError::Kind::CannotOpen,
                         QStringLiteral("Не удалось записать файл «%1»: %2")
                             .arg(shown(path), fileDeviceError(file)));
}

} // namespace korvane
