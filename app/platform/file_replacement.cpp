#include "platform/file_replacement.h"

#include "platform/runtime_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvic {
namespace {

// Links followed before a chain counts as a loop (as many as the system
// follows itself).
constexpr int kMaxLinks = 40;

// The file as the caller named it, and the number its failures raise.
struct Shown {
    QString name;
    int32_t number;
};

QString operator+(const QString& text, const Shown& shown)
{
    return text + shown.name;
}

QString operator+(const Shown& shown, const QString& text)
{
    return shown.name + text;
}

[[noreturn]] void failSaving(const Shown& shown, const QString& reason)
{
    RaiseError(shown.number, QStringLiteral("Cannot save ") + shown.name + QStringLiteral(": ") +
                                 reason);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// ---- the file a name stands for ----

// The file at the end of path's chain of symbolic links, its folder
// resolved too. A relative link is read from the link's own folder. Fails
// naming shown when the folder is missing or the links loop.
QString finalFile(const QString& path, const Shown& shown)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int links = 0;; ++links) {
        const QFileInfo name(current);
        const QString folder = name.absolutePath();
        char resolved[PATH_MAX];
        if (!::realpath(QFile::encodeName(folder).constData(), resolved)) {
            const int error = errno;
            if (error == ELOOP)
                failSaving(shown, QStringLiteral("its links lead round in a loop and never "
                                                 "reach a file."));
            if (error == ENOENT || error == ENOTDIR)
                failSaving(shown, QStringLiteral("the folder ") + folder +
                                      QStringLiteral(" does not exist."));
            failSaving(shown, systemError(error));
        }
        QString file = QFile::decodeName(resolved);
        if (!file.endsWith(QLatin1Char('/')))
            file += QLatin1Char('/');
        file += name.fileName();
        const QByteArray encoded = QFile::encodeName(file);
        struct stat info;
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return file;
        if (links == kMaxLinks)
            failSaving(shown, QStringLiteral("its links lead round in a loop and never "
                                             "reach a file."));
        char target[PATH_MAX];
        const ssize_t length = ::readlink(encoded.constData(), target, sizeof target - 1);
        if (length < 0)
            failSaving(shown, systemError(errno));
        const QString next = QFile::decodeName(QByteArray(target, static_cast<int>(length)));
        current = next.startsWith(QLatin1Char('/'))
                      ? next
                      : QFileInfo(file).absolutePath() + QLatin1Char('/') + next;
    }
}

bool modeIsReadOnly(const QString& file)
{
    const QByteArray encoded = QFile::encodeName(file);
    struct stat info;
    if (::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The mode is read as well as asked: the superuser may write any file.
    return (info.st_mode & 0222) == 0 || ::access(encoded.constData(), W_OK) != 0;
}

// ---- the temporary file beside the target ----

// name shortened (by whole characters) so that it and extra bytes more stay
// within the folder's longest name.
QString shortenedName(const QString& folder, const QString& name, int extra)
{
    long nameMax = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    const int room = static_cast<int>(std::min<long>(nameMax, 4096)) - extra;
    QString kept = name;
    while (!kept.isEmpty() && QFile::encodeName(kept).size() > room) {
        kept.chop(1);
        if (!kept.isEmpty() && kept.back().isHighSurrogate())
            kept.chop(1);
    }
    return kept;
}

QString inFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// ".<name>.XXXXXX", the name shortened so that the whole stays within the
// folder's longest name.
QByteArray partTemplate(const QString& folder, const QString& name)
{
    return QFile::encodeName(inFolder(folder, QLatin1Char('.') + shortenedName(folder, name, 8))) +
           ".XXXXXX";
}

// A file made for one save and removed again unless kept. It is made
// with a creation mode, from which the kernel takes the umask away, so
// that the process's umask is read and changed by nobody here.
class PartFile {
public:
    // Makes the file; false with errno set when it cannot be made.
    bool make(const QString& folder, const QString& name, mode_t creationMode)
    {
        static const char kLetters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        const QByteArray pattern = partTemplate(folder, name);
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray path = pattern;
            for (qsizetype i = path.size() - 6; i < path.size(); ++i)
                path[i] = kLetters[QRandomGenerator::system()->bounded(62)];
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                                  creationMode);
            if (fd >= 0) {
                m_fd = fd;
                m_path = QFile::decodeName(path);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        errno = EEXIST;
        return false;
    }
    ~PartFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty())
            ::unlink(QFile::encodeName(m_path).constData());
    }
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    const QString& path() const { return m_path; }
    int fd() const { return m_fd; }
    void keep() { m_path.clear(); }
    // The file has been given another name, which goes with it.
    void renamed(const QString& path) { m_path = path; }

private:
    QString m_path;
    int m_fd = -1;
};

