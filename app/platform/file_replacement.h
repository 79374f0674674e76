// A file replaced whole by new contents, so that a failed save keeps the
// old contents and no reader ever sees a mixture.
//
// One save of a file at a time: a save takes an exclusive lock (flock) on
// the file it replaces, through a descriptor open for writing where the
// file may be written, and holds it to its end; a second save of the same
// file (or a save of a file another program has locked) waits a bounded
// time and then says that another program holds the file. A save that
// renames its new file over the old one locks the new file first, and a
// save that got its lock on a file since replaced starts again on the new
// one; a file in a read-only folder is locked alike. The lock orders
// saves, it does not protect one: where the file system cannot lock the
// file (no lock service, no locks), the save goes on without it.
//
// A replacement stages the new contents in a file of its own, beside the
// target, and puts them in place only when the caller has them complete
// and checked: renamed over the target, or, where a new file would not
// stand in for the old one wholly - one with other names (hard links),
// whose owner or group the new file would not get, or whose extended
// attributes (its access list among them) cannot all be given to the new
// file - written over it in place, so that every name sees the new
// contents and owner, group and attributes stay (a read-only file that
// the caller asked to replace is replaced by a new file, as it cannot be
// written; its mode then gives no one more than the old file did). The
// renamed file takes the old one's attributes and then its mode; a new
// file gets 0666 less the umask (the umask is never changed). A name that
// is a symbolic link replaces the file at the end of its chain of links (a
// chain that loops is refused). A read-only file is replaced only when the
// caller says so. Where no file can be made in the target's folder (a
// read-only folder) an existing file that may be written is written in
// place, once the new contents are complete elsewhere.
//
// No copy of the file is readable by anyone the file keeps out: the staged
// file, the backup and "<name>.new" are made 0600, take the old file's
// group where the saver may set it (its owner too where the saver is the
// superuser), and only then its access list and permissions (where the
// group cannot be set they stay the saver's alone). A list the kernel gave
// them from the folder's default is taken away where the file has none;
// where it cannot be, the file is written in place and a copy stays 0600.
// Where the backup or "<name>.new" cannot be the owner's, the owner gets an
// entry of its access list; where that cannot be made, or the copy is in
// the saver's private folder, the message that names the copy says that
// only the saver can read it.
//
// A write in place goes through the descriptor the lock was taken with
// (no second descriptor of the file is opened, which a lock that the file
// system makes mandatory would refuse), and refuses to go on where the
// file's name has been given to a link or another file. It first reads
// the old contents and copies them to a backup file, "<name>.backup" (or
// "<name>.backup-2", "-3" ... where that name is taken: no other file is
// ever replaced), beside the file or, where its folder takes no new
// file, in the user's private folder ("tarvic/backups" in $XDG_CACHE_HOME
// or ~/.cache, 0700, opened from the cache folder down and used through
// the folder opened; a cache folder of another user's, or one others may
// write in without the sticky bit, is refused, and so are "tarvic" and
// "backups" where they are links or not the user's);
// the backup is synced, read back from the disk and compared with the
// file read again, and its folder synced. Only then are the new contents
// written over the old ones, synced and read back from the disk; then the
// backup and the staged file are removed. When anything fails after the
// backup is made, the old contents are written back and read back against
// the old contents as first read; where that fails too nothing is removed:
// the staged file is named "<name>.new" (or "-2" ...) where it can be,
// synced with its folder, and the message names the file that holds the
// old contents and the one that holds the new. A process killed at any
// moment leaves the old or the new contents under every name of the file,
// or the old ones in the backup. Every sync's failure is reported.
//
// The files a save makes of its own (the staged file, the backup,
// "<name>.new") are made, renamed and removed in their folder as opened
// once, and never through a link: the new contents are written and read
// back through the staged file's descriptor, and before and after each
// rename the name is checked to be that file (a regular file, its device
// and inode). Where someone else (in a folder others may write) has moved
// one away and put another file or a link under its name, the save
// refuses, saying so, writes nothing through that name, and removes only
// names that are still its own files: the old file stays whole. A staged
// file renamed over an existing file is exchanged with it where the file
// system can, so that a name found to be someone else's after all is put
// back, and the old file with it.
//
// Every failure raises a RuntimeError with the number the replacement was
// made with, its description "Cannot save <file>: <reason>", the file
// named as the caller gave it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <sys/types.h>

