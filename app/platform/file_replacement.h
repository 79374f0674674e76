// A file replaced whole by new contents, so that a failed save keeps the
// old contents and no reader ever sees a mixture.
//
// A replacement stages the new contents in a file of its own, beside the
// target, and puts them in place only when the caller has them complete
// and checked: renamed over the target, or, where a new file would not
// stand in for the old one wholly - one with other names (hard links), or
// whose owner or group the new file would not get - written over it in
// place, so that every name sees the new contents and owner and group
// stay (a read-only file that the caller asked to replace is replaced by a
// new file, as it cannot be written). The replacing file takes the old
// one's mode; a new file gets 0666 less the umask (the umask is never
// changed). A name that is a symbolic link replaces the file at the end of
// its chain of links (a chain that loops is refused). A read-only file is
// replaced only when the caller says so. Where no file can be made in the
// target's folder (a read-only folder) an existing file that may be
// written is written in place, once the new contents are complete
// elsewhere.
//
// A write in place first copies the old contents to a backup file,
// "<name>.backup" (or "<name>.backup-2", "-3" ... where that name is
// taken: no other file is ever replaced), beside the file or, where its
// folder takes no new file, in the temp folder, and syncs it and its
// folder. Only then are the new contents written over the old ones,
// synced and read back; then the backup and the staged file are removed.
// When anything fails after the backup is made, the old contents are put
// back from the backup (and read back); where that fails too nothing is
// removed: the staged file is named "<name>.new" (or "-2" ...) where it
// can be, and the message names the file that holds the old contents and
// the one that holds the new. A process killed at any moment leaves the
// old or the new contents under every name of the file, or the old ones
// in the backup.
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

// The reads and writes of a save in place, behind a seam where tests put
// their faults (a full disk, a kill, a read that differs). The stage says
// which part of the save a call belongs to:
// - Backup: the old workbook read from the file and written to its backup;
// - Write: the new workbook written over the file, and read back;
// - Restore: the old workbook read from its backup and written back over
//   the file, and the file read back.
// The default calls are pwrite and pread.
class InPlaceSaveSeam {
public:
    enum class Stage { Backup, Write, Restore };
    virtual ~InPlaceSaveSeam() = default;
    // As pwrite: size bytes of data at offset of fd.
    virtual ssize_t write(Stage stage, int fd, const char* data, size_t size, off_t offset);
    // As pread: up to size bytes at offset of fd into data.
    virtual ssize_t read(Stage stage, int fd, char* data, size_t size, off_t offset);
};

// Installs a seam (not owned); nullptr restores the system calls. Returns
// the previous one (nullptr for the system calls).
InPlaceSaveSeam* setInPlaceSaveSeam(InPlaceSaveSeam* seam);

class FileReplacement {
public:
    enum class ReadOnlyFile { Refuse, Replace };

    // Begins replacing the file that path names (through its links): the
    // staged file is made, to be written at stagedPath(). Refuses a folder,
    // a missing folder, a loop of links and, unless asked, a read-only
    // file. Failures raise errorNumber.
    FileReplacement(const QString& path, ReadOnlyFile readOnly, int32_t errorNumber);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The file as the caller named it, made absolute: messages name it.
    const QString& shown() const;
    // Where the new contents are to be written (a file that exists, empty).
    const QString& stagedPath() const;
    // The folder of the staged file.
    QString stagingFolder() const;

    // Puts the staged file's contents, bytes as the caller read them back
    // and checked, in place of the file.
    void replace(const QByteArray& bytes);

    // Raises "Cannot save <shown>: <reason>".
    [[noreturn]] void fail(const QString& reason) const;

    // Whether path, through its links, names an existing file that is
    // read-only: its mode grants no write permission to anyone, or this
    // process may not write it.
    static bool isReadOnlyFile(const QString& path);

private:
    struct State;
    std::unique_ptr<State> m;
};

}  // namespace tarvic