// The mode a file beside the target is made with: a new workbook gets what
// any new file gets (0666 less the umask); one that replaces a file starts
// no wider than the old file (the owner may write it, so that the
// workbook can be written into it) and takes the old mode when complete.
mode_t creationMode(const struct stat* replaced)
{
    return replaced ? (replaced->st_mode & 0666) | 0600 : 0666;
}

// Whether a new file put in place of the old one by a rename would change
// what the old one was: other names (hard links) of the old file would
// keep the old workbook, and the new file would be the saver's, in the
// saver's (or the folder's) group, where the old one belongs to others.
bool renameWouldSplit(const struct stat& old, int newFile)
{
    struct stat made;
    if (::fstat(newFile, &made) != 0)
        return true;
    return old.st_nlink > 1 || made.st_uid != old.st_uid || made.st_gid != old.st_gid;
}

bool syncFile(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// ---- writing over a file in place ----

using Stage = InPlaceSaveSeam::Stage;

InPlaceSaveSeam* g_inPlaceSeam = nullptr;

InPlaceSaveSeam& inPlaceSeam()
{
    static InPlaceSaveSeam systemCalls;
    return g_inPlaceSeam ? *g_inPlaceSeam : systemCalls;
}

// Writes size bytes of data at offset; false with errno set.
bool writeAt(Stage stage, int fd, const char* data, qsizetype size, off_t offset)
{
    for (qsizetype done = 0; done < size;) {
        const ssize_t put = inPlaceSeam().write(stage, fd, data + done,
                                                static_cast<size_t>(size - done),
                                                offset + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        done += put;
    }
    return true;
}

// Reads size bytes at offset into data; false with errno set (EIO where
// the file ends before).
bool readAt(Stage stage, int fd, char* data, qsizetype size, off_t offset)
{
    for (qsizetype done = 0; done < size;) {
        const ssize_t got = inPlaceSeam().read(stage, fd, data + done,
                                               static_cast<size_t>(size - done),
                                               offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0) {
            errno = EIO;
            return false;
        }
        done += got;
    }
    return true;
}

constexpr qsizetype kPiece = 65536;

// Makes to a synced copy of the first size bytes of from; false with errno
// set.
bool copyContents(Stage stage, int from, int to, off_t size)
{
    QByteArray buffer(kPiece, Qt::Uninitialized);
    for (off_t at = 0; at < size;) {
        const auto piece = static_cast<qsizetype>(std::min<off_t>(kPiece, size - at));
        if (!readAt(stage, from, buffer.data(), piece, at) ||
            !writeAt(stage, to, buffer.constData(), piece, at))
            return false;
        at += piece;
    }
    return ::ftruncate(to, size) == 0 && ::fsync(to) == 0;
}

// The file's size; false with errno set when it cannot be read.
bool fileSize(int fd, off_t& size)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    size = info.st_size;
    return true;
}

// What reading the file fd back finds wrong: empty when it holds exactly
// the size bytes that expected(buffer, length, offset) puts into a buffer.
QString readBackFault(Stage stage, int fd, off_t size,
                      const std::function<bool(char*, qsizetype, off_t)>& expected)
{
    off_t onDisk = 0;
    if (!fileSize(fd, onDisk))
        return systemError(errno);
    if (onDisk != size)
        return QStringLiteral("it was read back %1 bytes long instead of %2")
            .arg(static_cast<qint64>(onDisk))
            .arg(static_cast<qint64>(size));
    QByteArray read(kPiece, Qt::Uninitialized);
    QByteArray wanted(kPiece, Qt::Uninitialized);
    for (off_t at = 0; at < size;) {
        const auto piece = static_cast<qsizetype>(std::min<off_t>(kPiece, size - at));
        if (!expected(wanted.data(), piece, at) || !readAt(stage, fd, read.data(), piece, at))
            return systemError(errno);
        if (std::memcmp(read.constData(), wanted.constData(), static_cast<size_t>(piece)) != 0)
            return QStringLiteral("what was read back from it differs from what was written");
        at += piece;
    }
    return QString();
}

// Gives the file at from the name that says what it holds, in folder:
// name + ending, or name + ending + "-2", "-3" ... where that is taken, the
// name shortened to fit the folder. A name taken is never replaced. The
// new path, or an empty text with errno set.
QString giveTellingName(const QString& from, const QString& folder, const QString& name,
                        const QString& ending)
{
    const QString kept =
        shortenedName(folder, name, static_cast<int>(QFile::encodeName(ending).size()) + 3);
    const QByteArray source = QFile::encodeName(from);
    for (int n = 1; n < 100; ++n) {
        QString candidate = inFolder(folder, kept + ending);
        if (n > 1)
            candidate += QLatin1Char('-') + QString::number(n);
        const QByteArray target = QFile::encodeName(candidate);
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return QString();
        // A file system that cannot rename without replacing: a second
        // name, which is refused where taken, then the first removed.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return candidate;
        }
        if (errno != EEXIST)
            return QString();
    }
    errno = EEXIST;
    return QString();
}