namespace tarvic {

// The reads, writes and syncs of a save, behind a seam where tests put
// their faults (a full disk, a kill, a read that differs, a sync that
// fails) and their steps (another save started at a named point). The
// stage says which part of the save a call belongs to:
// - Backup: the old workbook read from the file, written to its backup,
//   the backup synced and read back, the file read again to compare, the
//   backup's folder synced;
// - Write: the new workbook written over the file, synced, and read back;
// - Restore: the old workbook (as read from the file before it was written
//   over) written back over the file, synced, and read back;
// - Keep: the new workbook kept beside a file left damaged, and its
//   folder, synced;
// - Rename: the new file synced before it takes the file's name, and its
//   folder after.
// The file being saved is opened, and its save lock taken, through the
// seam too. The default calls are pwrite, pread, fsync, open and flock;
// the steps do nothing; a save waits up to 3 seconds for a lock held
// elsewhere.
class InPlaceSaveSeam {
public:
    enum class Stage { Backup, Write, Restore, Keep, Rename };
    // Points of a save: another save (or program) holds the file's lock,
    // and this one begins to wait for it; the save lock of an existing
    // file taken; a file of the save's own (the staged file, a backup)
    // just made, empty; the file about to be written in place (its name
    // not yet checked); its backup made; the new workbook written over it
    // and synced, not yet read back; the staged file's name checked, about
    // to be renamed over the file.
    enum class Step { Waiting, Locked, Made, Opening, BackedUp, Written, Renaming };
    virtual ~InPlaceSaveSeam() = default;
    // As pwrite: size bytes of data at offset of fd.
    virtual ssize_t write(Stage stage, int fd, const char* data, size_t size, off_t offset);
    // As pread: up to size bytes at offset of fd into data.
    virtual ssize_t read(Stage stage, int fd, char* data, size_t size, off_t offset);
    // As fsync.
    virtual int sync(Stage stage, int fd);
    // As open (no file made): the file being saved, opened to be locked
    // (a write in place goes through that descriptor).
    virtual int open(const char* path, int flags);
    // As flock: the save lock of the file being saved.
    virtual int lock(int fd, int operation);
    virtual void reached(Step step);
    // How long a save waits for a lock held elsewhere on the file (another
    // save's, or another program's) to be let go.
    virtual int lockWaitMilliseconds();
};

// Installs a seam (not owned); nullptr restores the system calls. Returns
// the previous one (nullptr for the system calls).
InPlaceSaveSeam* setInPlaceSaveSeam(InPlaceSaveSeam* seam);

class FileReplacement {
public:
    enum class ReadOnlyFile { Refuse, Replace };

    // Begins replacing the file that path names (through its links): the
    // staged file is made, to be written at stagedFile(). Refuses a folder,
    // a missing folder, a loop of links and, unless asked, a read-only
    // file. Failures raise errorNumber.
    FileReplacement(const QString& path, ReadOnlyFile readOnly, int32_t errorNumber);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The file as the caller named it, made absolute: messages name it.
    const QString& shown() const;
    // A name that opens the staged file itself, where the new contents are
    // to be written (a file that exists, empty): its descriptor's name in
    // /proc, which reaches the file made whatever is done meanwhile to its
    // name in its folder.
    QString stagedFile() const;
    // The staged file's contents, read through its descriptor; false with
    // errno set.
    bool readStaged(QByteArray& bytes) const;
    // The folder of the staged file.
    QString stagingFolder() const;

    // Puts the staged file's contents, bytes as the caller read them back
    // and checked, in place of the file.
    void replace(const QByteArray& bytes);

    // Raises "Cannot save <shown>: <reason>".
    [[noreturn]] void fail(const QString& reason) const;

    // A name that reaches the user's private folder for backups, as opened
    // and checked for this save (its descriptor's name in /proc; "" when
    // there is none).
    QString privateFolder();

    // Whether path, through its links, names an existing file that is
    // read-only: its mode grants no write permission to anyone, or this
    // process may not write it.
    static bool isReadOnlyFile(const QString& path);

private:
    struct State;
    std::unique_ptr<State> m;
};

}  // namespace tarvic
