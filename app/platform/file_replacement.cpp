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
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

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
    return QFile::encodeName(QLatin1Char('.') + shortenedName(folder, name, 8)) + ".XXXXXX";
}

// A name that opens the file fd itself, whatever has become of its names
// meanwhile (the process's own link to it).
QByteArray descriptorName(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// Whether name, in the folder dirFd, is the file of info: a regular file,
// not a link to one, with its device and inode.
bool nameIs(int dirFd, const QByteArray& name, const struct stat& info)
{
    struct stat named;
    return ::fstatat(dirFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(named.st_mode) && named.st_dev == info.st_dev && named.st_ino == info.st_ino;
}

// Whether name, in the folder dirFd, is the file fd.
bool nameIsFile(int dirFd, const QByteArray& name, int fd)
{
    struct stat open;
    return ::fstat(fd, &open) == 0 && nameIs(dirFd, name, open);
}

// The folder at path, opened to make, rename and remove names in it (only
// as a place where it may not be read); -1 with errno set.
int openFolder(const QString& path)
{
    const QByteArray folder = QFile::encodeName(path);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A file made for one save and removed again unless kept. It is made
// with a creation mode, from which the kernel takes the umask away, so
// that the process's umask is read and changed by nobody here. It is made,
// named and removed in its folder as opened, and its name is removed only
// while it still is this file: in a folder others may write, someone may
// have put another file, or a link, under it.
class PartFile {
public:
    // Makes the file in the folder dirFd, whose path is folder; false with
    // errno set when it cannot be made.
    bool make(int dirFd, const QString& folder, const QString& name, mode_t creationMode)
    {
        static const char kLetters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        const QByteArray pattern = partTemplate(folder, name);
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray leaf = pattern;
            for (qsizetype i = leaf.size() - 6; i < leaf.size(); ++i)
                leaf[i] = kLetters[QRandomGenerator::system()->bounded(62)];
            const int fd = ::openat(dirFd, leaf.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                                    creationMode);
            if (fd >= 0) {
                m_dir = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
                if (m_dir < 0) {
                    const int error = errno;
                    ::unlinkat(dirFd, leaf.constData(), 0);
                    ::close(fd);
                    errno = error;
                    return false;
                }
                m_fd = fd;
                m_folder = folder;
                renamed(leaf);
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
        if (!m_name.isEmpty() && isNamed())
            ::unlinkat(m_dir, m_name.constData(), 0);
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_dir >= 0)
            ::close(m_dir);
    }
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Its path, for messages.
    const QString& path() const { return m_path; }
    const QString& folder() const { return m_folder; }
    int fd() const { return m_fd; }
    int dirFd() const { return m_dir; }
    const QByteArray& name() const { return m_name; }
    // Whether its name in its folder still is this file.
    bool isNamed() const { return nameIsFile(m_dir, m_name, m_fd); }
    void keep()
    {
        m_path.clear();
        m_name.clear();
    }
    // The file has been given another name in its folder, which goes with it.
    void renamed(const QByteArray& name)
    {
        m_name = name;
        m_path = inFolder(m_folder, QFile::decodeName(name));
    }

private:
    QString m_path;
    QString m_folder;
    QByteArray m_name;
    int m_fd = -1;
    int m_dir = -1;
};

// The mode a file beside the target is made with: a new workbook gets what
// any new file gets (0666 less the umask); one that replaces a file starts
// The mode a file beside the target is made with: a new file gets what any
// new file gets (0666 less the umask); one that stands for an existing file
// is the saver's alone until it has taken the old file's group (and access
// list), as it may hold the file's contents.
mode_t creationMode(const struct stat* replaced)
{
    return replaced ? 0600 : 0666;
}

// Whether a new file put in place of the old one by a rename would change
// what the old one was: other names (hard links) of the old file would
// keep the old contents, and the new file would be the saver's, in the
// saver's (or the folder's) group, where the old one belongs to others.
// made is the new file as the system made it.
bool renameWouldSplit(const struct stat& old, const struct stat& made)
{
    return old.st_nlink > 1 || made.st_uid != old.st_uid || made.st_gid != old.st_gid;
}

// ---- the seam ----

using Stage = InPlaceSaveSeam::Stage;
using Step = InPlaceSaveSeam::Step;

InPlaceSaveSeam* g_inPlaceSeam = nullptr;

InPlaceSaveSeam& inPlaceSeam()
{
    static InPlaceSaveSeam systemCalls;
    return g_inPlaceSeam ? *g_inPlaceSeam : systemCalls;
}

// Syncs the file fd; false with errno set.
bool syncFd(Stage stage, int fd)
{
    return inPlaceSeam().sync(stage, fd) == 0;
}

// Syncs the folder dirFd, so that the names made or changed in it last;
// false with errno set. A folder opened only as a place is opened again,
// through its descriptor, to be synced.
bool syncFolder(Stage stage, int dirFd)
{
    const int flags = ::fcntl(dirFd, F_GETFL);
    if (flags >= 0 && (flags & O_PATH) == 0)
        return syncFd(stage, dirFd);
    const int fd = ::open(descriptorName(dirFd).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = syncFd(stage, fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// ---- extended attributes and access lists ----

// A file's extended attributes, the access list
// ("system.posix_acl_access") among them, by name.
using Attributes = std::vector<std::pair<QByteArray, QByteArray>>;

constexpr char kAccessList[] = "system.posix_acl_access";

// The attributes of the file at path (not followed if a link); false with
// errno set when they cannot all be read. A file system without
// attributes has none.
bool readAttributes(const QString& path, Attributes& attributes)
{
    attributes.clear();
    const QByteArray file = QFile::encodeName(path);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::llistxattr(file.constData(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        QByteArray names(size, Qt::Uninitialized);
        const ssize_t got = size == 0 ? 0 : ::llistxattr(file.constData(), names.data(), names.size());
        if (got < 0 && errno == ERANGE)
            continue;  // one was added meanwhile
        if (got < 0)
            return false;
        bool changed = false;
        for (const QByteArray& name : names.left(got).split('\0')) {
            if (name.isEmpty())
                continue;
            const ssize_t length = ::lgetxattr(file.constData(), name.constData(), nullptr, 0);
            QByteArray value(std::max<ssize_t>(length, 0), Qt::Uninitialized);
            const ssize_t read = length <= 0 ? length
                                             : ::lgetxattr(file.constData(), name.constData(),
                                                           value.data(), value.size());
            if (read < 0 && (errno == ENODATA || errno == ERANGE)) {
                changed = true;
                break;
            }
            if (read < 0)
                return false;
            attributes.emplace_back(name, value.left(read));
        }
        if (!changed)
            return true;
        attributes.clear();
    }
    errno = EAGAIN;
    return false;
}

// Gives the file fd every attribute; false with errno set when one
// cannot be given.
bool writeAttributes(int fd, const Attributes& attributes)
{
    for (const auto& [name, value] : attributes)
        if (::fsetxattr(fd, name.constData(), value.constData(), static_cast<size_t>(value.size()),
                        0) != 0)
            return false;
    return true;
}

// An access list as the kernel keeps it in "system.posix_acl_access": a
// version (2), then entries of a tag, the permissions and, for the named
// users and groups, their id, each little-endian; sorted by tag, then id.
struct AclEntry {
    enum Tag : uint16_t { Owner = 1, User = 2, OwningGroup = 4, Group = 8, Mask = 0x10, Other = 0x20 };
    uint16_t tag;
    uint16_t permissions;
    uint32_t id;
};
constexpr uint32_t kAclVersion = 2;
constexpr uint32_t kNoId = 0xFFFFFFFFu;

// The entries of an access list; empty when it is malformed.
std::vector<AclEntry> parseAcl(const QByteArray& bytes)
{
    std::vector<AclEntry> entries;
    if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0)
        return entries;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto u16 = [&](qsizetype at) { return uint16_t(p[at] | (p[at + 1] << 8)); };
    const auto u32 = [&](qsizetype at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
    if (u32(0) != kAclVersion)
        return entries;
    for (qsizetype at = 4; at < bytes.size(); at += 8)
        entries.push_back({u16(at), u16(at + 2), u32(at + 4)});
    return entries;
}

QByteArray packAcl(std::vector<AclEntry> entries)
{
    std::sort(entries.begin(), entries.end(), [](const AclEntry& a, const AclEntry& b) {
        return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
    });
    QByteArray bytes;
    const auto put16 = [&](uint32_t v) {
        bytes.append(char(v & 0xFF));
        bytes.append(char((v >> 8) & 0xFF));
    };
    put16(kAclVersion & 0xFFFF);
    put16(kAclVersion >> 16);
    for (const AclEntry& e : entries) {
        put16(e.tag);
        put16(e.permissions);
        put16(e.id & 0xFFFF);
        put16(e.id >> 16);
    }
    return bytes;
}

// The access list that a mode alone stands for.
std::vector<AclEntry> aclOfMode(mode_t mode)
{
    return {{AclEntry::Owner, uint16_t((mode >> 6) & 7), kNoId},
            {AclEntry::OwningGroup, uint16_t((mode >> 3) & 7), kNoId},
            {AclEntry::Other, uint16_t(mode & 7), kNoId}};
}

// acl with an entry for the user owner giving permissions, and no one
// else's effective rights changed: each entry of the group class keeps
// only what the old mask let through, and the mask becomes what those
// entries and the new one give.
std::vector<AclEntry> withUser(std::vector<AclEntry> acl, uint32_t owner, uint16_t permissions)
{
    uint16_t mask = 7;
    bool masked = false;
    for (const AclEntry& e : acl)
        if (e.tag == AclEntry::Mask) {
            mask = e.permissions;
            masked = true;
        }
    std::vector<AclEntry> result;
    uint16_t newMask = permissions;
    for (AclEntry e : acl) {
        if (e.tag == AclEntry::Mask || (e.tag == AclEntry::User && e.id == owner))
            continue;
        if (e.tag == AclEntry::User || e.tag == AclEntry::Group ||
            (e.tag == AclEntry::OwningGroup && masked))
            e.permissions &= mask;
        if (e.tag == AclEntry::User || e.tag == AclEntry::Group || e.tag == AclEntry::OwningGroup)
            newMask |= e.permissions;
        result.push_back(e);
    }
    result.push_back({AclEntry::User, permissions, owner});
    result.push_back({AclEntry::Mask, newMask, kNoId});
    return result;
}

const QByteArray* accessListOf(const Attributes& attributes)
{
    for (const auto& [name, value] : attributes)
        if (name == kAccessList)
            return &value;
    return nullptr;
}

// A file made in a folder with a default access list takes that list
// from the kernel, its mask cut to the creation mode's group bits (none
// for 0600); a mode with group bits given later opens the mask, and every
// user and group the folder's list names may read the file. Where the old
// file has no access list, the one fd was given is taken away, to be
// called before any permission bit is given (where it has one, the caller
// gives that list in its place). Whether fd keeps no list but the old
// file's; false with errno set when the one it was given cannot be taken
// away.
bool dropInheritedAccessList(int fd, const Attributes& attributes)
{
    if (accessListOf(attributes))
        return true;
    return ::fremovexattr(fd, kAccessList) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// Gives a copy of the old file (a backup, or new contents kept beside a
// damaged file), the saver's and 0600 since it was made, the old file's
// group where the saver may set it (its owner too where the saver is the
// superuser), and only then the old file's access list (or none, where it
// has none: not the folder's default) and then its permissions; where the
// group or the list cannot be given it stays the saver's alone (0600). The
// old file's owner, where the copy cannot be theirs, gets an entry of the
// copy's access list. Whether the old file's owner can read the copy.
bool shareLikeOriginal(int fd, const struct stat& old, const Attributes& attributes)
{
    const uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
    if (::fchown(fd, owner, old.st_gid) != 0 && owner != static_cast<uid_t>(-1))
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    struct stat made;
    if (::fstat(fd, &made) != 0)
        return false;
    std::vector<AclEntry> acl;
    if (made.st_gid == old.st_gid) {
        bool listed = true;  // the copy's list is the old file's, or none as the old file's
        if (const QByteArray* list = accessListOf(attributes)) {
            acl = parseAcl(*list);
            listed = !acl.empty() && ::fsetxattr(fd, kAccessList, list->constData(),
                                                 static_cast<size_t>(list->size()), 0) == 0;
            if (!listed)
                acl.clear();
        } else {
            listed = dropInheritedAccessList(fd, attributes);
        }
        // Without its list the copy would let in some whom the file keeps
        // out: it stays 0600.
        if (listed && ::fchmod(fd, (old.st_mode & 0666) | 0600) != 0)
            return made.st_uid == old.st_uid;
    }
    if (made.st_uid == old.st_uid)
        return true;
    if (acl.empty()) {
        struct stat now;
        if (::fstat(fd, &now) != 0)
            return false;
        acl = aclOfMode(now.st_mode);
    }
    const auto permissions = static_cast<uint16_t>(((old.st_mode >> 6) & 6) | 4);
    const QByteArray list = packAcl(withUser(acl, old.st_uid, permissions));
    return ::fsetxattr(fd, kAccessList, list.constData(), static_cast<size_t>(list.size()), 0) == 0;
}

// ---- reads and writes through the seam ----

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

// The whole of the file fd, as long as fstat says; false with errno set.
bool readWhole(Stage stage, int fd, QByteArray& bytes)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    bytes = QByteArray(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    return readAt(stage, fd, bytes.data(), bytes.size(), 0);
}

// Writes bytes over the file fd from its start, cut to their length, and
// syncs it; false with errno set. The space is reserved first where the
// file system can, so that a full disk stops the write before its first
// byte.
bool writeWhole(Stage stage, int fd, const QByteArray& bytes)
{
    const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
        errno = reserved;
        return false;
    }
    return writeAt(stage, fd, bytes.constData(), bytes.size(), 0) &&
           ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && syncFd(stage, fd);
}

// What reading the synced file fd back finds otherwise than expected (its
// length and every byte); empty when nothing. The file's pages are
// dropped from the cache first (they are clean once synced), so that the
// read goes to the device: a write the device lost or put elsewhere shows.
// On a file system held in memory (tmpfs) the pages are the file and stay;
// the read then checks them.
QString readBackFault(Stage stage, int fd, const QByteArray& expected)
{
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    QByteArray read;
    if (!readWhole(stage, fd, read))
        return systemError(errno);
    if (read.size() != expected.size())
        return QStringLiteral("it was read back %1 bytes long instead of %2")
            .arg(static_cast<qint64>(read.size()))
            .arg(static_cast<qint64>(expected.size()));
    if (read != expected)
        return QStringLiteral("what was read back from it differs from what was written");
    return QString();
}

// Gives the part file the name that says what it holds, in its folder:
// name + ending, or name + ending + "-2", "-3" ... where that is taken, the
// name shortened to fit the folder. A name taken is never replaced, and
// only the part file itself is given the name. Where its name is no longer
// the file (someone else put another file or a link under it), changed is
// set, and the file keeps its name or, where keepAnyway, gets the telling
// name as a second name made through its descriptor. The new path, or an
// empty text with errno set.
QString giveTellingName(PartFile& part, const QString& name, const QString& ending, bool& changed,
                        bool keepAnyway = false)
{
    const QString kept =
        shortenedName(part.folder(), name, static_cast<int>(QFile::encodeName(ending).size()) + 3);
    const int dir = part.dirFd();
    const QByteArray source = part.name();
    changed = !part.isNamed();
    if (changed && !keepAnyway)
        return QString();
    for (int n = 1; n < 100; ++n) {
        QString candidate = kept + ending;
        if (n > 1)
            candidate += QLatin1Char('-') + QString::number(n);
        const QByteArray target = QFile::encodeName(candidate);
        if (!changed) {
            if (::renameat2(dir, source.constData(), dir, target.constData(), RENAME_NOREPLACE) == 0) {
                if (nameIsFile(dir, target, part.fd())) {
                    part.renamed(target);
                    return part.path();
                }
                // Someone else's file took the name in the moment before
                // the rename: it goes back.
                (void)::renameat2(dir, target.constData(), dir, source.constData(),
                                  RENAME_NOREPLACE);
                changed = true;
                if (!keepAnyway)
                    return QString();
            } else if (errno == EEXIST) {
                continue;
            } else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                return QString();
            }
        }
        // A second name for the file itself (through its descriptor), which
        // is refused where taken, then the first removed while it still is
        // the file: on a file system that cannot rename without replacing,
        // and for a file whose name someone else took.
        if (::linkat(AT_FDCWD, descriptorName(part.fd()).constData(), dir, target.constData(),
                     AT_SYMLINK_FOLLOW) == 0) {
            if (!changed && part.isNamed())
                ::unlinkat(dir, source.constData(), 0);
            part.renamed(target);
            return part.path();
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

// The user's own folder for the copies of a file whose folder takes no new
// file: "tarvic/backups" in the cache folder ($XDG_CACHE_HOME, else
// ~/.cache), which lasts across restarts, unlike the temp folder, and which
// no one else may enter or take names in. It is opened from the cache
// folder down, a folder at a time, each checked as opened and the next
// opened through it, so that what is checked is what is used, whatever is
// done to the paths meanwhile. The cache folder (made 0700 where missing;
// a link to it is followed, as the user arranges it) must be the user's or
// the superuser's, and one that others may write in must have the sticky
// bit (so that no one else may move or replace what is the user's in
// it). "tarvic" and "backups" are made 0700 where missing and refused
// where they are links, or not folders of the user's; others' rights on
// them are taken away. The descriptor of "backups", with its path in
// folder; -1, with the reason in why, when there is none.
int openPrivateFolder(QString& folder, QString& why)
{
    QString cache = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    if (!cache.startsWith(QLatin1Char('/'))) {
        QString home = QFile::decodeName(qgetenv("HOME"));
        if (!home.startsWith(QLatin1Char('/'))) {
            const struct passwd* user = ::getpwuid(::geteuid());
            home = user && user->pw_dir ? QFile::decodeName(user->pw_dir) : QString();
        }
        if (home.isEmpty()) {
            why = QStringLiteral("there is no home folder for a backup");
            return -1;
        }
        cache = inFolder(home, QStringLiteral(".cache"));
    }
    folder = cache;
    const QByteArray encoded = QFile::encodeName(cache);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
        why = systemError(errno) + QStringLiteral(", in ") + cache;
        return -1;
    }
    int dir = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (dir < 0 || ::fstat(dir, &info) != 0) {
        why = systemError(errno) + QStringLiteral(", in ") + cache;
        if (dir >= 0)
            ::close(dir);
        return -1;
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        why = QStringLiteral("the cache folder ") + cache + QStringLiteral(" is another user's");
    else if ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0)
        why = QStringLiteral("other users may write in the cache folder ") + cache;
    for (const QString& level : {QStringLiteral("tarvic"), QStringLiteral("backups")}) {
        if (!why.isEmpty())
            break;
        folder = inFolder(folder, level);
        const QByteArray name = QFile::encodeName(level);
        if (::mkdirat(dir, name.constData(), 0700) != 0 && errno != EEXIST) {
            why = systemError(errno) + QStringLiteral(", in ") + folder;
            break;
        }
        const int next =
            ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        struct stat named;
        if (next < 0) {
            if (::fstatat(dir, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(named.st_mode))
                why = QStringLiteral("the backup folder ") + folder +
                      QStringLiteral(" is a link, not a folder");
            else if (error == ENOTDIR)
                why = QStringLiteral("the backup folder ") + folder +
                      QStringLiteral(" is not a folder of yours");
            else
                why = systemError(error) + QStringLiteral(", in ") + folder;
            break;
        }
        ::close(dir);
        dir = next;
        if (::fstat(dir, &info) != 0)
            why = systemError(errno) + QStringLiteral(", in ") + folder;
        else if (info.st_uid != ::geteuid())
            why = QStringLiteral("the backup folder ") + folder +
                  QStringLiteral(" is not a folder of yours");
        else if ((info.st_mode & 077) != 0 && ::fchmod(dir, 0700) != 0)
            why = systemError(errno) + QStringLiteral(", in ") + folder;
    }
    if (why.isEmpty())
        return dir;
    ::close(dir);
    return -1;
}

// The user's private folder for one save, opened and checked at its first
// use.
class PrivateFolder {
public:
    PrivateFolder() = default;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Its descriptor; -1 when there is none, why() saying why.
    int fd()
    {
        if (!m_opened) {
            m_opened = true;
            m_fd = openPrivateFolder(m_path, m_why);
        }
        return m_fd;
    }
    const QString& path() const { return m_path; }
    const QString& why() const { return m_why; }

private:
    int m_fd = -1;
    bool m_opened = false;
    QString m_path;
    QString m_why;
};

// Copies the old contents of the file fd to a backup named after name
// beside it in folder (folderFd, as opened) or, where folder takes no new
// file, in the user's private folder. The copy takes the old file's group and permissions as
// far as the saver may give them (shareLikeOriginal), is synced and read
// back from the disk, and is compared with the file read again, under a
// hidden name; only then does it take its telling name, and the folder is
// synced: a backup name holds a whole copy of the file, on disk. Empty
// when made; else what went wrong, naming the folder.
QString makeBackup(PartFile& backup, int fd, const QByteArray& oldBytes, int folderFd,
                   const QString& folder, PrivateFolder& privateFolder, const QString& name,
                   const struct stat& old, const Attributes& attributes, bool& ownerCanRead)
{
    QString where = folder;
    bool made = backup.make(folderFd, where, name + QStringLiteral(".backup"), 0600);
    bool privately = false;
    if (!made && folderRefusesFiles(errno)) {
        if (privateFolder.fd() < 0)
            return privateFolder.why();
        where = privateFolder.path();
        privately = true;
        made = backup.make(privateFolder.fd(), where, name + QStringLiteral(".backup"), 0600);
    }
    if (!made)
        return systemError(errno) + QStringLiteral(", in ") + where;
    inPlaceSeam().reached(Step::Made);
    ownerCanRead = shareLikeOriginal(backup.fd(), old, attributes);
    if (privately)  // no one else may enter the folder
        ownerCanRead = old.st_uid == ::geteuid();
    if (!writeWhole(Stage::Backup, backup.fd(), oldBytes))
        return systemError(errno) + QStringLiteral(", in ") + where;
    QString fault = readBackFault(Stage::Backup, backup.fd(), oldBytes);
    if (fault.isEmpty()) {
        // The file itself, read once more, holds what the backup holds.
        QByteArray again;
        if (!readWhole(Stage::Backup, fd, again))
            fault = systemError(errno);
        else if (again != oldBytes)
            fault = QStringLiteral("the file read again differs from what was read first");
    }
    if (!fault.isEmpty())
        return fault + QStringLiteral(", in ") + where;
    bool changed = false;
    if (giveTellingName(backup, name, QStringLiteral(".backup"), changed).isEmpty())
        return changed ? QStringLiteral("its file ") + backup.path() +
                             QStringLiteral(" was changed by someone else")
                       : systemError(errno) + QStringLiteral(", in ") + where;
    if (!syncFolder(Stage::Backup, backup.dirFd()))
        return systemError(errno) + QStringLiteral(", in ") + where;
    return QString();
}

// Writes bytes over the file fd from its start, synced; empty when it
// reads back the same from the disk, else what went wrong.
QString writeOver(int fd, const QByteArray& bytes)
{
    if (!writeWhole(Stage::Write, fd, bytes))
        return systemError(errno);
    inPlaceSeam().reached(Step::Written);
    return readBackFault(Stage::Write, fd, bytes);
}

// Writes the old contents, as read from the file before it was written
// over, back over the file fd, synced; empty when it reads back the same
// from the disk, else what went wrong.
QString restoreOver(int fd, const QByteArray& oldBytes)
{
    if (!writeWhole(Stage::Restore, fd, oldBytes))
        return systemError(errno);
    return readBackFault(Stage::Restore, fd, oldBytes);
}

// Milliseconds since an arbitrary start.
qint64 nowMs()
{
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether a flock error means that the file system cannot lock the file
// (an NFS mount without a lock service, one that locks exclusively only
// through a descriptor for writing, a file system without locks): the
// lock orders saves, it does not protect one, so a save goes on without it.
bool fileSystemCannotLock(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EBADF;
}

// Why a save that waited for the file's lock gives up. The lock may be
// anyone's: another save's, or a reader's or a sync tool's.
QString lockHeldElsewhere()
{
    return QStringLiteral("another program holds the file locked (it may be reading, copying or "
                          "saving it). Try again when it has finished with it.");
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

int InPlaceSaveSeam::sync(Stage, int fd)
{
    return ::fsync(fd);
}

int InPlaceSaveSeam::open(const char* path, int flags)
{
    return ::open(path, flags);
}

int InPlaceSaveSeam::lock(int fd, int operation)
{
    return ::flock(fd, operation);
}

void InPlaceSaveSeam::reached(Step) {}

int InPlaceSaveSeam::lockWaitMilliseconds()
{
    return 3000;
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
    bool replaces = false;  // an existing regular file is replaced
    struct stat old {};     // the file replaced, as locked
    Attributes attributes;  // the file replaced's
    bool attributesRead = false;
    // The save's lock: the file replaced, open (and the staged file once
    // it has taken the file's name). Declared before the staged file, so
    // that it is let go last.
    struct Descriptor {
        int fd = -1;
        // Why the file could not be opened for writing: 0 where fd is
        // open for reading and writing, as a write in place needs.
        int writeRefused = 0;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } lock;
    Descriptor folderDir;  // the target's folder, opened once
    PrivateFolder privateFolder;
    PartFile staged;
    QString stagingFolder;
    // A rename would not keep the file whole (its names, owner, group):
    // it is written in place.
    bool split = false;
    // No file can be made in the target's folder: the staged file is in
    // the user's private folder, and the target is written in place.
    bool elsewhere = false;

    // Takes the save lock of the target (an exclusive lock on the file
    // itself, which every save takes), waiting a bounded time for a lock
    // held elsewhere (another save's, or another program's) to be let go;
    // where the file system cannot lock the file, the save goes on
    // without. A save that renames its file over the target holds the
    // lock on both, so a save that got the lock on a file that has since
    // been replaced starts again on the new one. old becomes the file
    // locked, lock.fd its descriptor; false when there is no file.
    bool takeLock();
    void writeInPlace(const QByteArray& bytes);
    void renameOverTarget();
    QString stagedChanged() const;
};

bool FileReplacement::State::takeLock()
{
    const QByteArray file = QFile::encodeName(target);
    const qint64 deadline = nowMs() + std::max(0, inPlaceSeam().lockWaitMilliseconds());
    for (;;) {
        // The lock is taken through a descriptor for reading and writing
        // where the file may be written: a file system that sends the lock
        // to a server (NFS version 4) locks exclusively only through one,
        // and a write in place goes through it, as a share that makes the
        // lock mandatory keeps out any other descriptor. A file that may
        // not be written is locked through a descriptor for reading, or
        // for writing where it may be written but not read; opening
        // changes nothing.
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = inPlaceSeam().open(file.constData(), O_RDWR | kFlags);
        lock.writeRefused = 0;
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
            lock.writeRefused = errno;
            fd = inPlaceSeam().open(file.constData(), O_RDONLY | kFlags);
            if (fd < 0 && errno == EACCES)
                fd = inPlaceSeam().open(file.constData(), O_WRONLY | kFlags);
        }
        if (fd < 0 && errno == ENOENT)
            return false;
        if (fd < 0 && errno == EACCES) {
            // Neither readable nor writable: it can only be replaced by a
            // new file, which needs no lock of the old one.
            return ::lstat(file.constData(), &old) == 0 && S_ISREG(old.st_mode);
        }
        if (fd < 0 && errno == ELOOP)
            failSaving(shown, QStringLiteral("it was replaced by a link while it was being saved, "
                                             "so nothing was written to it."));
        if (fd < 0)
            failSaving(shown, systemError(errno));
        for (bool waiting = false; inPlaceSeam().lock(fd, LOCK_EX | LOCK_NB) != 0;
             waiting = true) {
            const int error = errno;
            if (fileSystemCannotLock(error))
                break;
            if (error != EWOULDBLOCK && error != EINTR) {
                ::close(fd);
                failSaving(shown, systemError(error));
            }
            if (!waiting)
                inPlaceSeam().reached(Step::Waiting);
            if (nowMs() >= deadline) {
                ::close(fd);
                failSaving(shown, lockHeldElsewhere());
            }
            ::usleep(10000);
        }
        struct stat locked;
        struct stat named;
        if (::fstat(fd, &locked) == 0 && ::lstat(file.constData(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            lock.fd = fd;
            old = locked;
            return S_ISREG(locked.st_mode);
        }
        ::close(fd);  // replaced meanwhile: the new file is locked instead
        if (nowMs() >= deadline)
            failSaving(shown, lockHeldElsewhere());
    }
}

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
    const bool exists = target.exists();
    if (exists && readOnly == ReadOnlyFile::Refuse && modeIsReadOnly(m->target))
        failSaving(shown, QStringLiteral("the file is read-only."));
    // One save of a file at a time, from here to the end of the save.
    m->replaces = exists && target.isFile() && m->takeLock();
    if (m->replaces) {
        m->attributesRead = readAttributes(m->target, m->attributes);
        inPlaceSeam().reached(Step::Locked);
    }

    // The folder is opened once: the staged file is made, checked and
    // renamed in the folder opened, whatever is done to its path meanwhile.
    m->folderDir.fd = openFolder(m->folder);
    if (m->folderDir.fd < 0)
        failSaving(shown, systemError(errno));

    // Staged beside the target, so that the rename cannot cross file
    // systems; removed again when anything fails.
    PartFile& staged = m->staged;
    if (staged.make(m->folderDir.fd, m->folder, target.fileName(),
                    creationMode(m->replaces ? &m->old : nullptr))) {
        m->stagingFolder = m->folder;
        struct stat made;
        m->split = m->replaces &&
                   (::fstat(staged.fd(), &made) != 0 || renameWouldSplit(m->old, made));
    } else {
        const int error = errno;
        // No file can be made in the folder: an existing file is written
        // in place, from complete contents made in the user's private
        // folder.
        if (!m->replaces || !folderRefusesFiles(error))
            failSaving(shown, systemError(error));
        PrivateFolder& folder = m->privateFolder;
        if (folder.fd() < 0)
            failSaving(shown, systemError(error) +
                                  QStringLiteral(", and no backup folder could be made (") +
                                  folder.why() + QStringLiteral(")."));
        if (!staged.make(folder.fd(), folder.path(), target.fileName(), 0600))
            failSaving(shown, systemError(errno));
        m->stagingFolder = folder.path();
        m->elsewhere = true;
    }
    // The new workbook is written and read through the staged file's
    // descriptor, by its name in /proc.
    struct stat made;
    struct stat reached;
    if (::fstat(staged.fd(), &made) != 0 ||
        ::stat(descriptorName(staged.fd()).constData(), &reached) != 0 ||
        reached.st_dev != made.st_dev || reached.st_ino != made.st_ino)
        failSaving(shown, QStringLiteral("the system's folder /proc, through which the new "
                                         "workbook is written, is not there."));
    inPlaceSeam().reached(Step::Made);
    // The staged file holds the new contents of a file of that group.
    if (m->replaces)
        (void)::fchown(staged.fd(), static_cast<uid_t>(-1), m->old.st_gid);
}

FileReplacement::~FileReplacement() = default;

const QString& FileReplacement::shown() const
{
    return m->shown.name;
}

QString FileReplacement::stagedFile() const
{
    return QFile::decodeName(descriptorName(m->staged.fd()));
}

bool FileReplacement::readStaged(QByteArray& bytes) const
{
    struct stat info;
    if (::fstat(m->staged.fd(), &info) != 0)
        return false;
    bytes = QByteArray(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t got = ::pread(m->staged.fd(), bytes.data() + done,
                                    static_cast<size_t>(bytes.size() - done), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        done += got;
    }
    return true;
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
    // The staged file still has its name: in a folder others may write,
    // someone may have moved it and put another file or a link in its
    // place, which nothing is taken from and nothing is put in place of.
    if (!part.isNamed())
        failSaving(shown, m->stagedChanged());
    const bool writable = m->replaces && !modeIsReadOnly(m->target);
    if (m->elsewhere) {
        m->writeInPlace(bytes);
        return;
    }
    if (writable && m->split) {
        // Every name of the file sees the new contents, and its owner,
        // group and attributes stay: the complete contents are written over
        // the old ones.
        m->writeInPlace(bytes);
        return;
    }
    if (m->replaces) {
        struct stat made;
        if (::fstat(part.fd(), &made) != 0)
            failSaving(shown, systemError(errno));
        // The new file takes the old one's attributes and access list
        // before its name (and only in the old file's group, which the
        // list's group entry stands for), and not its folder's default
        // list, so that it keeps out whom the old one kept out; where they
        // cannot all be given, the file is written in place.
        const bool attributesKept = made.st_gid == m->old.st_gid && m->attributesRead &&
                                    writeAttributes(part.fd(), m->attributes) &&
                                    dropInheritedAccessList(part.fd(), m->attributes);
        if (writable && !attributesKept) {
            m->writeInPlace(bytes);
            return;
        }
        // A read-only file replaced by a new one: the new file's mode gives
        // no one more than the old one did, where the group or the access
        // list could not be kept.
        mode_t mode = m->old.st_mode & 07777;
        if (made.st_gid != m->old.st_gid)
            mode = (mode & 07700) | (mode & 07 & (mode >> 3));
        if (!attributesKept)
            mode &= 07700;
        if (::fchmod(part.fd(), mode) != 0)
            failSaving(shown, systemError(errno));
    }
    if (!syncFd(Stage::Rename, part.fd()))
        failSaving(shown, systemError(errno));
    // The new file is locked before it takes the name: a save that waits
    // for this one finds it locked until this save has ended.
    (void)::flock(part.fd(), LOCK_EX | LOCK_NB);
    m->renameOverTarget();
    // The new name lasts once the folder is on disk too.
    if (!syncFolder(Stage::Rename, m->folderDir.fd))
        failSaving(shown, QStringLiteral("the new workbook is in place, but its folder could not "
                                         "be written to disk (") +
                              systemError(errno) +
                              QStringLiteral("), so after a crash the file may hold the old "
                                             "workbook again."));
}

// Renames the staged file over the target, in the folder opened, and
// checks that what took the target's name is the staged file. Where the
// file system can, the two are exchanged, so that someone else's file put
// in the staged file's place in the moment before is put back, and the old
// file with it; the old file, then under the staged file's name, is
// removed while it still is the old file. Elsewhere the staged file is
// renamed over the target, and what is found to have taken the name
// instead goes back.
void FileReplacement::State::renameOverTarget()
{
    const int dir = staged.dirFd();
    const QByteArray name = staged.name();
    const QByteArray file = QFile::encodeName(QFileInfo(target).fileName());
    if (!staged.isNamed())
        failSaving(shown, stagedChanged());
    inPlaceSeam().reached(Step::Renaming);
    bool exchanged = false;
    if (replaces) {
        exchanged = ::renameat2(dir, name.constData(), dir, file.constData(), RENAME_EXCHANGE) == 0;
        if (!exchanged && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != ENOENT)
            failSaving(shown, systemError(errno));
    }
    if (!exchanged && ::renameat(dir, name.constData(), dir, file.constData()) != 0)
        failSaving(shown, systemError(errno));
    if (nameIsFile(dir, file, staged.fd())) {
        if (exchanged && nameIs(dir, name, old))
            ::unlinkat(dir, name.constData(), 0);
        staged.keep();
        return;
    }
    if (exchanged)
        (void)::renameat2(dir, name.constData(), dir, file.constData(), RENAME_EXCHANGE);
    else
        (void)::renameat2(dir, file.constData(), dir, name.constData(), RENAME_NOREPLACE);
    failSaving(shown, stagedChanged());
}

// The reason given when the staged file's name is found to be another file:
// what the target holds.
QString FileReplacement::State::stagedChanged() const
{
    const QString start = QStringLiteral("the file the new workbook was staged in (") +
                          staged.path() +
                          QStringLiteral(") was changed by someone else during the save, so ");
    if (!replaces)
        return start + QStringLiteral("nothing was saved.");
    if (nameIs(folderDir.fd, QFile::encodeName(QFileInfo(target).fileName()), old))
        return start + shown + QStringLiteral(" was not written over and holds the old workbook "
                                              "still.");
    return start + shown + QStringLiteral(" was not written over, but the old workbook is no "
                                          "longer under its name.");
}

// Writes bytes, the complete contents staged in staged, over the existing
// file in place, so that every name of the file sees them. The old
// contents are copied to a backup first; a write that fails, or that reads
// back otherwise, is undone from the old contents, and the backup and the
// staged file are removed only when the file holds one of the two whole.
void FileReplacement::State::writeInPlace(const QByteArray& bytes)
{
    // The file is read and written through the descriptor its lock was
    // taken with, never a second one, which a lock that the file system
    // makes mandatory would keep out; and only while its name is still
    // the file's, not a link's or another file's put in its place.
    inPlaceSeam().reached(Step::Opening);
    struct stat atName;
    if (::fstatat(folderDir.fd, QFile::encodeName(QFileInfo(target).fileName()).constData(),
                  &atName, AT_SYMLINK_NOFOLLOW) != 0)
        failSaving(shown, systemError(errno));
    if (S_ISLNK(atName.st_mode))
        failSaving(shown, QStringLiteral("it was replaced by a link while it was being saved, so "
                                         "nothing was written to it."));
    if (atName.st_dev != old.st_dev || atName.st_ino != old.st_ino)
        failSaving(shown, QStringLiteral("it was replaced by another file while it was being "
                                         "saved, so nothing was written to it."));
    if (lock.fd < 0 || lock.writeRefused != 0)
        failSaving(shown, systemError(lock.writeRefused != 0 ? lock.writeRefused : EACCES));
    const int fd = lock.fd;
    // Opened without waiting (as a special file would have made it wait);
    // its reads and writes wait as any.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        failSaving(shown, systemError(errno));
    struct stat opened;
    if (::fstat(fd, &opened) != 0)
        failSaving(shown, systemError(errno));

    const QFileInfo file(target);
    QByteArray oldBytes;
    PartFile backup;
    bool ownerCanRead = false;
    const QString backupFault =
        readWhole(Stage::Backup, fd, oldBytes)
            ? makeBackup(backup, fd, oldBytes, folderDir.fd, file.absolutePath(), privateFolder,
                         file.fileName(), opened, attributes, ownerCanRead)
            : systemError(errno) + QStringLiteral(", in ") + file.absolutePath();
    if (!backupFault.isEmpty())
        failSaving(shown, QStringLiteral("the old workbook could not be copied to a backup (") +
                              backupFault + QStringLiteral("), so ") + shown +
                              QStringLiteral(" was not written over and holds it still."));
    inPlaceSeam().reached(Step::BackedUp);

    const QString fault = writeOver(fd, bytes);
    if (fault.isEmpty())
        return;  // the backup and the staged contents go
    const QString restoreFault = restoreOver(fd, oldBytes);
    if (restoreFault.isEmpty())
        failSaving(shown, fault + QStringLiteral(". ") + shown +
                              QStringLiteral(" holds the old workbook still."));

    // Neither is whole in the file: both stay where the message says, the
    // new contents under a name that says what they are where they can.
    const QString oldKept = backup.path();
    backup.keep();
    bool newOwnerCanRead = shareLikeOriginal(staged.fd(), opened, attributes);
    if (elsewhere)  // the user's private folder, which no one else may enter
        newOwnerCanRead = opened.st_uid == ::geteuid();
    bool changed = false;
    const bool named =
        !giveTellingName(staged, file.fileName(), QStringLiteral(".new"), changed, true).isEmpty();
    const QString newKept = staged.path();
    QString unsynced;
    if (!syncFd(Stage::Keep, staged.fd()) || !syncFolder(Stage::Keep, staged.dirFd()))
        unsynced = QStringLiteral(" (it could not be written to disk: ") + systemError(errno) +
                   QStringLiteral(")");
    staged.keep();
    const QString onlyYou = QStringLiteral(" (only you can read it)");
    const QString damaged = opened.st_nlink > 1
                                ? shown + QStringLiteral(" and the file's other names hold")
                                : shown + QStringLiteral(" holds");
    if (changed && !named)
        failSaving(shown, fault + QStringLiteral(". Putting the old workbook back failed too (") +
                              restoreFault + QStringLiteral("), so ") + damaged +
                              QStringLiteral(" neither workbook whole. The old workbook is in ") +
                              oldKept + (ownerCanRead ? QString() : onlyYou) +
                              QStringLiteral(": copy it over ") + shown +
                              QStringLiteral(". The new one was not kept: the file it was staged "
                                             "in (") +
                              newKept + QStringLiteral(") was changed by someone else."));
    failSaving(shown, fault + QStringLiteral(". Putting the old workbook back failed too (") +
                          restoreFault + QStringLiteral("), so ") + damaged +
                          QStringLiteral(" neither workbook whole. The old workbook is in ") +
                          oldKept + (ownerCanRead ? QString() : onlyYou) +
                          QStringLiteral(" and the new one in ") + newKept +
                          (newOwnerCanRead ? QString() : onlyYou) + unsynced +
                          QStringLiteral(": copy the one you want over ") + shown +
                          QStringLiteral("."));
}

QString FileReplacement::privateFolder()
{
    const int fd = m->privateFolder.fd();
    return fd < 0 ? QString() : QFile::decodeName(descriptorName(fd));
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