// Whether a failure to make a file means the folder takes no new file.
bool folderRefusesFiles(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// Copies the size bytes of file (open as fd) to a backup named after name
// beside it in folder or, where folder takes no new file, in the temp
// folder. The copy is made under a hidden name and synced before it takes
// its telling name, and the folder is synced: a backup name holds a whole
// copy, on disk. Empty when made; else what went wrong, naming the folder.
QString makeBackup(PartFile& backup, int fd, off_t size, const QString& folder,
                   const QString& name)
{
    QString where = folder;
    bool made = backup.make(where, name + QStringLiteral(".backup"), 0600);
    if (!made && folderRefusesFiles(errno)) {
        where = QDir::tempPath();
        made = backup.make(where, name + QStringLiteral(".backup"), 0600);
    }
    if (made && copyContents(Stage::Backup, fd, backup.fd(), size)) {
        const QString path = giveTellingName(backup.path(), where, name, QStringLiteral(".backup"));
        if (!path.isEmpty()) {
            backup.renamed(path);
            if (syncFile(where))
                return QString();
        }
    }
    return systemError(errno) + QStringLiteral(", in ") + where;
}

// Writes bytes over the file fd from its start, synced; empty when it
// reads back the same, else what went wrong. The space is reserved first
// where the file system can, so that a full disk stops the write before
// its first byte.
QString writeOver(int fd, const QByteArray& bytes)
{
    const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
        return systemError(reserved);
    if (!writeAt(Stage::Write, fd, bytes.constData(), bytes.size(), 0) ||
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0)
        return systemError(errno);
    return readBackFault(Stage::Write, fd, static_cast<off_t>(bytes.size()),
                         [&](char* wanted, qsizetype piece, off_t at) {
                             std::memcpy(wanted, bytes.constData() + at, static_cast<size_t>(piece));
                             return true;
                         });
}

// Writes the backup's size bytes back over the file fd, synced; empty
// when it reads back the same as the backup, else what went wrong.
QString restoreFrom(int fd, const PartFile& backup, off_t size)
{
    if (!copyContents(Stage::Restore, backup.fd(), fd, size))
        return systemError(errno);
    return readBackFault(Stage::Restore, fd, size, [&](char* wanted, qsizetype piece, off_t at) {
        return readAt(Stage::Restore, backup.fd(), wanted, piece, at);
    });
}

// Writes bytes, the complete workbook staged in staged, over an existing
// file in place, so that every name of the file sees it. The old workbook
// is copied to a backup first; a write that fails, or that reads back
// otherwise, is undone from the backup, and the backup and the staged
// workbook are removed only when the file holds one of the two whole.
void writeInPlace(const QString& file, const QByteArray& bytes, PartFile& staged,
                  const Shown& shown)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        failSaving(shown, systemError(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat old;
    if (::fstat(fd, &old) != 0)
        failSaving(shown, systemError(errno));

    const QFileInfo target(file);
    PartFile backup;
    const QString backupFault =
        makeBackup(backup, fd, old.st_size, target.absolutePath(), target.fileName());
    if (!backupFault.isEmpty())
        failSaving(shown, QStringLiteral("the old workbook could not be copied to a backup (") +
                              backupFault + QStringLiteral("), so ") + shown +
                              QStringLiteral(" was not written over and holds it still."));

    const QString fault = writeOver(fd, bytes);
    if (fault.isEmpty())
        return;  // the backup and the staged workbook go
    const QString restoreFault = restoreFrom(fd, backup, old.st_size);
    if (restoreFault.isEmpty())
        failSaving(shown, fault + QStringLiteral(". ") + shown +
                              QStringLiteral(" holds the old workbook still."));

    // Neither workbook is whole in the file: both stay where the message
    // says, the new one under a name that says what it is where it can.
    const QString oldKept = backup.path();
    backup.keep();
    const QString newPath = giveTellingName(staged.path(), QFileInfo(staged.path()).absolutePath(),
                                            target.fileName(), QStringLiteral(".new"));
    if (!newPath.isEmpty())
        staged.renamed(newPath);
    const QString newKept = staged.path();
    ::fsync(staged.fd());
    syncFile(QFileInfo(newKept).absolutePath());
    staged.keep();
    const QString damaged = old.st_nlink > 1
                                ? shown + QStringLiteral(" and the file's other names hold")
                                : shown + QStringLiteral(" holds");
    failSaving(shown, fault + QStringLiteral(". Putting the old workbook back failed too (") +
                          restoreFault + QStringLiteral("), so ") + damaged +
                          QStringLiteral(" neither workbook whole. The old workbook is in ") +
                          oldKept + QStringLiteral(" and the new one in ") + newKept +
                          QStringLiteral(": copy the one you want over ") + shown +
                          QStringLiteral("."));
}

}  // namespace

ssize_t InPlaceSaveSeam::write(Stage, int fd, const char* data, size_t size, off_t offset)
{
    return ::pwrite(fd, data, size, offset);
}

ssize_t InPlaceSaveSeam::read(Stage, int fd, char* data, size_t size, off_t offset)
{
    return ::pread(fd, data, size, offset);
}

InPlaceSaveSeam* setInPlaceSaveSeam(InPlaceSaveSeam* seam)
{
    InPlaceSaveSeam* previous = g_inPlaceSeam;
    g_inPlaceSeam = seam;
    return previous;
}

struct FileReplacement::State {
    Shown shown;
    QString target;  // the file at the end of the links
    QString folder;  // the target's
    bool replaceReadOnly = false;
    bool exists = false;
    bool replaces = false;  // an existing regular file is replaced
    struct stat old {};
    PartFile staged;
    QString stagingFolder;
    // No file can be made in the target's folder: the staged file is in
    // the temp folder, and the target is written in place.
    bool elsewhere = false;
    int folderError = 0;
};

FileReplacement::FileReplacement(const QString& path, ReadOnlyFile readOnly, int32_t errorNumber)
    : m(std::make_unique<State>())
{
    // Messages name the file as the user gave it.
    m->shown = Shown{QFileInfo(path).absoluteFilePath(), errorNumber};
    const Shown& shown = m->shown;
    // Through links, the file at the end of the chain is the one replaced.
    m->target = finalFile(path, shown);
    const QFileInfo target(m->target);
    m->folder = target.absolutePath();
    if (target.isDir())
        failSaving(shown, QStringLiteral("it is a folder."));
    m->exists = target.exists();
    m->replaceReadOnly = readOnly == ReadOnlyFile::Replace;
    if (m->exists && !m->replaceReadOnly && modeIsReadOnly(m->target))
        failSaving(shown, QStringLiteral("the file is read-only."));

    // Written beside the target, so that the rename cannot cross file
    // systems; removed again when anything fails.
    m->replaces = m->exists && target.isFile() &&
                  ::stat(QFile::encodeName(m->target).constData(), &m->old) == 0;
    if (m->staged.make(m->folder, target.fileName(), creationMode(m->replaces ? &m->old : nullptr))) {
        m->stagingFolder = m->folder;
        return;
    }
    const int error = errno;
    // No file can be made in the folder: an existing file is written in
    // place, from complete contents made in the temp folder.
    if (m->exists && target.isFile() && (error == EACCES || error == EPERM || error == EROFS)) {
        const QString temp = QDir::tempPath();
        if (!m->staged.make(temp, target.fileName(), 0600))
            failSaving(shown, systemError(error));
        m->stagingFolder = temp;
        m->elsewhere = true;
        return;
    }
    failSaving(shown, systemError(error));
}

FileReplacement::~FileReplacement() = default;

const QString& FileReplacement::shown() const
{
    return m->shown.name;
}

const QString& FileReplacement::stagedPath() const
{
    return m->staged.path();
}

QString FileReplacement::stagingFolder() const
{
    return m->stagingFolder;
}

void FileReplacement::fail(const QString& reason) const
{
    failSaving(m->shown, reason);
}

void FileReplacement::replace(const QByteArray& bytes)
{
    const Shown& shown = m->shown;
    PartFile& part = m->staged;
    if (m->elsewhere) {
        writeInPlace(m->target, bytes, part, shown);
        return;
    }
    if (m->replaces && renameWouldSplit(m->old, part.fd()) && !modeIsReadOnly(m->target)) {
        // Every name of the file sees the new contents, and its owner and
        // group stay: the complete contents are written over the old ones.
        writeInPlace(m->target, bytes, part, shown);
        return;
    }
    if (m->replaces && ::fchmod(part.fd(), m->old.st_mode & 07777) != 0)
        failSaving(shown, systemError(errno));
    if (::fsync(part.fd()) != 0)
        failSaving(shown, systemError(errno));
    if (std::rename(QFile::encodeName(part.path()).constData(),
                    QFile::encodeName(m->target).constData()) != 0)
        failSaving(shown, systemError(errno));
    part.keep();
    // The new name lasts once the folder is on disk too.
    syncFile(m->folder);
}

bool FileReplacement::isReadOnlyFile(const QString& path)
{
    try {
        return !path.isEmpty() && modeIsReadOnly(finalFile(path, Shown{path, 0}));
    } catch (const RuntimeError&) {
        return false;  // no file there to be read-only
    }
}

}  // namespace tarvic
