// The workbook writer: what it writes reads back through openpyxl (texts,
// numbers, bold, colours, left-aligned columns, fitted widths); a failed
// save reports its reason, leaves no file and keeps a file it was to
// replace; a full disk or temp folder never passes for a saved workbook;
// links are followed to their file, read-only files and folders are
// respected, and the longest names save.
#include "support/qt_printers.h"
#include "support/workbook_reader.h"

#include "platform/number_rules.h"
#include "platform/runtime_error.h"
#include "platform/workbook_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <linux/magic.h>
#include <unistd.h>

using tarvic::WorkbookWriter;

namespace {

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// The description of the error that body raises; empty when it raises none.
QString raisedError(const std::function<void()>& body)
{
    try {
        body();
    } catch (const tarvic::RuntimeError& e) {
        EXPECT_EQ(e.number(), tarvic::kErrWorkbook);
        return e.description();
    }
    return QString();
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A small sheet laid out as the results export lays out its blocks.
WorkbookWriter exportLikeSheet()
{
    WorkbookWriter book;
    book.setBold(QStringLiteral("H1:H4"));
    book.setTexts(QStringLiteral("H1"),
                  {QStringLiteral("PRODUCT DESCRIPTION"), QStringLiteral("Payoff Type"),
                   QStringLiteral("Num of exercising/monitoring periods"), QStringLiteral("Strike")});
    book.setText(QStringLiteral("I2"), QStringLiteral("Vanilla"));
    book.setText(QStringLiteral("I4"), QStringLiteral("100"));
    book.setFontColor(QStringLiteral("I2:I5"), kBlue);
    for (const QString& cell : {QStringLiteral("I2"), QStringLiteral("I3"), QStringLiteral("I4")})
        if (book.text(cell).isEmpty()) {
            book.setText(cell, QStringLiteral("N/A"));
            book.setFontColor(cell, kRed);
        }
    book.setColumnLeftAligned(QStringLiteral("I"));
    book.setBold(QStringLiteral("A1:B1"));
    book.setTexts(QStringLiteral("A1"), {QStringLiteral("Asset")});
    book.setText(QStringLiteral("B1"), QStringLiteral("Value"));
    const double table[3][2] = {{80.0, 0.1 + 0.2},
                                {100.0, std::numeric_limits<double>::quiet_NaN()},
                                {-1.0 / 3.0, std::numeric_limits<double>::infinity()}};
    book.setNumberBlock(QStringLiteral("A2"), 3, 2, [&](int r, int c) { return table[r][c]; });
    return book;
}

TEST(WorkbookWriterTest, WhatIsWrittenReadsBackWithItsLooksAndFittingWidths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("results.xlsx"));
    exportLikeSheet().saveAs(path);

    const ReadBackWorkbook book = readWorkbook(path);
    ASSERT_TRUE(book.failure.isEmpty()) << book.failure.toStdString();
    EXPECT_EQ(book.sheets, 1);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("results.xlsx")});

    // Labels bold, in the automatic colour; an empty cell of a bold range
    // keeps the bold look.
    EXPECT_EQ(book.cell(QStringLiteral("H3")).value.toString(),
              QStringLiteral("Num of exercising/monitoring periods"));
    for (const QString& name : {QStringLiteral("H1"), QStringLiteral("H4"), QStringLiteral("A1")}) {
        EXPECT_TRUE(book.cell(name).bold) << name.toStdString();
        EXPECT_TRUE(book.cell(name).colour.isEmpty()) << name.toStdString();
    }
    // Values blue and left-aligned, the empty one "N/A" in red, the blue
    // range's empty cell styled too.
    EXPECT_EQ(book.cell(QStringLiteral("I2")).value.toString(), QStringLiteral("Vanilla"));
    EXPECT_EQ(book.cell(QStringLiteral("I2")).colour, QStringLiteral("FF0000FF"));
    EXPECT_EQ(book.cell(QStringLiteral("I3")).value.toString(), QStringLiteral("N/A"));
    EXPECT_EQ(book.cell(QStringLiteral("I3")).colour, QStringLiteral("FFFF0000"));
    EXPECT_EQ(book.cell(QStringLiteral("I4")).type, QStringLiteral("s"));
    EXPECT_EQ(book.cell(QStringLiteral("I5")).colour, QStringLiteral("FF0000FF"));
    EXPECT_FALSE(book.cell(QStringLiteral("I2")).bold);
    for (const QString& name : {QStringLiteral("I2"), QStringLiteral("I3"), QStringLiteral("I5")})
        EXPECT_EQ(book.cell(name).align, QStringLiteral("left")) << name.toStdString();
    EXPECT_EQ(book.columnAlign.value(QStringLiteral("I")), QStringLiteral("left"));
    EXPECT_TRUE(book.cell(QStringLiteral("H2")).align.isEmpty());

    // Numbers as numbers (16 significant digits survive), the non-finite
    // ones as texts.
    EXPECT_EQ(book.cell(QStringLiteral("A2")).type, QStringLiteral("n"));
    EXPECT_EQ(book.cell(QStringLiteral("A2")).value.toDouble(), 80.0);
    EXPECT_NEAR(book.cell(QStringLiteral("B2")).value.toDouble(), 0.1 + 0.2, 1e-16);
    EXPECT_NEAR(book.cell(QStringLiteral("A4")).value.toDouble(), -1.0 / 3.0, 1e-16);
    EXPECT_EQ(book.cell(QStringLiteral("B3")).value.toString(), QStringLiteral("NaN"));
    EXPECT_EQ(book.cell(QStringLiteral("B3")).type, QStringLiteral("s"));
    EXPECT_EQ(book.cell(QStringLiteral("B4")).value.toString(), QStringLiteral("Infinity"));

    // Each used column at least as wide as its longest text, and not much
    // wider: a digit is one width unit of the standard font.
    const double labelLength = QStringLiteral("Num of exercising/monitoring periods").size();
    EXPECT_GE(book.widths.value(QStringLiteral("H")), labelLength);
    EXPECT_LE(book.widths.value(QStringLiteral("H")), 1.4 * labelLength + 3);
    const double numberLength = tarvic::numberText(-1.0 / 3.0).size();
    EXPECT_GE(book.widths.value(QStringLiteral("A")), numberLength);
    EXPECT_LE(book.widths.value(QStringLiteral("A")), numberLength + 3);
    EXPECT_GE(book.widths.value(QStringLiteral("B")), QStringLiteral("Infinity").size());
    EXPECT_FALSE(book.widths.contains(QStringLiteral("C")));
}

TEST(WorkbookWriterTest, ShownTextsAndFittingWidths)
{
    WorkbookWriter book;
    book.setNumber(QStringLiteral("C7"), 0.25);
    book.setNumber(QStringLiteral("c8"), -std::numeric_limits<double>::infinity());
    book.setText(QStringLiteral("C9"), QStringLiteral("Sobol"));
    EXPECT_EQ(book.text(QStringLiteral("C7")), QStringLiteral("0.25"));
    EXPECT_EQ(book.text(QStringLiteral("C8")), QStringLiteral("-Infinity"));
    EXPECT_EQ(book.text(QStringLiteral("C9")), QStringLiteral("Sobol"));
    EXPECT_EQ(book.text(QStringLiteral("C10")), QString());
    EXPECT_EQ(book.text(QStringLiteral("Z100")), QString());
    book.setText(QStringLiteral("C9"), QString());
    EXPECT_EQ(book.text(QStringLiteral("C9")), QString());

    // Digits are one unit each; bold and capitals take more room.
    EXPECT_GE(WorkbookWriter::fittingWidth(QStringLiteral("12345678"), false), 8.0);
    EXPECT_GT(WorkbookWriter::fittingWidth(QStringLiteral("CPU TIME"), true),
              WorkbookWriter::fittingWidth(QStringLiteral("CPU TIME"), false));
    EXPECT_GT(WorkbookWriter::fittingWidth(QStringLiteral("WWWW"), false),
              WorkbookWriter::fittingWidth(QStringLiteral("iiii"), false));
    EXPECT_EQ(WorkbookWriter::fittingWidth(QString(5000, QLatin1Char('M')), false), 255.0);
}

TEST(WorkbookWriterTest, AddressesOutsideTheSheetAreRefusedNamingThem)
{
    for (const QString& bad :
         {QStringLiteral(""), QStringLiteral("A0"), QStringLiteral("1A"), QStringLiteral("A"),
          QStringLiteral("XFE1"), QStringLiteral("A1048577"), QStringLiteral("ABCD1"),
          QStringLiteral("A1B"), QStringLiteral("A-1")}) {
        WorkbookWriter book;
        const QString error = raisedError([&] { book.setText(bad, QStringLiteral("x")); });
        EXPECT_TRUE(error.contains(QStringLiteral("\"") + bad + QStringLiteral("\"")))
            << bad.toStdString() << ": " << error.toStdString();
    }
    WorkbookWriter book;
    EXPECT_TRUE(raisedError([&] { book.setNumber(QStringLiteral("XFD1048576"), 1.0); }).isEmpty());
    EXPECT_FALSE(raisedError([&] { book.setBold(QStringLiteral("A1:B2:C3")); }).isEmpty());
    EXPECT_FALSE(raisedError([&] {
                     book.setNumberBlock(QStringLiteral("A1048576"), 2, 1,
                                         [](int, int) { return 0.0; });
                 }).isEmpty());
    const QString tooLong = raisedError(
        [&] { book.setText(QStringLiteral("A1"), QString(40000, QLatin1Char('x'))); });
    EXPECT_TRUE(tooLong.contains(QStringLiteral("cell A1"))) << tooLong.toStdString();
}

struct SaveFailureCase {
    const char* name;
    // Prepares the folder and returns the path to save to.
    std::function<QString(const QString& folder)> target;
    const char* reason;
};

TEST(WorkbookWriterTest, AFailedSaveNamesFileAndReasonAndLeavesNothing)
{
    const SaveFailureCase cases[] = {
        {"missing folder",
         [](const QString& folder) { return folder + QStringLiteral("/absent/results.xlsx"); },
         "does not exist"},
        {"target is a folder",
         [](const QString& folder) {
             const QString path = folder + QStringLiteral("/taken.xlsx");
             QDir().mkpath(path + QStringLiteral("/inside"));
             return path;
         },
         "is a folder"},
        {"no name", [](const QString&) { return QString(); }, "no file name"},
    };
    for (const SaveFailureCase& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = c.target(dir.path());
        const QStringList before = folderEntries(dir.path());
        const QString error = raisedError([&] { exportLikeSheet().saveAs(path); });
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(path)) << c.name << ": " << error.toStdString();
        EXPECT_FALSE(error.startsWith(QStringLiteral("Automation error"))) << c.name;
        EXPECT_EQ(folderEntries(dir.path()), before) << c.name;
    }
}

TEST(WorkbookWriterTest, AnOverwriteReplacesTheFileWholeAndKeepsItsPermissions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("results.xlsx"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    exportLikeSheet().saveAs(path);
    EXPECT_EQ(readWorkbook(path).cell(QStringLiteral("I2")).value.toString(),
              QStringLiteral("Vanilla"));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("results.xlsx")});

    // A new file gets the usual permissions, not the owner-only ones of a
    // temporary file.
    const QString fresh = dir.filePath(QStringLiteral("fresh.xlsx"));
    exportLikeSheet().saveAs(fresh);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

// A full disk, as the process sees it: files may grow to a few kilobytes
// only (this holds for root too, unlike a read-only folder).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_old{};
    void (*m_signal)(int) = nullptr;
};

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The export-like sheet with a results table large enough that its part
// is written in many pieces.
WorkbookWriter largeSheet()
{
    WorkbookWriter book = exportLikeSheet();
    book.setNumberBlock(QStringLiteral("A2"), 20000, 6,
                        [](int r, int c) { return std::sqrt(r + 0.1 * c); });
    return book;
}

// Whether a workbook read back is the whole of exportLikeSheet().
void expectWholeExportLikeSheet(const QString& path)
{
    const ReadBackWorkbook book = readWorkbook(path);
    ASSERT_TRUE(book.failure.isEmpty()) << book.failure.toStdString();
    EXPECT_EQ(book.cell(QStringLiteral("H3")).value.toString(),
              QStringLiteral("Num of exercising/monitoring periods"));
    EXPECT_EQ(book.cell(QStringLiteral("I2")).value.toString(), QStringLiteral("Vanilla"));
    EXPECT_EQ(book.cell(QStringLiteral("I2")).colour, QStringLiteral("FF0000FF"));
    EXPECT_EQ(book.cell(QStringLiteral("A3")).value.toDouble(), 100.0);
    EXPECT_EQ(book.cell(QStringLiteral("B4")).value.toString(), QStringLiteral("Infinity"));
}

// A disk that fills up, as the process sees it: no file may grow beyond a
// size. The first limit stops the workbook's zip itself; the second only
// its staged sheet, whose cut-short part still fits into a small zip.
TEST(WorkbookWriterTest, AWriteErrorIsReportedAndTheOldFileStays)
{
    for (const rlim_t bytes : {rlim_t{4096}, rlim_t{256 * 1024}}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("results.xlsx"));
        const QByteArray oldContent("an older export");
        writeFile(path, oldContent);
        const WorkbookWriter book = largeSheet();
        QString error;
        {
            FileSizeLimit limit(bytes);
            error = raisedError([&] { book.saveAs(path); });
        }
        const QString start = QStringLiteral("Cannot save ") + path + QStringLiteral(": ");
        EXPECT_TRUE(error.startsWith(start)) << bytes << ": " << error.toStdString();
        EXPECT_GT(error.size(), start.size()) << bytes;
        EXPECT_EQ(fileContent(path), oldContent) << bytes;
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("results.xlsx")}) << bytes;
    }
}

// ---------------------------------------------------------------------------
// Saves run in a child process where the process itself must change (its
// mounts, its user): what the child reports comes back through a pipe.

struct ChildReport {
    enum Outcome { Saved, Failed, Skipped, Crashed, Killed } outcome = Crashed;
    QString text;  // the error's description, or why the child skipped
};

class SkipInChild {
public:
    explicit SkipInChild(QString reason)
        : why(std::move(reason))
    {
    }
    QString why;
};

ChildReport inChild(const std::function<void()>& body)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {ChildReport::Crashed, QStringLiteral("no pipe")};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        int code = ChildReport::Saved;
        QByteArray text;
        try {
            body();
        } catch (const tarvic::RuntimeError& e) {
            code = ChildReport::Failed;
            text = e.description().toUtf8();
        } catch (const SkipInChild& skip) {
            code = ChildReport::Skipped;
            text = skip.why.toUtf8();
        } catch (...) {
            code = ChildReport::Crashed;
        }
        for (qsizetype done = 0; done < text.size();) {
            const ssize_t put = ::write(pipeEnds[1], text.constData() + done,
                                        static_cast<size_t>(text.size() - done));
            if (put <= 0)
                break;
            done += put;
        }
        ::_exit(code);
    }
    ::close(pipeEnds[1]);
    ChildReport report;
    if (child < 0) {
        ::close(pipeEnds[0]);
        report.text = QStringLiteral("no child process");
        return report;
    }
    QByteArray text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<qsizetype>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    report.text = QString::fromUtf8(text);
    if (WIFEXITED(status) && WEXITSTATUS(status) <= ChildReport::Crashed)
        report.outcome = static_cast<ChildReport::Outcome>(WEXITSTATUS(status));
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        report.outcome = ChildReport::Killed;
    return report;
}

// A temp folder that is full: a small file system of its own, filled to
// the last byte, made the process's TMPDIR. The workbook's parts are
// staged beside the target, so the save is whole.
TEST(WorkbookWriterTest, AFullTempFolderDoesNotSpoilTheWorkbook)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString full = dir.filePath(QStringLiteral("full-temp"));
    ASSERT_TRUE(QDir().mkpath(full));
    const QString path = dir.filePath(QStringLiteral("results.xlsx"));
    writeFile(path, "an older export");
    const WorkbookWriter book = exportLikeSheet();
    const ChildReport report = inChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            throw SkipInChild(QStringLiteral("no mount namespace: ") +
                              QString::fromLocal8Bit(std::strerror(errno)));
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        const QByteArray folder = QFile::encodeName(full);
        if (::mount("tarvic-full-temp", folder.constData(), "tmpfs", 0, "size=64k") != 0)
            throw SkipInChild(QStringLiteral("no tmpfs: ") +
                              QString::fromLocal8Bit(std::strerror(errno)));
        const int filler = ::open((folder + "/filler").constData(), O_WRONLY | O_CREAT, 0600);
        const QByteArray block(4096, 'x');
        while (filler >= 0 && ::write(filler, block.constData(), block.size()) > 0) {
        }
        ::close(filler);
        ::setenv("TMPDIR", folder.constData(), 1);
        book.saveAs(path);
    });
    if (report.outcome == ChildReport::Skipped)
        GTEST_SKIP() << report.text.toStdString();
    ASSERT_EQ(report.outcome, ChildReport::Saved) << report.text.toStdString();
    expectWholeExportLikeSheet(path);
    EXPECT_EQ(folderEntries(dir.path()),
              (QStringList{QStringLiteral("full-temp"), QStringLiteral("results.xlsx")}));
}

QString linkTarget(const QString& link)
{
    char target[4096];
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(target, int(length)));
}

void makeLink(const QString& link, const QString& target)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(link).constData()),
              0)
        << link.toStdString();
}

// A name that is a link saves to the file at the end of its chain, relative
// links read from their own folders; every link stays as it was. A chain
// that loops is refused and changes nothing.
TEST(WorkbookWriterTest, LinksAreFollowedToTheirFileAndALoopIsRefused)
{
    struct Link {
        const char* name;
        const char* target;
    };
    struct Case {
        const char* name;
        std::vector<Link> links;  // made in this order, in the test's folder
        const char* saved;        // the name saved to
        const char* written;      // the file that gets the workbook; null: refused
    };
    const Case cases[] = {
        {"a chain of two links to a file in another folder",
         {{"first.xlsx", "sub/middle.xlsx"}, {"sub/middle.xlsx", "real.xlsx"}},
         "first.xlsx",
         "sub/real.xlsx"},
        {"a chain that ends at a name not yet taken",
         {{"first.xlsx", "sub/middle.xlsx"}, {"sub/middle.xlsx", "../new.xlsx"}},
         "first.xlsx",
         "new.xlsx"},
        {"a link through a linked folder",
         {{"linked", "sub"}, {"first.xlsx", "linked/real.xlsx"}},
         "first.xlsx",
         "sub/real.xlsx"},
        {"two links to each other", {{"a.xlsx", "b.xlsx"}, {"b.xlsx", "a.xlsx"}}, "a.xlsx", nullptr},
        {"a link to itself", {{"self.xlsx", "self.xlsx"}}, "self.xlsx", nullptr},
        {"a folder that loops", {{"round", "round"}}, "round/results.xlsx", nullptr},
    };
    const QByteArray oldContent("an older export");
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
        writeFile(dir.filePath(QStringLiteral("sub/real.xlsx")), oldContent);
        for (const Link& link : c.links)
            makeLink(dir.filePath(QLatin1String(link.name)), QLatin1String(link.target));
        const QString saved = dir.filePath(QLatin1String(c.saved));

        const QString error = raisedError([&] { exportLikeSheet().saveAs(saved); });
        for (const Link& link : c.links)
            EXPECT_EQ(linkTarget(dir.filePath(QLatin1String(link.name))),
                      QLatin1String(link.target))
                << c.name << ": " << link.name;
        if (c.written) {
            EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
            const ReadBackWorkbook book = readWorkbook(dir.filePath(QLatin1String(c.written)));
            EXPECT_TRUE(book.failure.isEmpty()) << c.name << ": " << book.failure.toStdString();
            EXPECT_EQ(book.cell(QStringLiteral("I2")).value.toString(), QStringLiteral("Vanilla"))
                << c.name;
        } else {
            EXPECT_TRUE(error.contains(QStringLiteral("loop"))) << c.name << ": "
                                                                << error.toStdString();
            EXPECT_TRUE(error.contains(saved)) << c.name << ": " << error.toStdString();
            EXPECT_EQ(fileContent(dir.filePath(QStringLiteral("sub/real.xlsx"))), oldContent)
                << c.name;
        }
        // Nothing but the links, the folder and the file written.
        QStringList top{QStringLiteral("sub")};
        QStringList sub{QStringLiteral("real.xlsx")};
        QStringList names;
        for (const Link& link : c.links)
            names.append(QLatin1String(link.name));
        if (c.written)
            names.append(QLatin1String(c.written));
        for (const QString& name : names)
            if (name.startsWith(QStringLiteral("sub/")))
                sub.append(name.mid(4));
            else
                top.append(name);
        for (QStringList* list : {&top, &sub}) {
            list->removeDuplicates();
            list->sort();
        }
        EXPECT_EQ(folderEntries(dir.path()), top) << c.name;
        EXPECT_EQ(folderEntries(dir.filePath(QStringLiteral("sub"))), sub) << c.name;
    }
}

mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A read-only file (by its mode, which binds the superuser too) is
// replaced only when the caller says so, and stays read-only.
TEST(WorkbookWriterTest, AReadOnlyFileIsReplacedOnlyWhenAsked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("results.xlsx"));
    const QByteArray oldContent("an older export");
    writeFile(path, oldContent);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QString link = dir.filePath(QStringLiteral("link.xlsx"));
    makeLink(link, QStringLiteral("results.xlsx"));
    EXPECT_TRUE(WorkbookWriter::isReadOnlyFile(path));
    EXPECT_TRUE(WorkbookWriter::isReadOnlyFile(link));
    EXPECT_FALSE(WorkbookWriter::isReadOnlyFile(dir.filePath(QStringLiteral("absent.xlsx"))));

    for (const QString& name : {path, link}) {
        const QString error = raisedError([&] { exportLikeSheet().saveAs(name); });
        EXPECT_EQ(error, QStringLiteral("Cannot save ") + name +
                             QStringLiteral(": the file is read-only."));
        EXPECT_EQ(fileContent(path), oldContent);
    }
    exportLikeSheet().saveAs(link, WorkbookWriter::ReadOnlyFile::Replace);
    EXPECT_EQ(readWorkbook(path).cell(QStringLiteral("I2")).value.toString(),
              QStringLiteral("Vanilla"));
    EXPECT_EQ(modeOf(path), 0444u);
    EXPECT_EQ(linkTarget(link), QStringLiteral("results.xlsx"));
    EXPECT_EQ(folderEntries(dir.path()),
              (QStringList{QStringLiteral("link.xlsx"), QStringLiteral("results.xlsx")}));
}

// In a folder where no file can be made, a file that may be written is
// written in place, and only from a workbook complete elsewhere: a save
// that cannot complete it leaves the old contents. The superuser may make
// files in any folder, so the child gives up its rights first.
TEST(WorkbookWriterTest, AWritableFileInAReadOnlyFolderIsWrittenInPlace)
{
    for (const rlim_t limit : {RLIM_INFINITY, rlim_t{1024}}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString locked = dir.filePath(QStringLiteral("locked"));
        const QString temp = dir.filePath(QStringLiteral("temp"));
        const QString cache = dir.filePath(QStringLiteral("cache"));
        ASSERT_TRUE(QDir().mkpath(locked));
        ASSERT_TRUE(QDir().mkpath(temp));
        ASSERT_TRUE(QDir().mkpath(cache));
        const QString path = locked + QStringLiteral("/results.xlsx");
        const QByteArray oldContent("an older export");
        writeFile(path, oldContent);
        const uid_t nobody = 65534;
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
            ASSERT_EQ(::chown(QFile::encodeName(cache).constData(), nobody, nobody), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(temp).constData(), 01777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

        const WorkbookWriter book = exportLikeSheet();
        const ChildReport report = inChild([&] {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                throw SkipInChild(QStringLiteral("cannot give up the superuser's rights"));
            if (::access(QFile::encodeName(locked).constData(), W_OK) == 0)
                throw SkipInChild(QStringLiteral("the read-only folder is writable here"));
            ::setenv("TMPDIR", QFile::encodeName(temp).constData(), 1);
            ::setenv("XDG_CACHE_HOME", QFile::encodeName(cache).constData(), 1);
            if (limit != RLIM_INFINITY) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit size{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &size);
            }
            book.saveAs(path);
        });
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0755), 0);
        if (report.outcome == ChildReport::Skipped)
            GTEST_SKIP() << report.text.toStdString();
        if (limit == RLIM_INFINITY) {
            ASSERT_EQ(report.outcome, ChildReport::Saved) << report.text.toStdString();
            expectWholeExportLikeSheet(path);
        } else {
            ASSERT_EQ(report.outcome, ChildReport::Failed) << report.text.toStdString();
            EXPECT_TRUE(report.text.startsWith(QStringLiteral("Cannot save ") + path))
                << report.text.toStdString();
            EXPECT_EQ(fileContent(path), oldContent);
        }
        // The same file, its mode as it was; nothing left in either folder.
        struct stat after;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << limit;
        EXPECT_EQ(after.st_mode & 07777, 0666u) << limit;
        EXPECT_EQ(folderEntries(locked), QStringList{QStringLiteral("results.xlsx")}) << limit;
        EXPECT_TRUE(folderEntries(temp).isEmpty()) << limit;
        EXPECT_TRUE(folderEntries(cache + QStringLiteral("/tarvic/backups")).isEmpty()) << limit;
    }
}

// Names up to the longest a folder takes (255 bytes) save: the temporary
// file beside the target keeps within that length too.
TEST(WorkbookWriterTest, TheLongestNamesSave)
{
    const QString ending = QStringLiteral(".xlsx");
    const QString names[] = {
        QString(248 - ending.size(), QLatin1Char('r')) + ending,
        QString(255 - ending.size(), QLatin1Char('r')) + ending,
        // Two bytes a character in the file system's encoding.
        QString(125, QChar(0x00E9)) + ending,
    };
    for (const QString& name : names) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        const QString path = dir.filePath(name);
        const QString error = raisedError([&] { exportLikeSheet().saveAs(path); });
        EXPECT_TRUE(error.isEmpty()) << name.size() << ": " << error.toStdString();
        const ReadBackWorkbook book = readWorkbook(path);
        EXPECT_TRUE(book.failure.isEmpty()) << name.size() << ": " << book.failure.toStdString();
        EXPECT_EQ(book.cell(QStringLiteral("I2")).value.toString(), QStringLiteral("Vanilla"));
        EXPECT_EQ(folderEntries(dir.path()), QStringList{name});
    }
}

// ---------------------------------------------------------------------------
// What a save keeps of the file it replaces: every name, owner and group,
// mode; and the process's umask.

struct stat statOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// A file with a second name in another folder: a save through either name
// writes the one file, so both names read the new workbook, and a save that
// fails leaves the old contents under both.
TEST(WorkbookWriterTest, AFileWithOtherNamesIsWrittenInPlaceForEveryName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("shared"))));
    const QString path = dir.filePath(QStringLiteral("results.xlsx"));
    const QString other = dir.filePath(QStringLiteral("shared/latest.xlsx"));
    const QByteArray oldContent("an older export");
    for (const QString& saved : {path, other}) {
        QFile::remove(other);
        writeFile(path, oldContent);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        const ino_t inode = statOf(path).st_ino;

        {
            FileSizeLimit limit(4096);
            EXPECT_FALSE(raisedError([&] { largeSheet().saveAs(saved); }).isEmpty());
        }
        EXPECT_EQ(fileContent(path), oldContent);
        EXPECT_EQ(fileContent(other), oldContent);

        exportLikeSheet().saveAs(saved);
        for (const QString& name : {path, other}) {
            SCOPED_TRACE(name.toStdString());
            expectWholeExportLikeSheet(name);
            const struct stat info = statOf(name);
            EXPECT_EQ(info.st_ino, inode);
            EXPECT_EQ(info.st_nlink, 2u);
            EXPECT_EQ(info.st_mode & 07777, 0640u);
        }
        EXPECT_EQ(folderEntries(dir.path()),
                  (QStringList{QStringLiteral("results.xlsx"), QStringLiteral("shared")}));
        EXPECT_EQ(folderEntries(dir.filePath(QStringLiteral("shared"))),
                  QStringList{QStringLiteral("latest.xlsx")});
    }
}

// A group-shared workbook, or one of another owner, saved by someone the
// new file would belong to otherwise: written in place, it keeps its owner,
// group and mode. Giving files away and changing group takes the
// superuser's rights.
TEST(WorkbookWriterTest, AFileOfAnotherOwnerOrGroupKeepsThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner or group takes the superuser";
    constexpr uid_t kOther = 4242;
    const struct {
        const char* name;
        uid_t fileOwner;
        gid_t fileGroup;
        gid_t saverGroup;  // the group the saving child changes to
    } cases[] = {
        {"a file of another group", static_cast<uid_t>(-1), kOther, 0},
        {"a file of another owner", kOther, static_cast<gid_t>(-1), 0},
        {"a saver who changed group", static_cast<uid_t>(-1), static_cast<gid_t>(-1), kOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("results.xlsx"));
        writeFile(path, "an older export");
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), c.fileOwner, c.fileGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);
        const struct stat before = statOf(path);

        const WorkbookWriter book = exportLikeSheet();
        const ChildReport report = inChild([&] {
            if (c.saverGroup != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(c.saverGroup) != 0))
                throw SkipInChild(QStringLiteral("cannot change group"));
            book.saveAs(path);
        });
        if (report.outcome == ChildReport::Skipped)
            GTEST_SKIP() << report.text.toStdString();
        ASSERT_EQ(report.outcome, ChildReport::Saved) << report.text.toStdString();
        expectWholeExportLikeSheet(path);
        const struct stat after = statOf(path);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode & 07777, 0664u);
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("results.xlsx")});
    }
}

// ---------------------------------------------------------------------------
// Faults in a save in place: whatever fails, and wherever the process is
// killed, every name of the file holds the old or the new workbook whole,
// or the old one is in its backup beside it; a failure's message says
// which file holds which.

using Stage = tarvic::InPlaceSaveSeam::Stage;

struct Fault {
    enum Kind {
        NoSpace,       // the write stops at `at` for a full disk
        IoError,       // the write stops at `at` for an error of the device
        Kill,          // the process is killed when the write reaches `at`
        ReadsOtherwise,  // the read back finds the byte at `at` changed
        KillReading,   // the process is killed at the first read
        Torn,          // the write reports every byte written, the byte at `at` changed
        SyncFails,     // the sync numbered `at` (from 0) of the stage fails
    };
    Stage stage;
    Kind kind;
    // `at`: half the old or the new workbook; the first or second sync
    enum Where { HalfOld, HalfNew, FirstSync, SecondSync } where;
    off_t at = 0;
};

// Where a fault strikes, for workbooks of these sizes.
off_t faultAt(const Fault& f, off_t oldSize, off_t newSize)
{
    switch (f.where) {
    case Fault::HalfOld: return oldSize / 2;
    case Fault::HalfNew: return newSize / 2;
    case Fault::FirstSync: return 0;
    case Fault::SecondSync: return 1;
    }
    return 0;
}

// Injects faults into the save's reads and writes while it is installed.
class FaultyDisk : public tarvic::InPlaceSaveSeam {
public:
    explicit FaultyDisk(std::vector<Fault> faults)
        : m_faults(std::move(faults))
    {
        m_previous = tarvic::setInPlaceSaveSeam(this);
    }
    ~FaultyDisk() override { tarvic::setInPlaceSaveSeam(m_previous); }
    FaultyDisk(const FaultyDisk&) = delete;
    FaultyDisk& operator=(const FaultyDisk&) = delete;

    ssize_t write(Stage stage, int fd, const char* data, size_t size, off_t offset) override
    {
        for (const Fault& f : m_faults) {
            if (f.stage != stage || f.kind == Fault::ReadsOtherwise || f.kind == Fault::KillReading ||
                f.kind == Fault::SyncFails || offset + static_cast<off_t>(size) <= f.at)
                continue;
            if (f.kind == Fault::Torn && offset <= f.at) {
                std::string torn(data, size);
                torn[static_cast<size_t>(f.at - offset)] ^= 0x20;
                return InPlaceSaveSeam::write(stage, fd, torn.data(), size, offset);
            }
            if (f.kind == Fault::Torn)
                continue;
            if (offset < f.at)  // up to the fault, which the next write meets
                return InPlaceSaveSeam::write(stage, fd, data, static_cast<size_t>(f.at - offset),
                                              offset);
            if (f.kind == Fault::Kill)
                ::raise(SIGKILL);
            errno = f.kind == Fault::NoSpace ? ENOSPC : EIO;
            return -1;
        }
        return InPlaceSaveSeam::write(stage, fd, data, size, offset);
    }

    ssize_t read(Stage stage, int fd, char* data, size_t size, off_t offset) override
    {
        const ssize_t got = InPlaceSaveSeam::read(stage, fd, data, size, offset);
        for (const Fault& f : m_faults) {
            if (f.stage != stage)
                continue;
            if (f.kind == Fault::KillReading)
                ::raise(SIGKILL);
            if (f.kind == Fault::ReadsOtherwise && got > 0 && offset <= f.at && f.at < offset + got)
                data[f.at - offset] ^= 0x20;
        }
        return got;
    }

    int sync(Stage stage, int fd) override
    {
        const int number = m_syncs[static_cast<int>(stage)]++;
        for (const Fault& f : m_faults)
            if (f.stage == stage && f.kind == Fault::SyncFails && f.at == number) {
                errno = EIO;
                return -1;
            }
        return InPlaceSaveSeam::sync(stage, fd);
    }

private:
    std::vector<Fault> m_faults;
    std::map<int, int> m_syncs;  // syncs so far, by stage
    InPlaceSaveSeam* m_previous = nullptr;
};

// A workbook that says which it is in its first cell, with rows enough
// that it is written in many pieces.
WorkbookWriter markedSheet(const QString& mark, int rows)
{
    WorkbookWriter book;
    book.setText(QStringLiteral("A1"), mark);
    book.setNumberBlock(QStringLiteral("A2"), rows, 6,
                        [](int r, int c) { return std::sqrt(r + 0.1 * c); });
    return book;
}

const QString kOldMark = QStringLiteral("OLD WORKBOOK");
const QString kNewMark = QStringLiteral("NEW WORKBOOK");

// What each file holds, by Python's zip reader: "new" for a whole zip
// (every part's checksum checked) that is the new workbook, "second" for
// one that is a second save's, "damaged" for anything else.
QStringList readBackKinds(const QStringList& files)
{
    static const char kScript[] = R"(
import sys, zipfile
for path in sys.argv[1:]:
    kind = "damaged"
    try:
        with zipfile.ZipFile(path) as book:
            if book.testzip() is None and "xl/worksheets/sheet1.xml" in book.namelist():
                strings = book.read("xl/sharedStrings.xml")
                if b"NEW WORKBOOK" in strings:
                    kind = "new"
                elif b"SECOND WORKBOOK" in strings:
                    kind = "second"
    except Exception:
        pass
    print(kind)
)";
    if (files.isEmpty())
        return {};
    QProcess python;
    python.start(QStringLiteral(TARVIC_PYTHON3), QStringList{QStringLiteral("-c"),
                                                             QString::fromLatin1(kScript)} + files);
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                  Qt::SkipEmptyParts);
}

// An access list as "system.posix_acl_access" holds it, in the form
// getfacl prints ("user::rw-,user:54323:r--,group::---,mask::r--,...").
QString accessListText(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto u16 = [&](qsizetype at) { return unsigned(p[at] | (p[at + 1] << 8)); };
    QStringList entries;
    for (qsizetype at = 4; at + 8 <= bytes.size(); at += 8) {
        const unsigned tag = u16(at);
        const unsigned perm = u16(at + 2);
        const unsigned id = u16(at + 4) | (u16(at + 6) << 16);
        const char* kind = tag <= 2 ? "user" : tag <= 8 ? "group" : tag == 0x10 ? "mask" : "other";
        const QString who = tag == 2 || tag == 8 ? QString::number(id) : QString();
        entries.append(QStringLiteral("%1:%2:%3%4%5")
                           .arg(QLatin1String(kind), who)
                           .arg(QLatin1Char(perm & 4 ? 'r' : '-'))
                           .arg(QLatin1Char(perm & 2 ? 'w' : '-'))
                           .arg(QLatin1Char(perm & 1 ? 'x' : '-')));
    }
    return entries.join(QLatin1Char(','));
}

// The extended attributes of the file at path (not followed), by name.
std::map<std::string, QByteArray> attributesOf(const QString& path)
{
    std::map<std::string, QByteArray> attributes;
    const QByteArray file = QFile::encodeName(path);
    char names[4096];
    const ssize_t size = ::llistxattr(file.constData(), names, sizeof names);
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t length = ::lgetxattr(file.constData(), names + at, value, sizeof value);
        if (length >= 0)
            attributes[names + at] = QByteArray(value, static_cast<int>(length));
    }
    return attributes;
}

// Who may do what with the file at path (not followed): its mode, owner
// and group ("0640 54321:54400"), then its access list and the names of
// its other attributes where it has them, or the link's target.
QString rightsOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link to ") + linkTarget(path);
    QString text = QStringLiteral("%1 %2:%3")
                       .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))
                       .arg(info.st_uid)
                       .arg(info.st_gid);
    QStringList others;
    for (const auto& [name, value] : attributesOf(path)) {
        if (name == "system.posix_acl_access")
            text += QStringLiteral(" acl ") + accessListText(value);
        else
            others.append(QString::fromStdString(name));
    }
    if (!others.isEmpty())
        text += QStringLiteral(" xattr ") + others.join(QLatin1Char(','));
    return text;
}

// Every file under folder, by its name from folder, with what it holds:
// "old" for the old workbook's bytes exactly, "stale" for staleBytes, else
// as readBackKinds finds. A hidden file's random ending reads "XXXXXX".
// Sorted by those names; the sizes go to what is printed only, and so do
// the folders with their rights. Where rights is given, it gets the same
// names with each file's rights (rightsOf) before what it holds.
QStringList diskListing(const QString& folder, const QByteArray& oldBytes,
                        const QByteArray& staleBytes, QString& printed,
                        QStringList* rights = nullptr)
{
    QStringList names;
    QStringList folders;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            folders.append(name);
        else
            names.append(name);
    }
    names.sort();
    folders.sort();
    QStringList kinds;
    QStringList unknown;
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        const QByteArray bytes = QFileInfo(path).isSymLink() ? QByteArray() : fileContent(path);
        kinds.append(QFileInfo(path).isSymLink() ? QStringLiteral("-")
                     : bytes == oldBytes         ? QStringLiteral("old")
                     : bytes == staleBytes       ? QStringLiteral("stale")
                                                 : QString());
        if (kinds.back().isEmpty())
            unknown.append(path);
    }
    const QStringList found = readBackKinds(unknown);
    QStringList listing;
    QStringList detailed;
    for (const QString& name : folders)
        printed += QStringLiteral("  %1 %2 folder\n")
                       .arg(name + QLatin1Char('/'), -44)
                       .arg(rightsOf(QDir(folder).filePath(name)));
    for (qsizetype i = 0, next = 0; i < names.size(); ++i) {
        QString kind = kinds[i];
        if (kind.isEmpty())
            kind = next < found.size() ? found[next++] : QStringLiteral("unread");
        QString name = names[i];
        const QString leaf = QFileInfo(name).fileName();
        if (leaf.startsWith(QLatin1Char('.')) && leaf.size() > 7 && leaf[leaf.size() - 7] == '.')
            name = name.left(name.size() - 6) + QStringLiteral("XXXXXX");
        const QString path = QDir(folder).filePath(names[i]);
        const QString fileRights = rightsOf(path);
        listing.append(name + QLatin1Char(' ') + kind);
        detailed.append(name + QLatin1Char(' ') + fileRights + QLatin1Char(' ') + kind);
        printed += QStringLiteral("  %1 %2 %3 bytes %4\n")
                       .arg(name, -44)
                       .arg(fileRights)
                       .arg(QFileInfo(path).isSymLink() ? 0 : QFileInfo(path).size(), 8)
                       .arg(kind);
    }
    listing.sort();  // by the names as listed
    detailed.sort();
    if (rights)
        *rights = detailed;
    return listing;
}

// The size of book saved, from a save of it elsewhere.
off_t savedSize(const WorkbookWriter& book)
{
    QTemporaryDir scratch;
    EXPECT_TRUE(scratch.isValid());
    book.saveAs(scratch.filePath(QStringLiteral("saved.xlsx")));
    return QFileInfo(scratch.filePath(QStringLiteral("saved.xlsx"))).size();
}

// The saves of a workbook with a second name in another folder, each with
// faults put into its writes and reads: what the save reports, and what is
// on disk after it, each file read back. %D in a message stands for the
// test's folder.
TEST(WorkbookWriterTest, AFaultInASaveInPlaceNeverLosesAWorkbook)
{
    const QString damagedBoth =
        QStringLiteral("Cannot save %D/results.xlsx: No space left on device. Putting the old "
                       "workbook back failed too (Input/output error), so %D/results.xlsx and the "
                       "file's other names hold neither workbook whole. The old workbook is in ");
    const struct Case {
        const char* name;
        std::vector<Fault> faults;
        bool staleBackup;  // a backup left by an earlier save is there
        ChildReport::Outcome outcome;
        QString message;  // for a failure
        QStringList listing;
    } cases[] = {
        {"no fault, beside a stale backup",
         {},
         true,
         ChildReport::Saved,
         {},
         {"results.xlsx new", "results.xlsx.backup stale", "shared/latest.xlsx new"}},
        {"a full disk halfway through the write",
         {{Stage::Write, Fault::NoSpace, Fault::HalfNew}},
         false,
         ChildReport::Failed,
         "Cannot save %D/results.xlsx: No space left on device. %D/results.xlsx holds the old "
         "workbook still.",
         {"results.xlsx old", "shared/latest.xlsx old"}},
        {"a read back that differs",
         {{Stage::Write, Fault::ReadsOtherwise, Fault::HalfNew}},
         false,
         ChildReport::Failed,
         "Cannot save %D/results.xlsx: what was read back from it differs from what was written. "
         "%D/results.xlsx holds the old workbook still.",
         {"results.xlsx old", "shared/latest.xlsx old"}},
        {"a full disk halfway through the backup",
         {{Stage::Backup, Fault::NoSpace, Fault::HalfOld}},
         false,
         ChildReport::Failed,
         "Cannot save %D/results.xlsx: the old workbook could not be copied to a backup (No space "
         "left on device, in %D), so %D/results.xlsx was not written over and holds it still.",
         {"results.xlsx old", "shared/latest.xlsx old"}},
        {"a full disk halfway, then the restore fails",
         {{Stage::Write, Fault::NoSpace, Fault::HalfNew}, {Stage::Restore, Fault::IoError, Fault::HalfOld}},
         false,
         ChildReport::Failed,
         damagedBoth + "%D/results.xlsx.backup and the new one in %D/results.xlsx.new: copy the one "
                       "you want over %D/results.xlsx.",
         {"results.xlsx damaged", "results.xlsx.backup old", "results.xlsx.new new",
          "shared/latest.xlsx damaged"}},
        {"the same beside a stale backup",
         {{Stage::Write, Fault::NoSpace, Fault::HalfNew}, {Stage::Restore, Fault::IoError, Fault::HalfOld}},
         true,
         ChildReport::Failed,
         damagedBoth + "%D/results.xlsx.backup-2 and the new one in %D/results.xlsx.new: copy the "
                       "one you want over %D/results.xlsx.",
         {"results.xlsx damaged", "results.xlsx.backup stale", "results.xlsx.backup-2 old",
          "results.xlsx.new new", "shared/latest.xlsx damaged"}},
        {"a kill halfway through the backup",
         {{Stage::Backup, Fault::Kill, Fault::HalfOld}},
         false,
         ChildReport::Killed,
         {},
         {".results.xlsx.XXXXXX new", ".results.xlsx.backup.XXXXXX damaged", "results.xlsx old",
          "shared/latest.xlsx old"}},
        {"a kill halfway through the write",
         {{Stage::Write, Fault::Kill, Fault::HalfNew}},
         false,
         ChildReport::Killed,
         {},
         {".results.xlsx.XXXXXX new", "results.xlsx damaged", "results.xlsx.backup old",
          "shared/latest.xlsx damaged"}},
        {"a kill while the new workbook is read back",
         {{Stage::Write, Fault::KillReading, Fault::HalfNew}},
         false,
         ChildReport::Killed,
         {},
         {".results.xlsx.XXXXXX new", "results.xlsx new", "results.xlsx.backup old",
          "shared/latest.xlsx new"}},
        {"a backup torn without an error, then a full disk",
         {{Stage::Backup, Fault::Torn, Fault::HalfOld}, {Stage::Write, Fault::NoSpace, Fault::HalfNew}},
         false,
         ChildReport::Failed,
         "Cannot save %D/results.xlsx: the old workbook could not be copied to a backup (what was "
         "read back from it differs from what was written, in %D), so %D/results.xlsx was not "
         "written over and holds it still.",
         {"results.xlsx old", "shared/latest.xlsx old"}},
        {"a restore torn without an error",
         {{Stage::Write, Fault::NoSpace, Fault::HalfNew}, {Stage::Restore, Fault::Torn, Fault::HalfOld}},
         false,
         ChildReport::Failed,
         "Cannot save %D/results.xlsx: No space left on device. Putting the old workbook back "
         "failed too (what was read back from it differs from what was written), so "
         "%D/results.xlsx and the file's other names hold neither workbook whole. The old workbook "
         "is in %D/results.xlsx.backup and the new one in %D/results.xlsx.new: copy the one you "
         "want over %D/results.xlsx.",
         {"results.xlsx damaged", "results.xlsx.backup old", "results.xlsx.new new",
          "shared/latest.xlsx damaged"}},
        {"the backup's folder not synced",
         {{Stage::Backup, Fault::SyncFails, Fault::SecondSync}},
         false,
         ChildReport::Failed,
         "Cannot save %D/results.xlsx: the old workbook could not be copied to a backup "
         "(Input/output error, in %D), so %D/results.xlsx was not written over and holds it still.",
         {"results.xlsx old", "shared/latest.xlsx old"}},
        {"the new workbook not synced",
         {{Stage::Write, Fault::SyncFails, Fault::FirstSync}},
         false,
         ChildReport::Failed,
         "Cannot save %D/results.xlsx: Input/output error. %D/results.xlsx holds the old workbook "
         "still.",
         {"results.xlsx old", "shared/latest.xlsx old"}},
        {"the kept new workbook not synced",
         {{Stage::Write, Fault::NoSpace, Fault::HalfNew},
          {Stage::Restore, Fault::IoError, Fault::HalfOld},
          {Stage::Keep, Fault::SyncFails, Fault::FirstSync}},
         false,
         ChildReport::Failed,
         damagedBoth + "%D/results.xlsx.backup and the new one in %D/results.xlsx.new (it could not "
                       "be written to disk: Input/output error): copy the one you want over "
                       "%D/results.xlsx.",
         {"results.xlsx damaged", "results.xlsx.backup old", "results.xlsx.new new",
          "shared/latest.xlsx damaged"}},
        {"a kill halfway through the restore",
         {{Stage::Write, Fault::NoSpace, Fault::HalfNew}, {Stage::Restore, Fault::Kill, Fault::HalfOld}},
         false,
         ChildReport::Killed,
         {},
         {".results.xlsx.XXXXXX new", "results.xlsx damaged", "results.xlsx.backup old",
          "shared/latest.xlsx damaged"}},
    };

    const WorkbookWriter newBook = markedSheet(kNewMark, 2000);
    const off_t newSize = savedSize(newBook);
    const QByteArray staleBytes("a backup an earlier save left");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("shared"))));
        const QString path = dir.filePath(QStringLiteral("results.xlsx"));
        const QString other = dir.filePath(QStringLiteral("shared/latest.xlsx"));
        markedSheet(kOldMark, 500).saveAs(path);
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        const QByteArray oldBytes = fileContent(path);
        if (c.staleBackup)
            writeFile(path + QStringLiteral(".backup"), staleBytes);
        const struct stat before = statOf(path);

        std::vector<Fault> faults = c.faults;
        for (Fault& f : faults)
            f.at = faultAt(f, oldBytes.size(), newSize);
        const ChildReport report = inChild([&] {
            const FaultyDisk disk(faults);
            newBook.saveAs(path);
        });

        QString printed;
        const QStringList listing = diskListing(dir.path(), oldBytes, staleBytes, printed);
        std::printf("%s:\n%s", c.name, printed.toLocal8Bit().constData());
        EXPECT_EQ(report.outcome, c.outcome) << report.text.toStdString();
        QString message = c.message;
        EXPECT_EQ(report.text, message.replace(QStringLiteral("%D"), dir.path()));
        EXPECT_EQ(listing, c.listing);
        // The one file still, under both names, its mode kept.
        const struct stat after = statOf(path);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
    }
}

// In a folder that takes no new file the backup goes to the user's private
// folder in the cache folder (made 0700), beside the staged workbook, never
// to the shared temp folder; the message names both there. A name taken in
// the temp folder changes nothing. The superuser may make files in any
// folder, so the child gives up its rights.
TEST(WorkbookWriterTest, AFaultInASaveInAReadOnlyFolderKeepsTheBackupInTheUsersPrivateFolder)
{
    const struct Case {
        const char* name;
        std::vector<Fault> faults;
        ChildReport::Outcome outcome;
        QString message;  // %L: the read-only folder, %C: the private folder
        QStringList listing;
    } cases[] = {
        {"a full disk halfway, then the restore fails",
         {{Stage::Write, Fault::NoSpace, Fault::HalfNew}, {Stage::Restore, Fault::IoError, Fault::HalfOld}},
         ChildReport::Failed,
         "Cannot save %L/results.xlsx: No space left on device. Putting the old workbook back "
         "failed too (Input/output error), so %L/results.xlsx holds neither workbook whole. The old "
         "workbook is in %C/results.xlsx.backup and the new one in %C/results.xlsx.new: copy the "
         "one you want over %L/results.xlsx.",
         {"cache/tarvic/backups/results.xlsx.backup old", "cache/tarvic/backups/results.xlsx.new new",
          "locked/results.xlsx damaged", "temp/results.xlsx.backup stale"}},
        {"a kill halfway through the write",
         {{Stage::Write, Fault::Kill, Fault::HalfNew}},
         ChildReport::Killed,
         {},
         {"cache/tarvic/backups/.results.xlsx.XXXXXX new",
          "cache/tarvic/backups/results.xlsx.backup old", "locked/results.xlsx damaged",
          "temp/results.xlsx.backup stale"}},
    };
    const QByteArray takenBytes("a name another user took");
    const WorkbookWriter newBook = markedSheet(kNewMark, 2000);
    const off_t newSize = savedSize(newBook);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString locked = dir.filePath(QStringLiteral("locked"));
        const QString temp = dir.filePath(QStringLiteral("temp"));
        const QString cache = dir.filePath(QStringLiteral("cache"));
        ASSERT_TRUE(QDir().mkpath(locked));
        ASSERT_TRUE(QDir().mkpath(temp));
        ASSERT_TRUE(QDir().mkpath(cache));
        const QString path = locked + QStringLiteral("/results.xlsx");
        markedSheet(kOldMark, 500).saveAs(path);
        const QByteArray oldBytes = fileContent(path);
        // Another user took the backup's old name in the temp folder.
        writeFile(temp + QStringLiteral("/results.xlsx.backup"), takenBytes);
        const uid_t nobody = 65534;
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
            ASSERT_EQ(::chown(QFile::encodeName(cache).constData(), nobody, nobody), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(temp).constData(), 01777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);

        std::vector<Fault> faults = c.faults;
        for (Fault& f : faults)
            f.at = faultAt(f, oldBytes.size(), newSize);
        const ChildReport report = inChild([&] {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                throw SkipInChild(QStringLiteral("cannot give up the superuser's rights"));
            if (::access(QFile::encodeName(locked).constData(), W_OK) == 0)
                throw SkipInChild(QStringLiteral("the read-only folder is writable here"));
            ::setenv("TMPDIR", QFile::encodeName(temp).constData(), 1);
            ::setenv("XDG_CACHE_HOME", QFile::encodeName(cache).constData(), 1);
            const FaultyDisk disk(faults);
            newBook.saveAs(path);
        });
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0755), 0);
        if (report.outcome == ChildReport::Skipped)
            GTEST_SKIP() << report.text.toStdString();

        QString printed;
        const QStringList listing = diskListing(dir.path(), oldBytes, takenBytes, printed);
        std::printf("%s, in a read-only folder:\n%s", c.name, printed.toLocal8Bit().constData());
        EXPECT_EQ(report.outcome, c.outcome) << report.text.toStdString();
        QString message = c.message;
        const QString backups = cache + QStringLiteral("/tarvic/backups");
        EXPECT_EQ(report.text, message.replace(QStringLiteral("%L"), locked)
                                   .replace(QStringLiteral("%C"), backups));
        EXPECT_EQ(listing, c.listing);
        // The private folders are the saver's alone.
        for (const QString& folder : {cache + QStringLiteral("/tarvic"), backups}) {
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder.toStdString();
            EXPECT_EQ(info.st_mode & 07777, 0700u) << folder.toStdString();
            EXPECT_EQ(info.st_uid, ::geteuid() == 0 ? nobody : ::geteuid()) << folder.toStdString();
        }
    }
}

// ---------------------------------------------------------------------------
// Who may read the copies a save makes, and what of a file's rights a save
// keeps. The saver is a child that takes user and group ids no account
// has, which takes the superuser.

constexpr uid_t kSaver = 54321;
constexpr gid_t kUsers = 54322;     // the saver's own group
constexpr uid_t kStranger = 54323;  // named in an access list
constexpr uid_t kOwner = 54330;     // owns a file the saver may write
constexpr gid_t kTeam = 54400;      // a group the saver is a member of

// Makes the child the saver, of the group given and members of others.
void becomeSaver(gid_t group, const std::vector<gid_t>& others)
{
    if (::setgroups(others.size(), others.data()) != 0 || ::setgid(group) != 0 ||
        ::setuid(kSaver) != 0)
        throw SkipInChild(QStringLiteral("cannot take unused user and group ids"));
}

// An access list as "system.posix_acl_access" holds it: entries of a tag,
// the permissions and an id (for named users and groups).
QByteArray accessList(const std::vector<std::array<uint32_t, 3>>& entries)
{
    QByteArray bytes;
    const auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xFF));
    };
    put(2, 4);
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return bytes;
}

// user::rw-, user:<stranger>:r--, group::---, mask::r--, other::---: a
// file its owner and one other user may read, its group not.
const QByteArray kStrangerMayRead = accessList(
    {{1, 6, 0xFFFFFFFFu}, {2, 4, kStranger}, {4, 0, 0xFFFFFFFFu}, {0x10, 4, 0xFFFFFFFFu},
     {0x20, 0, 0xFFFFFFFFu}});

// Why files in folder cannot carry access lists and user attributes; empty
// when they can.
QString attributesUnsupported(const QString& folder)
{
    const QString probe = folder + QStringLiteral("/probe");
    writeFile(probe, "probe");
    const QByteArray file = QFile::encodeName(probe);
    QString why;
    if (::setxattr(file.constData(), "user.tarvic.probe", "1", 1, 0) != 0)
        why = QStringLiteral("the test folder's file system takes no user attributes (") +
              QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(")");
    else if (::setxattr(file.constData(), "system.posix_acl_access", kStrangerMayRead.constData(),
                        kStrangerMayRead.size(), 0) != 0)
        why = QStringLiteral("the test folder's file system takes no access lists (") +
              QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(")");
    QFile::remove(probe);
    return why;
}

// A save in place by a member of the file's group whose own group is
// another (a group many share), of the file's owner or of someone else's
// file: the staged workbook, the backup and the new workbook kept are
// made 0600 and take the file's group before any group bit; the backup of
// someone else's file names its owner in its access list. Every name is
// listed with its mode, owner, group and access list.
TEST(WorkbookWriterTest, NoCopyOfASharedWorkbookIsReadableByThoseItKeepsOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking unused user and group ids takes the superuser";
    const QString damagedBoth = QStringLiteral(
        "Cannot save %D/results.xlsx: No space left on device. Putting the old workbook back "
        "failed too (Input/output error), so %D/results.xlsx holds neither workbook whole. The old "
        "workbook is in %D/results.xlsx.backup and the new one in %D/results.xlsx.new: copy the "
        "one you want over %D/results.xlsx.");
    const std::vector<Fault> bothFail{{Stage::Write, Fault::NoSpace, Fault::HalfNew},
                                      {Stage::Restore, Fault::IoError, Fault::HalfOld}};
    const struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
        std::vector<Fault> faults;
        ChildReport::Outcome outcome;
        QString message;
        QStringList listing;  // with each file's rights
        bool accessLists;     // needs the file system's access lists
        bool readOnlyFolder = false;  // the file in a folder the saver may not write
    } cases[] = {
        {"the owner, of another own group: both workbooks kept",
         kSaver,
         0640,
         bothFail,
         ChildReport::Failed,
         damagedBoth,
         {"results.xlsx 0640 54321:54400 damaged", "results.xlsx.backup 0640 54321:54400 old",
          "results.xlsx.new 0640 54321:54400 new"},
         false},
        {"the owner, of another own group: killed halfway through the write",
         kSaver,
         0640,
         {{Stage::Write, Fault::Kill, Fault::HalfNew}},
         ChildReport::Killed,
         {},
         {".results.xlsx.XXXXXX 0600 54321:54400 new", "results.xlsx 0640 54321:54400 damaged",
          "results.xlsx.backup 0640 54321:54400 old"},
         false},
        {"a member of the group, the file another's: both workbooks kept",
         kOwner,
         0660,
         bothFail,
         ChildReport::Failed,
         damagedBoth,
         {"results.xlsx 0660 54330:54400 damaged",
          "results.xlsx.backup 0660 54321:54400 acl "
          "user::rw-,user:54330:rw-,group::rw-,mask::rw-,other::--- old",
          "results.xlsx.new 0660 54321:54400 acl "
          "user::rw-,user:54330:rw-,group::rw-,mask::rw-,other::--- new"},
         true},
        {"the same in a folder the saver may not write: both kept in the saver's private folder",
         kOwner,
         0660,
         bothFail,
         ChildReport::Failed,
         "Cannot save %D/locked/results.xlsx: No space left on device. Putting the old workbook "
         "back failed too (Input/output error), so %D/locked/results.xlsx holds neither workbook "
         "whole. The old workbook is in %C/results.xlsx.backup (only you can read it) and the new "
         "one in %C/results.xlsx.new (only you can read it): copy the one you want over "
         "%D/locked/results.xlsx.",
         {"cache/tarvic/backups/results.xlsx.backup 0660 54321:54400 acl "
          "user::rw-,user:54330:rw-,group::rw-,mask::rw-,other::--- old",
          "cache/tarvic/backups/results.xlsx.new 0660 54321:54400 acl "
          "user::rw-,user:54330:rw-,group::rw-,mask::rw-,other::--- new",
          "locked/results.xlsx 0660 54330:54400 damaged"},
         true,
         true},
    };
    const WorkbookWriter newBook = markedSheet(kNewMark, 2000);
    const off_t newSize = savedSize(newBook);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        if (c.accessLists) {
            const QString why = attributesUnsupported(dir.path());
            if (!why.isEmpty()) {
                std::printf("%s: skipped, %s\n", c.name, why.toLocal8Bit().constData());
                continue;
            }
        }
        ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), kSaver, kTeam), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString cache = dir.filePath(QStringLiteral("cache"));
        ASSERT_TRUE(QDir().mkpath(cache));
        ASSERT_EQ(::chown(QFile::encodeName(cache).constData(), kSaver, kUsers), 0);
        QString folder = dir.path();
        if (c.readOnlyFolder) {
            folder = dir.filePath(QStringLiteral("locked"));
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        }
        const QString path = folder + QStringLiteral("/results.xlsx");
        markedSheet(kOldMark, 500).saveAs(path);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), c.owner, kTeam), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        const QByteArray oldBytes = fileContent(path);

        std::vector<Fault> faults = c.faults;
        for (Fault& f : faults)
            f.at = faultAt(f, oldBytes.size(), newSize);
        const ChildReport report = inChild([&] {
            ::setenv("XDG_CACHE_HOME", QFile::encodeName(cache).constData(), 1);
            becomeSaver(kUsers, {kTeam});
            const FaultyDisk disk(faults);
            newBook.saveAs(path);
        });
        if (report.outcome == ChildReport::Skipped)
            GTEST_SKIP() << report.text.toStdString();

        QString printed;
        QStringList rights;
        diskListing(dir.path(), oldBytes, QByteArray(), printed, &rights);
        std::printf("%s:\n%s", c.name, printed.toLocal8Bit().constData());
        EXPECT_EQ(report.outcome, c.outcome) << report.text.toStdString();
        QString message = c.message;
        EXPECT_EQ(report.text, message.replace(QStringLiteral("%D"), dir.path())
                                   .replace(QStringLiteral("%C"),
                                            cache + QStringLiteral("/tarvic/backups")));
        EXPECT_EQ(rights, c.listing);
    }
}

// A file whose access list lets one other user read it and keeps its group
// out, with an attribute of its own: a save gives both to the new file
// before it takes the name; where an attribute cannot be given (one that
// only the superuser may set), the file is written in place and keeps
// them all.
TEST(WorkbookWriterTest, ASaveKeepsTheAccessListAndAttributesOfTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking unused user and group ids takes the superuser";
    const struct Case {
        const char* name;
        bool superusersAttribute;
        bool sameFile;  // written in place
        QString listing;
    } cases[] = {
        {"an access list and a user attribute, given to the new file",
         false,
         false,
         "results.xlsx 0640 54321:54322 acl "
         "user::rw-,user:54323:r--,group::---,mask::r--,other::--- xattr user.tarvic.note new"},
        {"an attribute only the superuser may set: written in place",
         true,
         true,
         "results.xlsx 0640 54321:54322 acl "
         "user::rw-,user:54323:r--,group::---,mask::r--,other::--- xattr "
         "security.tarvic.note,user.tarvic.note new"},
    };
    const WorkbookWriter newBook = markedSheet(kNewMark, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString why = attributesUnsupported(dir.path());
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), kSaver, kUsers), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString path = dir.filePath(QStringLiteral("results.xlsx"));
        markedSheet(kOldMark, 100).saveAs(path);
        const QByteArray file = QFile::encodeName(path);
        ASSERT_EQ(::chown(file.constData(), kSaver, kUsers), 0);
        ASSERT_EQ(::chmod(file.constData(), 0640), 0);
        ASSERT_EQ(::setxattr(file.constData(), "system.posix_acl_access",
                             kStrangerMayRead.constData(), kStrangerMayRead.size(), 0),
                  0);
        ASSERT_EQ(::setxattr(file.constData(), "user.tarvic.note", "kept", 4, 0), 0);
        if (c.superusersAttribute &&
            ::setxattr(file.constData(), "security.tarvic.note", "kept", 4, 0) != 0) {
            std::printf("%s: skipped, no security attributes here\n", c.name);
            continue;
        }
        const QByteArray oldBytes = fileContent(path);
        const auto attributes = attributesOf(path);
        const struct stat before = statOf(path);

        const ChildReport report = inChild([&] {
            becomeSaver(kUsers, {});
            newBook.saveAs(path);
        });
        if (report.outcome == ChildReport::Skipped)
            GTEST_SKIP() << report.text.toStdString();
        QString printed;
        QStringList rights;
        diskListing(dir.path(), oldBytes, QByteArray(), printed, &rights);
        std::printf("%s:\n%s", c.name, printed.toLocal8Bit().constData());
        EXPECT_EQ(report.outcome, ChildReport::Saved) << report.text.toStdString();
        EXPECT_EQ(rights, QStringList{c.listing});
        EXPECT_TRUE(attributesOf(path) == attributes);
        EXPECT_EQ(statOf(path).st_ino == before.st_ino, c.sameFile);
    }
}

// ---------------------------------------------------------------------------
// A folder whose default access list lets another user read its new files:
// a file made in it for a save takes that list from the kernel, but a copy
// of a file the list does not name must not let that user in. The other
// user is a process of its own that tries to read every file in the folder
// at each point of the save and after it.

constexpr uid_t kColleague = 54331;  // named in the file's own access list

// user::rwx, user:<stranger>:r--, group::r-x, mask::r-x, other::---: the
// folder's default, which its new files take.
const QByteArray kStrangerReadsNewFiles = accessList(
    {{1, 7, 0xFFFFFFFFu}, {2, 4, kStranger}, {4, 5, 0xFFFFFFFFu}, {0x10, 5, 0xFFFFFFFFu},
     {0x20, 0, 0xFFFFFFFFu}});

// user::rw-, user:<colleague>:r--, group::---, mask::r--, other::---.
const QByteArray kColleagueMayRead = accessList(
    {{1, 6, 0xFFFFFFFFu}, {2, 4, kColleague}, {4, 0, 0xFFFFFFFFu}, {0x10, 4, 0xFFFFFFFFu},
     {0x20, 0, 0xFFFFFFFFu}});

// Every file under folder (not the folders), by the name diskListing shows
// (a hidden file's random ending as "XXXXXX"), with its path.
std::vector<std::pair<QString, QString>> filesUnder(const QString& folder)
{
    std::vector<std::pair<QString, QString>> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString name = QDir(folder).relativeFilePath(path);
        const QString leaf = QFileInfo(name).fileName();
        if (leaf.startsWith(QLatin1Char('.')) && leaf.size() > 7 && leaf[leaf.size() - 7] == '.')
            name = name.left(name.size() - 6) + QStringLiteral("XXXXXX");
        files.emplace_back(name, path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The stranger (kStranger, in a group of its own), in a process of its own
// forked from the test (which the superuser runs): asked whether it can
// open a file for reading, it tries and answers, and keeps each file it
// could read with the point of the save the question named. The saving
// child, forked later, asks through the same pipes.
class Stranger {
public:
    Stranger()
    {
        int ask[2];
        int answer[2];
        if (::pipe(ask) != 0)
            return;
        if (::pipe(answer) != 0) {
            ::close(ask[0]);
            ::close(ask[1]);
            return;
        }
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ask[1]);
            ::close(answer[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kStranger) != 0 || ::setuid(kStranger) != 0)
                ::_exit(2);
            serve(ask[0], answer[1]);
            ::_exit(0);
        }
        ::close(ask[0]);
        ::close(answer[1]);
        m_ask = ask[1];
        m_answer = answer[0];
        char ready = 0;
        m_ready = m_pid > 0 && ::read(m_answer, &ready, 1) == 1 && ready == 'R';
    }
    ~Stranger() { finish(); }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;

    // Whether the process took the stranger's ids.
    bool ready() const { return m_ready; }

    // Whether the stranger can open the file at path for reading; where it
    // can, "<at>: <name>" is kept.
    bool reads(const QString& at, const QString& name, const QString& path)
    {
        const QByteArray question = (at + QLatin1Char('\t') + name + QLatin1Char('\t')).toUtf8() +
                                    QFile::encodeName(path) + '\n';
        char reply = 0;
        return m_ready && ::write(m_ask, question.constData(), question.size()) == question.size() &&
               ::read(m_answer, &reply, 1) == 1 && reply == '1';
    }

    // Asks for every file under folder; the names it read.
    QStringList readsUnder(const QString& at, const QString& folder)
    {
        QStringList read;
        for (const auto& [name, path] : filesUnder(folder))
            if (reads(at, name, path))
                read.append(name);
        return read;
    }

    // Everything the stranger could read, "<at>: <name>" a line; ends its
    // process.
    QStringList finish()
    {
        if (m_pid <= 0)
            return {};
        ::close(m_ask);
        QByteArray text;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(m_answer, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<qsizetype>(got));
        ::close(m_answer);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    static void serve(int ask, int answer)
    {
        const char ready = 'R';
        if (::write(answer, &ready, 1) != 1)
            return;
        std::string line;
        std::string kept;
        char c;
        while (::read(ask, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            const size_t first = line.find('\t');
            const size_t second = line.find('\t', first + 1);
            const std::string path = line.substr(second + 1);
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                kept += line.substr(0, first) + ": " + line.substr(first + 1, second - first - 1) +
                        '\n';
            }
            const char reply = fd >= 0 ? '1' : '0';
            if (::write(answer, &reply, 1) != 1)
                return;
            line.clear();
        }
        for (size_t done = 0; done < kept.size();) {
            const ssize_t put = ::write(answer, kept.data() + done, kept.size() - done);
            if (put <= 0)
                return;
            done += static_cast<size_t>(put);
        }
    }

    pid_t m_pid = -1;
    int m_ask = -1;
    int m_answer = -1;
    bool m_ready = false;
};

// Faults as FaultyDisk puts them, and the stranger asked to read every file
// under folder at each step of the save, at each sync, and at the first
// read and write of each stage.
class StrangerWatch : public FaultyDisk {
public:
    StrangerWatch(std::vector<Fault> faults, Stranger& stranger, QString folder)
        : FaultyDisk(std::move(faults)), m_stranger(stranger), m_folder(std::move(folder))
    {
    }
    ssize_t write(Stage stage, int fd, const char* data, size_t size, off_t offset) override
    {
        if (m_written.insert(static_cast<int>(stage)).second)
            look(QStringLiteral("first write of ") + stageName(stage));
        return FaultyDisk::write(stage, fd, data, size, offset);
    }
    ssize_t read(Stage stage, int fd, char* data, size_t size, off_t offset) override
    {
        if (m_read.insert(static_cast<int>(stage)).second)
            look(QStringLiteral("first read of ") + stageName(stage));
        return FaultyDisk::read(stage, fd, data, size, offset);
    }
    int sync(Stage stage, int fd) override
    {
        look(QStringLiteral("a sync of ") + stageName(stage));
        return FaultyDisk::sync(stage, fd);
    }
    void reached(Step step) override
    {
        look(QStringLiteral("step ") + stepName(step));
    }

private:
    // A switch, so that a step added to the save without a name here is
    // a compiler warning, not a read past a table.
    static QString stepName(Step step)
    {
        switch (step) {
        case Step::Waiting: return QStringLiteral("Waiting");
        case Step::Locked: return QStringLiteral("Locked");
        case Step::Made: return QStringLiteral("Made");
        case Step::Opening: return QStringLiteral("Opening");
        case Step::BackedUp: return QStringLiteral("BackedUp");
        case Step::Written: return QStringLiteral("Written");
        case Step::Renaming: return QStringLiteral("Renaming");
        }
        return QStringLiteral("unknown");
    }
    static QString stageName(Stage stage)
    {
        static const char* const kStages[] = {"Backup", "Write", "Restore", "Keep", "Rename"};
        return QLatin1String(kStages[static_cast<int>(stage)]);
    }
    void look(const QString& at) { m_stranger.readsUnder(at, m_folder); }

    Stranger& m_stranger;
    QString m_folder;
    std::set<int> m_written;
    std::set<int> m_read;
};

// A workbook 0640 with no access list of its own (or one naming a
// colleague), in a folder whose default list lets the stranger read new
// files: saved by its owner through a rename or in place (a second name),
// or with its write and restore failing. No file of the save is readable
// by the stranger at any point; the new file and the copies carry the
// file's own rights, not the folder's default.
TEST(WorkbookWriterTest, AFoldersDefaultAccessListOpensNoCopyOfTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking unused user and group ids takes the superuser";
    const QString damagedBoth = QStringLiteral(
        "Cannot save %D/book.xlsx: No space left on device. Putting the old workbook back failed "
        "too (Input/output error), so %D/book.xlsx and the file's other names hold neither "
        "workbook whole. The old workbook is in %D/book.xlsx.backup and the new one in "
        "%D/book.xlsx.new: copy the one you want over %D/book.xlsx.");
    const std::vector<Fault> bothFail{{Stage::Write, Fault::NoSpace, Fault::HalfNew},
                                      {Stage::Restore, Fault::IoError, Fault::HalfOld}};
    const QString own = QStringLiteral(" acl user::rw-,user:54331:r--,group::---,mask::r--,other::---");
    const struct Case {
        const char* name;
        bool ownList;     // the file has an access list of its own
        bool secondName;  // so that it is written in place
        std::vector<Fault> faults;
        QString message;  // empty: saved
        QStringList listing;
    } cases[] = {
        {"renamed over the file", false, false, {}, {}, {"book.xlsx 0640 54321:54322 new"}},
        {"written in place", false, true, {}, {},
         {"book.xlsx 0640 54321:54322 new", "shared/book.xlsx 0640 54321:54322 new"}},
        {"written in place, the write and the restore failing", false, true, bothFail, damagedBoth,
         {"book.xlsx 0640 54321:54322 damaged", "book.xlsx.backup 0640 54321:54322 old",
          "book.xlsx.new 0640 54321:54322 new", "shared/book.xlsx 0640 54321:54322 damaged"}},
        {"with a list of its own, renamed over the file", true, false, {}, {},
         {"book.xlsx 0640 54321:54322" + own + " new"}},
        {"with a list of its own, the write and the restore failing", true, true, bothFail,
         damagedBoth,
         {"book.xlsx 0640 54321:54322" + own + " damaged",
          "book.xlsx.backup 0640 54321:54322" + own + " old",
          "book.xlsx.new 0640 54321:54322" + own + " new",
          "shared/book.xlsx 0640 54321:54322" + own + " damaged"}},
    };
    const WorkbookWriter newBook = markedSheet(kNewMark, 2000);
    const off_t newSize = savedSize(newBook);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString why = attributesUnsupported(dir.path());
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        const QByteArray folder = QFile::encodeName(dir.path());
        const QString shared = dir.filePath(QStringLiteral("shared"));
        ASSERT_TRUE(QDir().mkpath(shared));
        for (const QString& f : {dir.path(), shared}) {
            ASSERT_EQ(::chown(QFile::encodeName(f).constData(), kSaver, kUsers), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0755), 0);
        }
        const QString path = dir.filePath(QStringLiteral("book.xlsx"));
        markedSheet(kOldMark, 500).saveAs(path);
        const QByteArray file = QFile::encodeName(path);
        ASSERT_EQ(::chown(file.constData(), kSaver, kUsers), 0);
        ASSERT_EQ(::chmod(file.constData(), 0640), 0);
        if (c.ownList) {
            ASSERT_EQ(::setxattr(file.constData(), "system.posix_acl_access",
                                 kColleagueMayRead.constData(), kColleagueMayRead.size(), 0),
                      0);
        }
        if (c.secondName) {
            ASSERT_EQ(::link(file.constData(),
                             QFile::encodeName(shared + QStringLiteral("/book.xlsx")).constData()),
                      0);
        }
        if (::setxattr(folder.constData(), "system.posix_acl_default",
                       kStrangerReadsNewFiles.constData(), kStrangerReadsNewFiles.size(), 0) != 0)
            GTEST_SKIP() << "the test folder's file system takes no default access list ("
                         << std::strerror(errno) << ")";
        const QByteArray oldBytes = fileContent(path);

        Stranger stranger;
        if (!stranger.ready())
            GTEST_SKIP() << "cannot take unused user and group ids";
        ASSERT_EQ(stranger.readsUnder(QStringLiteral("before the save"), dir.path()), QStringList());
        std::vector<Fault> faults = c.faults;
        for (Fault& f : faults)
            f.at = faultAt(f, oldBytes.size(), newSize);
        const ChildReport report = inChild([&] {
            becomeSaver(kUsers, {});
            const StrangerWatch watch(faults, stranger, dir.path());
            newBook.saveAs(path);
        });
        if (report.outcome == ChildReport::Skipped)
            GTEST_SKIP() << report.text.toStdString();
        stranger.readsUnder(QStringLiteral("after the save"), dir.path());
        const QStringList read = stranger.finish();

        QString printed;
        QStringList rights;
        diskListing(dir.path(), oldBytes, QByteArray(), printed, &rights);
        std::printf("%s, in a folder whose new files 54323 may read:\n%s  read by 54323: %s\n",
                    c.name, printed.toLocal8Bit().constData(),
                    read.isEmpty() ? "nothing" : read.join(QStringLiteral("; ")).toLocal8Bit().constData());
        EXPECT_EQ(report.outcome, c.message.isEmpty() ? ChildReport::Saved : ChildReport::Failed)
            << report.text.toStdString();
        QString message = c.message;
        EXPECT_EQ(report.text, message.replace(QStringLiteral("%D"), dir.path()));
        EXPECT_EQ(rights, c.listing);
        EXPECT_EQ(read, QStringList());
    }
}

// ---------------------------------------------------------------------------
// Two saves of one file at once: a second save started at a point of the
// first (through the seam, in the same process) waits for the first and
// then says that another program holds the file; the first says "saved" over
// its own workbook, and no save puts back an old workbook over another's.

const QString kSecondMark = QStringLiteral("SECOND WORKBOOK");

class SecondSave : public tarvic::InPlaceSaveSeam {
public:
    enum When {
        ReadingBack,  // the first save reads its new workbook back
        HalfWritten,  // the first has written half its new workbook over the file;
                      // the second's own write fails
        Renaming,     // the first syncs its new file, to rename it over the file
    };
    SecondSave(When when, off_t half, std::function<QString()> save)
        : m_when(when), m_half(half), m_save(std::move(save))
    {
        m_previous = tarvic::setInPlaceSaveSeam(this);
    }
    ~SecondSave() override { tarvic::setInPlaceSaveSeam(m_previous); }
    SecondSave(const SecondSave&) = delete;
    SecondSave& operator=(const SecondSave&) = delete;

    ssize_t write(Stage stage, int fd, const char* data, size_t size, off_t offset) override
    {
        if (m_inSecond && m_when == HalfWritten && stage == Stage::Write) {
            // the second's own write fails
            errno = ENOSPC;
            return -1;
        }
        if (m_when == HalfWritten && stage == Stage::Write && !m_started) {
            if (offset < m_half && offset + static_cast<off_t>(size) > m_half)
                return InPlaceSaveSeam::write(stage, fd, data, static_cast<size_t>(m_half - offset),
                                              offset);
            if (offset >= m_half)
                start();
        }
        return InPlaceSaveSeam::write(stage, fd, data, size, offset);
    }
    ssize_t read(Stage stage, int fd, char* data, size_t size, off_t offset) override
    {
        if (m_when == ReadingBack && stage == Stage::Write && !m_started)
            start();
        return InPlaceSaveSeam::read(stage, fd, data, size, offset);
    }
    int sync(Stage stage, int fd) override
    {
        if (m_when == Renaming && stage == Stage::Rename && !m_started)
            start();
        return InPlaceSaveSeam::sync(stage, fd);
    }
    int lockWaitMilliseconds() override { return 200; }

    QString secondError;  // what the second save said ("" for saved)

private:
    void start()
    {
        m_started = true;
        m_inSecond = true;
        secondError = m_save();
        m_inSecond = false;
    }

    When m_when;
    off_t m_half;
    std::function<QString()> m_save;
    bool m_started = false;
    bool m_inSecond = false;
    InPlaceSaveSeam* m_previous = nullptr;
};

TEST(WorkbookWriterTest, TwoSavesOfOneFileNeverUndoEachOther)
{
    const QString underWay = QStringLiteral(
        "Cannot save %D/results.xlsx: another program holds the file locked (it may be reading, "
        "copying or saving it). Try again when it has finished with it.");
    const struct Case {
        const char* name;
        SecondSave::When when;
        bool secondName;  // the file has a second name, so both are saves in place
        QStringList listing;
    } cases[] = {
        {"a second save while the first reads back", SecondSave::ReadingBack, true,
         {"results.xlsx new", "shared/latest.xlsx new"}},
        {"a second save, its own write failing, halfway through the first's write",
         SecondSave::HalfWritten, true, {"results.xlsx new", "shared/latest.xlsx new"}},
        {"a second save while the first renames", SecondSave::Renaming, false,
         {"results.xlsx new"}},
    };
    const WorkbookWriter first = markedSheet(kNewMark, 2000);
    const WorkbookWriter second = markedSheet(kSecondMark, 1000);
    const off_t newSize = savedSize(first);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("shared"))));
        const QString path = dir.filePath(QStringLiteral("results.xlsx"));
        markedSheet(kOldMark, 500).saveAs(path);
        if (c.secondName) {
            ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                             QFile::encodeName(dir.filePath(QStringLiteral("shared/latest.xlsx")))
                                 .constData()),
                      0);
        }
        const QByteArray oldBytes = fileContent(path);

        QString firstError;
        QString secondError;
        {
            SecondSave seam(c.when, newSize / 2,
                            [&] { return raisedError([&] { second.saveAs(path); }); });
            firstError = raisedError([&] { first.saveAs(path); });
            secondError = seam.secondError;
        }
        QString printed;
        const QStringList listing = diskListing(dir.path(), oldBytes, QByteArray(), printed);
        std::printf("%s:\n  first save: %s\n  second save: %s\n%s", c.name,
                    firstError.isEmpty() ? "saved" : firstError.toLocal8Bit().constData(),
                    secondError.isEmpty() ? "saved" : secondError.toLocal8Bit().constData(),
                    printed.toLocal8Bit().constData());
        EXPECT_EQ(firstError, QString());
        QString expected = underWay;
        EXPECT_EQ(secondError, expected.replace(QStringLiteral("%D"), dir.path()));
        EXPECT_EQ(listing, c.listing);
    }
}

// Runs an action of the test's when a save reaches a step.
class AtStep : public tarvic::InPlaceSaveSeam {
public:
    AtStep(Step step, std::function<void()> action)
        : m_step(step), m_action(std::move(action))
    {
        m_previous = tarvic::setInPlaceSaveSeam(this);
    }
    ~AtStep() override { tarvic::setInPlaceSaveSeam(m_previous); }
    AtStep(const AtStep&) = delete;
    AtStep& operator=(const AtStep&) = delete;
    void reached(Step step) override
    {
        if (step == m_step)
            m_action();
    }

private:
    Step m_step;
    std::function<void()> m_action;
    InPlaceSaveSeam* m_previous = nullptr;
};

// A save that waits for another save of the file takes the file that save
// leaves: the other save (here the test, holding the lock) renames a new
// file over the old one and ends; the waiting save, which got the lock of
// the old file, starts again on the new one and writes it in place (it has
// a second name), so both names read its workbook.
TEST(WorkbookWriterTest, ASaveThatWaitedTakesTheFileTheOtherSaveLeft)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("shared"))));
    const QString path = dir.filePath(QStringLiteral("results.xlsx"));
    markedSheet(kOldMark, 200).saveAs(path);
    const QByteArray oldBytes = fileContent(path);
    // The other save's workbook, to be renamed over the file, with a second
    // name in another folder.
    const QString others = dir.filePath(QStringLiteral("others.xlsx"));
    markedSheet(kSecondMark, 200).saveAs(others);
    ASSERT_EQ(::link(QFile::encodeName(others).constData(),
                     QFile::encodeName(dir.filePath(QStringLiteral("shared/latest.xlsx"))).constData()),
              0);
    const int held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    QString error;
    {
        AtStep end(tarvic::InPlaceSaveSeam::Step::Waiting, [&] {
            ::rename(QFile::encodeName(others).constData(), QFile::encodeName(path).constData());
            ::close(held);
        });
        error = raisedError([&] { markedSheet(kNewMark, 200).saveAs(path); });
    }
    QString printed;
    const QStringList listing = diskListing(dir.path(), oldBytes, QByteArray(), printed);
    std::printf("a save that waited:\n%s", printed.toLocal8Bit().constData());
    EXPECT_EQ(error, QString());
    EXPECT_EQ(listing, (QStringList{QStringLiteral("results.xlsx new"),
                                    QStringLiteral("shared/latest.xlsx new")}));
}

// Locks of file systems other than the local kind, as the seam makes them
// (or the local kind itself): every flock refused with an error (a file system that cannot lock); an
// exclusive lock that needs a descriptor open for writing, as NFS version 4
// sends it to its server; a whole-file lock that keeps every other
// descriptor of the file from being opened, as an SMB share makes it
// mandatory. Whether the save's lock was held is tried at its Locked step.
class LockingFileSystem : public tarvic::InPlaceSaveSeam {
public:
    enum Kind { Local, Refused, NeedsWriting, Mandatory };
    LockingFileSystem(Kind kind, int error, const QString& target)
        : m_kind(kind), m_error(error), m_target(QFile::encodeName(target))
    {
        m_previous = tarvic::setInPlaceSaveSeam(this);
    }
    ~LockingFileSystem() override { tarvic::setInPlaceSaveSeam(m_previous); }
    LockingFileSystem(const LockingFileSystem&) = delete;
    LockingFileSystem& operator=(const LockingFileSystem&) = delete;

    int open(const char* path, int flags) override
    {
        if (m_kind == Mandatory && m_locked && m_target == path) {
            errno = EACCES;
            return -1;
        }
        return InPlaceSaveSeam::open(path, flags);
    }
    int lock(int fd, int operation) override
    {
        if (m_kind == Refused) {
            errno = m_error;
            return -1;
        }
        if (m_kind == NeedsWriting && (operation & LOCK_EX) != 0 &&
            (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
        const int locked = InPlaceSaveSeam::lock(fd, operation);
        if (locked == 0 && (operation & LOCK_EX) != 0)
            m_locked = true;
        return locked;
    }
    void reached(Step step) override
    {
        if (step != Step::Locked)
            return;
        const int other = ::open(m_target.constData(), O_RDONLY | O_CLOEXEC);
        held = other >= 0 && ::flock(other, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(other);
    }
    int lockWaitMilliseconds() override { return 100; }

    bool held = false;  // the save's lock kept another descriptor's out

private:
    Kind m_kind;
    int m_error;
    QByteArray m_target;
    bool m_locked = false;
    InPlaceSaveSeam* m_previous = nullptr;
};

// A save over a file on a file system whose locks are not the local kind
// saves the new workbook through a rename, or in place (a second name),
// leaving no other file; it holds its lock where the file system can lock
// (through a descriptor open for writing) and goes on without one where
// it cannot. A lock another program holds (here a reader's) is said to be
// held by another program.
TEST(WorkbookWriterTest, ASaveGoesOnWhereTheFileSystemLocksOtherwise)
{
    struct Case {
        QString name;
        LockingFileSystem::Kind kind;
        int error;
        bool secondName;  // so that it is written in place
        bool held;        // the save's lock is held
    };
    std::vector<Case> cases;
    for (const bool secondName : {false, true}) {
        const QString how = secondName ? QStringLiteral(", in place") : QStringLiteral(", renamed");
        for (const int error : {ENOLCK, EOPNOTSUPP, ENOSYS, EBADF})
            cases.push_back({QStringLiteral("flock fails: ") +
                                 QString::fromLocal8Bit(std::strerror(error)) + how,
                             LockingFileSystem::Refused, error, secondName, false});
        cases.push_back({QStringLiteral("an exclusive lock needs a descriptor for writing") + how,
                         LockingFileSystem::NeedsWriting, 0, secondName, true});
        cases.push_back({QStringLiteral("the lock keeps every other descriptor out") + how,
                         LockingFileSystem::Mandatory, 0, secondName, true});
    }
    const WorkbookWriter newBook = markedSheet(kNewMark, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("book.xlsx"));
        markedSheet(kOldMark, 100).saveAs(path);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        if (c.secondName) {
            ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("shared"))));
            ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                             QFile::encodeName(dir.filePath(QStringLiteral("shared/book.xlsx")))
                                 .constData()),
                      0);
        }
        const QByteArray oldBytes = fileContent(path);
        QString error;
        bool held = false;
        {
            LockingFileSystem fileSystem(c.kind, c.error, path);
            error = raisedError([&] { newBook.saveAs(path); });
            held = fileSystem.held;
        }
        QString printed;
        QStringList rights;
        diskListing(dir.path(), oldBytes, QByteArray(), printed, &rights);
        std::printf("%s:\n  %s, the lock %s\n%s", c.name.toLocal8Bit().constData(),
                    error.isEmpty() ? "saved" : error.toLocal8Bit().constData(),
                    held ? "held" : "not held", printed.toLocal8Bit().constData());
        // Modes only: owner and group are the test's.
        for (QString& line : rights)
            line.remove(QRegularExpression(QStringLiteral(" \\d+:\\d+")));
        EXPECT_EQ(error, QString());
        EXPECT_EQ(held, c.held);
        QStringList expected{QStringLiteral("book.xlsx 0640 new")};
        if (c.secondName)
            expected.append(QStringLiteral("shared/book.xlsx 0640 new"));
        EXPECT_EQ(rights, expected);
    }

    // A reader's lock, which only another program takes.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    markedSheet(kOldMark, 100).saveAs(path);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const QByteArray oldBytes = fileContent(path);
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
    QString error;
    {
        LockingFileSystem fileSystem(LockingFileSystem::Local, 0, path);
        error = raisedError([&] { newBook.saveAs(path); });
    }
    ::close(reader);
    QString printed;
    QStringList rights;
    diskListing(dir.path(), oldBytes, QByteArray(), printed, &rights);
    std::printf("a reader holds a lock:\n  %s\n%s", error.toLocal8Bit().constData(),
                printed.toLocal8Bit().constData());
    for (QString& line : rights)
        line.remove(QRegularExpression(QStringLiteral(" \\d+:\\d+")));
    EXPECT_EQ(error, QStringLiteral("Cannot save ") + path +
                         QStringLiteral(": another program holds the file locked (it may be "
                                        "reading, copying or saving it). Try again when it has "
                                        "finished with it."));
    EXPECT_EQ(rights, QStringList{QStringLiteral("book.xlsx 0640 old")});
}

// A link, or another file, put in the file's place while it is saved (after
// the save chose to write it in place): nothing is written to what took its
// place, and the save says so.
TEST(WorkbookWriterTest, ALinkOrFileSwappedInDuringASaveIsNotWritten)
{
    const struct Case {
        const char* name;
        bool link;
        const char* message;
        QStringList listing;
    } cases[] = {
        {"a link to someone's private file", true,
         "Cannot save %D/results.xlsx: it was replaced by a link while it was being saved, so "
         "nothing was written to it.",
         {"private.xlsx 0600 stale", "results.xlsx link to private.xlsx -",
          "shared/latest.xlsx 0640 old"}},
        {"another file", false,
         "Cannot save %D/results.xlsx: it was replaced by another file while it was being saved, "
         "so nothing was written to it.",
         {"results.xlsx 0600 stale", "shared/latest.xlsx 0640 old"}},
    };
    const QByteArray privateBytes("someone's private notes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("shared"))));
        const QString path = dir.filePath(QStringLiteral("results.xlsx"));
        markedSheet(kOldMark, 200).saveAs(path);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                         QFile::encodeName(dir.filePath(QStringLiteral("shared/latest.xlsx")))
                             .constData()),
                  0);
        const QByteArray oldBytes = fileContent(path);
        const QString privateFile = dir.filePath(QStringLiteral("private.xlsx"));
        writeFile(privateFile, privateBytes);
        ASSERT_EQ(::chmod(QFile::encodeName(privateFile).constData(), 0600), 0);

        QString error;
        {
            AtStep swap(tarvic::InPlaceSaveSeam::Step::Opening, [&] {
                const QString swapped = dir.filePath(QStringLiteral("swapped"));
                if (c.link)
                    ::symlink("private.xlsx", QFile::encodeName(swapped).constData());
                else
                    ::rename(QFile::encodeName(privateFile).constData(),
                             QFile::encodeName(swapped).constData());
                ::rename(QFile::encodeName(swapped).constData(), QFile::encodeName(path).constData());
            });
            error = raisedError([&] { markedSheet(kNewMark, 200).saveAs(path); });
        }
        QString printed;
        QStringList rights;
        diskListing(dir.path(), oldBytes, privateBytes, printed, &rights);
        std::printf("%s swapped in:\n%s", c.name, printed.toLocal8Bit().constData());
        // Modes only: owner and group are the test's.
        for (QString& line : rights)
            line.remove(QRegularExpression(QStringLiteral(" \\d+:\\d+")));
        QString message = QString::fromLatin1(c.message);
        EXPECT_EQ(error, message.replace(QStringLiteral("%D"), dir.path()));
        EXPECT_EQ(rights, c.listing);
    }
}

// ---------------------------------------------------------------------------
// A folder another user may write (a group's folder without the sticky
// bit): that user, the moment a save has made a file of its own there,
// moves it away and puts a link to a private file of the saver's in its
// place. Nothing is written through the link, the save says that its file
// was changed by someone else and keeps the old workbook, and it removes
// no name that is not its own. The users are ids no account has, which
// takes the superuser.

constexpr uid_t kIntruder = 54324;  // another member of the saver's team

// A process of another user that runs, on each call of act(), the action
// given; made before the saver gives up the superuser's rights, so that it
// can take the other user's ids.
class OtherUser {
public:
    OtherUser(uid_t user, gid_t group, std::function<void()> action)
    {
        int orders[2];
        int replies[2];
        if (::pipe2(orders, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0)
            return;
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(orders[1]);
            ::close(replies[0]);
            const gid_t groups[] = {group};
            char ready = ::setgroups(1, groups) == 0 && ::setgid(group) == 0 &&
                                 ::setuid(user) == 0
                             ? 1
                             : 0;
            if (::write(replies[1], &ready, 1) != 1 || !ready)
                ::_exit(1);
            char order;
            while (::read(orders[0], &order, 1) == 1) {
                action();
                if (::write(replies[1], &order, 1) != 1)
                    break;
            }
            ::_exit(0);
        }
        ::close(orders[0]);
        ::close(replies[1]);
        m_orders = orders[1];
        m_replies = replies[0];
        char ready = 0;
        m_ready = m_pid > 0 && ::read(m_replies, &ready, 1) == 1 && ready == 1;
    }
    ~OtherUser()
    {
        ::close(m_orders);
        ::close(m_replies);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool ready() const { return m_ready; }
    // Runs the action and waits for it to end.
    void act() const
    {
        char order = 1;
        if (::write(m_orders, &order, 1) == 1)
            (void)::read(m_replies, &order, 1);
    }

private:
    pid_t m_pid = -1;
    int m_orders = -1;
    int m_replies = -1;
    bool m_ready = false;
};

// The name in folder that starts with prefix and ends in six random
// characters (a save's own file), or "".
QString madeFile(const QString& folder, const QString& prefix)
{
    for (const QString& name : folderEntries(folder))
        if (name.startsWith(prefix) && name.size() == prefix.size() + 6)
            return name;
    return QString();
}

// The file of folder made from prefix moved to "moved.xlsx", and a link to
// target put under its name.
void swapForLink(const QString& folder, const QString& prefix, const QString& target)
{
    const QString name = madeFile(folder, prefix);
    if (name.isEmpty())
        return;
    const QByteArray made = QFile::encodeName(folder + QLatin1Char('/') + name);
    if (::rename(made.constData(), QFile::encodeName(folder + QStringLiteral("/moved.xlsx")).constData()) == 0)
        (void)::symlink(QFile::encodeName(target).constData(), made.constData());
}

// A text with the random ending of a save's own hidden file
// ("/.results.xlsx.AbC123", "/.results.xlsx.backup.AbC123") read "XXXXXX".
QString withoutRandomEndings(QString text)
{
    return text.replace(
        QRegularExpression(QStringLiteral("(/\\.[^/ ]+\\.xlsx\\.(backup\\.)?)[A-Za-z0-9]{6}\\b")),
        QStringLiteral("\\1XXXXXX"));
}

// Faults of the disk, as FaultyDisk puts them, and an action run when a
// save reaches a step for the nth time.
class FaultyDiskAtStep : public FaultyDisk {
public:
    FaultyDiskAtStep(std::vector<Fault> faults, Step step, int nth, std::function<void()> action)
        : FaultyDisk(std::move(faults)), m_step(step), m_nth(nth), m_action(std::move(action))
    {
    }
    void reached(Step step) override
    {
        if (step == m_step && ++m_count == m_nth)
            m_action();
    }

private:
    Step m_step;
    int m_nth;
    int m_count = 0;
    std::function<void()> m_action;
};

TEST(WorkbookWriterTest, AFileOfTheSaveSwappedForALinkInASharedFolderIsNeverWrittenThroughIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking unused user and group ids takes the superuser";
    using Step = tarvic::InPlaceSaveSeam::Step;
    const QString notWrittenOver = QStringLiteral(
        "Cannot save %D/team/results.xlsx: the file the new workbook was staged in "
        "(%D/team/.results.xlsx.XXXXXX) was changed by someone else during the save, so "
        "%D/team/results.xlsx was not written over and holds the old workbook still.");
    const QString nothingSaved = QStringLiteral(
        "Cannot save %D/team/results.xlsx: the file the new workbook was staged in "
        "(%D/team/.results.xlsx.XXXXXX) was changed by someone else during the save, so nothing "
        "was saved.");
    const std::vector<Fault> bothFail{{Stage::Write, Fault::NoSpace, Fault::HalfNew},
                                      {Stage::Restore, Fault::IoError, Fault::HalfOld}};
    const struct Case {
        const char* name;
        bool exists;      // results.xlsx is there before the save
        bool secondName;  // and has a second name, so it is written in place
        Step step;        // when the other user swaps a file of the save for a link:
        int nth;          // the nth time the save reaches step
        bool backup;      // the backup swapped, else the staged file
        std::vector<Fault> faults;
        QString message;
        QStringList listing;  // %D: the test's folder
    } cases[] = {
        {"the saver's own file, renamed over: its staged file swapped once made", true, false,
         Step::Made, 1, false, {}, notWrittenOver,
         {"home/private.xlsx 0600 54321:54400 stale",
          "team/.results.xlsx.XXXXXX link to %D/home/private.xlsx -",
          "team/moved.xlsx 0600 54321:54400 new", "team/results.xlsx 0640 54321:54400 old"}},
        {"the same, its staged file swapped as it is renamed (the two names exchanged, then "
         "exchanged back)",
         true, false, Step::Renaming, 1, false, {}, notWrittenOver,
         {"home/private.xlsx 0600 54321:54400 stale",
          "team/.results.xlsx.XXXXXX link to %D/home/private.xlsx -",
          "team/moved.xlsx 0640 54321:54400 new", "team/results.xlsx 0640 54321:54400 old"}},
        {"a new file: its staged file swapped once made", false, false, Step::Made, 1, false, {},
         nothingSaved,
         {"home/private.xlsx 0600 54321:54400 stale",
          "team/.results.xlsx.XXXXXX link to %D/home/private.xlsx -",
          "team/moved.xlsx 0644 54321:54400 new"}},
        {"a new file: its staged file swapped as it is renamed (the link moved back)", false,
         false, Step::Renaming, 1, false, {}, nothingSaved,
         {"home/private.xlsx 0600 54321:54400 stale",
          "team/.results.xlsx.XXXXXX link to %D/home/private.xlsx -",
          "team/moved.xlsx 0644 54321:54400 new"}},
        {"a file with a second name, written in place: its staged file swapped once made", true,
         true, Step::Made, 1, false, {}, notWrittenOver,
         {"home/private.xlsx 0600 54321:54400 stale",
          "team/.results.xlsx.XXXXXX link to %D/home/private.xlsx -",
          "team/latest.xlsx 0640 54321:54400 old", "team/moved.xlsx 0600 54321:54400 new",
          "team/results.xlsx 0640 54321:54400 old"}},
        {"the same: its backup swapped once made", true, true, Step::Made, 2, true, {},
         "Cannot save %D/team/results.xlsx: the old workbook could not be copied to a backup (its "
         "file %D/team/.results.xlsx.backup.XXXXXX was changed by someone else), so "
         "%D/team/results.xlsx was not written over and holds it still.",
         {"home/private.xlsx 0600 54321:54400 stale",
          "team/.results.xlsx.backup.XXXXXX link to %D/home/private.xlsx -",
          "team/latest.xlsx 0640 54321:54400 old", "team/moved.xlsx 0640 54321:54400 old",
          "team/results.xlsx 0640 54321:54400 old"}},
        {"the same, the write and the restore failing: its staged file swapped once backed up "
         "(the new workbook kept through its descriptor)",
         true, true, Step::BackedUp, 1, false, bothFail,
         "Cannot save %D/team/results.xlsx: No space left on device. Putting the old workbook back "
         "failed too (Input/output error), so %D/team/results.xlsx and the file's other names "
         "hold neither workbook whole. The old workbook is in %D/team/results.xlsx.backup and the "
         "new one in %D/team/results.xlsx.new: copy the one you want over %D/team/results.xlsx.",
         {"home/private.xlsx 0600 54321:54400 stale",
          "team/.results.xlsx.XXXXXX link to %D/home/private.xlsx -",
          "team/latest.xlsx 0640 54321:54400 damaged", "team/moved.xlsx 0640 54321:54400 new",
          "team/results.xlsx 0640 54321:54400 damaged",
          "team/results.xlsx.backup 0640 54321:54400 old",
          "team/results.xlsx.new 0640 54321:54400 new"}},
    };
    const QByteArray privateBytes("the saver's private notes");
    const WorkbookWriter newBook = markedSheet(kNewMark, 200);
    const off_t newSize = savedSize(newBook);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        // The saver's private folder, and the team's folder without the
        // sticky bit.
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString team = dir.filePath(QStringLiteral("team"));
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(team));
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kSaver, kTeam), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(team).constData(), 0, kTeam), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(team).constData(), 0770), 0);
        const QString privateFile = home + QStringLiteral("/private.xlsx");
        writeFile(privateFile, privateBytes);
        ASSERT_EQ(::chown(QFile::encodeName(privateFile).constData(), kSaver, kTeam), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(privateFile).constData(), 0600), 0);
        const QString path = team + QStringLiteral("/results.xlsx");
        QByteArray oldBytes("no old workbook");
        if (c.exists) {
            markedSheet(kOldMark, 100).saveAs(path);
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kSaver, kTeam), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
            if (c.secondName) {
                ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                                 QFile::encodeName(team + QStringLiteral("/latest.xlsx")).constData()),
                          0);
            }
            oldBytes = fileContent(path);
        }
        std::vector<Fault> faults = c.faults;
        for (Fault& f : faults)
            f.at = faultAt(f, oldBytes.size(), newSize);
        const QString prefix = c.backup ? QStringLiteral(".results.xlsx.backup.")
                                        : QStringLiteral(".results.xlsx.");
        const OtherUser intruder(kIntruder, kTeam,
                                 [&] { swapForLink(team, prefix, privateFile); });
        if (!intruder.ready())
            GTEST_SKIP() << "cannot take another user's ids";
        const mode_t mask = ::umask(022);
        const ChildReport report = inChild([&] {
            becomeSaver(kTeam, {kTeam});
            const FaultyDiskAtStep seam(faults, c.step, c.nth, [&] { intruder.act(); });
            newBook.saveAs(path);
        });
        ::umask(mask);
        if (report.outcome == ChildReport::Skipped)
            GTEST_SKIP() << report.text.toStdString();

        QString printed;
        QStringList rights;
        diskListing(dir.path(), oldBytes, privateBytes, printed, &rights);
        std::printf("%s:\n  %s\n%s", c.name,
                    report.outcome == ChildReport::Saved ? "saved"
                                                         : report.text.toLocal8Bit().constData(),
                    printed.toLocal8Bit().constData());
        EXPECT_EQ(report.outcome, ChildReport::Failed);
        QString message = c.message;
        EXPECT_EQ(withoutRandomEndings(report.text), message.replace(QStringLiteral("%D"), dir.path()));
        QStringList listing;
        for (const QString& line : c.listing)
            listing.append(QString(line).replace(QStringLiteral("%D"), dir.path()));
        EXPECT_EQ(rights, listing);
    }
}

// The user's private folder for a save in a read-only folder: a cache
// folder another user owns, or may write without the sticky bit, is
// refused (that user could swap "tarvic" for a folder of theirs during the
// save), and so is a "backups" that is a link, even to a folder of the
// saver's own, in words that say so. A
// cache folder with the sticky bit, as the temp folder has, serves: the
// saver's own folders in it are used through the descriptors checked.
TEST(WorkbookWriterTest, ABackupFolderOthersMayChangeIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking unused user and group ids takes the superuser";
    const QString noFolder =
        QStringLiteral("Cannot save %D/locked/results.xlsx: Permission denied, and no backup "
                       "folder could be made (");
    const struct Case {
        const char* name;
        uid_t cacheOwner;
        mode_t cacheMode;
        bool linkedBackups;  // tarvic/backups a link to a folder of the saver's
        ChildReport::Outcome outcome;
        QString message;  // %D: the test's folder
        QStringList listing;
    } cases[] = {
        {"a cache folder the team may write, without the sticky bit", 0, 0770, false,
         ChildReport::Failed,
         noFolder + "other users may write in the cache folder %D/cache).",
         {"home/private.xlsx 0600 54321:54400 stale", "locked/results.xlsx 0644 54321:54400 old"}},
        {"a cache folder of another user", kIntruder, 0775, false, ChildReport::Failed,
         noFolder + "the cache folder %D/cache is another user's).",
         {"home/private.xlsx 0600 54321:54400 stale", "locked/results.xlsx 0644 54321:54400 old"}},
        {"backups a link to a folder of the saver's own", kSaver, 0700, true, ChildReport::Failed,
         noFolder + "the backup folder %D/cache/tarvic/backups is a link, not a folder).",
         {"cache/tarvic/backups link to %D/home -", "home/private.xlsx 0600 54321:54400 stale",
          "locked/results.xlsx 0644 54321:54400 old"}},
        {"a cache folder the team may write, with the sticky bit", 0, 01777, false,
         ChildReport::Saved, {},
         {"home/private.xlsx 0600 54321:54400 stale", "locked/results.xlsx 0644 54321:54400 new"}},
    };
    const QByteArray privateBytes("the saver's private notes");
    const WorkbookWriter newBook = markedSheet(kNewMark, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString cache = dir.filePath(QStringLiteral("cache"));
        const QString locked = dir.filePath(QStringLiteral("locked"));
        for (const QString& folder : {home, cache, locked})
            ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kSaver, kTeam), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(cache).constData(), c.cacheOwner, kTeam), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(cache).constData(), c.cacheMode), 0);
        if (c.linkedBackups) {
            const QString tarvic = cache + QStringLiteral("/tarvic");
            ASSERT_TRUE(QDir().mkpath(tarvic));
            ASSERT_EQ(::chown(QFile::encodeName(tarvic).constData(), kSaver, kTeam), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(tarvic).constData(), 0700), 0);
            makeLink(tarvic + QStringLiteral("/backups"), home);
        }
        const QString privateFile = home + QStringLiteral("/private.xlsx");
        writeFile(privateFile, privateBytes);
        ASSERT_EQ(::chown(QFile::encodeName(privateFile).constData(), kSaver, kTeam), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(privateFile).constData(), 0600), 0);
        // The saver's own workbook, in a folder where the saver may make no
        // file.
        const QString path = locked + QStringLiteral("/results.xlsx");
        markedSheet(kOldMark, 100).saveAs(path);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kSaver, kTeam), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
        const QByteArray oldBytes = fileContent(path);

        // Once the staged file is made, the other user swaps "tarvic" for a
        // folder of theirs, which the saver's files named by their paths
        // would then be made in.
        const OtherUser intruder(kIntruder, kTeam, [&] {
            const QString tarvic = cache + QStringLiteral("/tarvic");
            const QString swapped = cache + QStringLiteral("/swapped");
            if (::rename(QFile::encodeName(tarvic).constData(), QFile::encodeName(swapped).constData()) != 0)
                return;
            QDir().mkpath(tarvic + QStringLiteral("/backups"));
            ::chmod(QFile::encodeName(tarvic).constData(), 0777);
            ::chmod(QFile::encodeName(tarvic + QStringLiteral("/backups")).constData(), 0777);
        });
        if (!intruder.ready())
            GTEST_SKIP() << "cannot take another user's ids";
        const ChildReport report = inChild([&] {
            ::setenv("XDG_CACHE_HOME", QFile::encodeName(cache).constData(), 1);
            becomeSaver(kTeam, {kTeam});
            AtStep swap(tarvic::InPlaceSaveSeam::Step::Made, [&] {
                if (c.cacheMode == 0770)
                    intruder.act();
            });
            newBook.saveAs(path);
        });
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0755), 0);
        if (report.outcome == ChildReport::Skipped)
            GTEST_SKIP() << report.text.toStdString();

        QString printed;
        QStringList rights;
        diskListing(dir.path(), oldBytes, privateBytes, printed, &rights);
        std::printf("%s:\n  %s\n%s", c.name,
                    report.outcome == ChildReport::Saved ? "saved"
                                                         : report.text.toLocal8Bit().constData(),
                    printed.toLocal8Bit().constData());
        EXPECT_EQ(report.outcome, c.outcome);
        QString message = c.message;
        EXPECT_EQ(report.text, message.replace(QStringLiteral("%D"), dir.path()));
        QStringList listing;
        for (const QString& line : c.listing)
            listing.append(QString(line).replace(QStringLiteral("%D"), dir.path()));
        EXPECT_EQ(rights, listing);
    }
}

// A sync that fails in a save that renames its new file over the file is
// said: before the rename, the file keeps the old workbook; after it (the
// folder's), the message says the new workbook may not last a crash.
TEST(WorkbookWriterTest, AFailedSyncOfARenamedSaveIsSaid)
{
    const struct Case {
        const char* name;
        Fault::Where which;
        const char* message;
        QStringList listing;
    } cases[] = {
        {"the new file's", Fault::FirstSync, "Cannot save %D/results.xlsx: Input/output error",
         {"results.xlsx old"}},
        {"the folder's, after the rename", Fault::SecondSync,
         "Cannot save %D/results.xlsx: the new workbook is in place, but its folder could not be "
         "written to disk (Input/output error), so after a crash the file may hold the old workbook "
         "again.",
         {"results.xlsx new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("results.xlsx"));
        markedSheet(kOldMark, 200).saveAs(path);
        const QByteArray oldBytes = fileContent(path);
        std::vector<Fault> faults{{Stage::Rename, Fault::SyncFails, c.which}};
        faults[0].at = faultAt(faults[0], 0, 0);
        QString error;
        {
            const FaultyDisk disk(faults);
            error = raisedError([&] { markedSheet(kNewMark, 200).saveAs(path); });
        }
        QString printed;
        const QStringList listing = diskListing(dir.path(), oldBytes, QByteArray(), printed);
        std::printf("a failed sync, %s:\n%s", c.name, printed.toLocal8Bit().constData());
        QString message = QString::fromLatin1(c.message);
        EXPECT_EQ(error, message.replace(QStringLiteral("%D"), dir.path()));
        EXPECT_EQ(listing, c.listing);
    }
}

// The new workbook written in place is read back from the disk: when the
// read-back starts, none of the file's pages is in the cache (they were
// dropped once synced). A file system held in memory has no disk to read.
class PagesAtReadBack : public tarvic::InPlaceSaveSeam {
public:
    PagesAtReadBack() { m_previous = tarvic::setInPlaceSaveSeam(this); }
    ~PagesAtReadBack() override { tarvic::setInPlaceSaveSeam(m_previous); }
    PagesAtReadBack(const PagesAtReadBack&) = delete;
    PagesAtReadBack& operator=(const PagesAtReadBack&) = delete;
    ssize_t read(Stage stage, int fd, char* data, size_t size, off_t offset) override
    {
        if (stage == Stage::Write && resident < 0) {
            struct stat info {};
            ::fstat(fd, &info);
            const size_t length = static_cast<size_t>(info.st_size);
            void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
            const long page = ::sysconf(_SC_PAGESIZE);
            std::vector<unsigned char> pages((length + page - 1) / page);
            resident = 0;
            if (map != MAP_FAILED && ::mincore(map, length, pages.data()) == 0)
                for (unsigned char p : pages)
                    resident += p & 1;
            else
                resident = -2;
            if (map != MAP_FAILED)
                ::munmap(map, length);
        }
        return InPlaceSaveSeam::read(stage, fd, data, size, offset);
    }
    long resident = -1;  // pages in the cache when the read-back began

private:
    InPlaceSaveSeam* m_previous = nullptr;
};

TEST(WorkbookWriterTest, TheNewWorkbookIsReadBackFromTheDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct statfs where {};
    ASSERT_EQ(::statfs(QFile::encodeName(dir.path()).constData(), &where), 0);
    if (where.f_type == TMPFS_MAGIC || where.f_type == RAMFS_MAGIC)
        GTEST_SKIP() << "the test folder is held in memory: there is no disk to read";
    const QString path = dir.filePath(QStringLiteral("results.xlsx"));
    markedSheet(kOldMark, 200).saveAs(path);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                     QFile::encodeName(dir.filePath(QStringLiteral("other.xlsx"))).constData()),
              0);
    PagesAtReadBack pages;
    markedSheet(kNewMark, 2000).saveAs(path);
    EXPECT_EQ(pages.resident, 0);
}

// The workbook library's own files (which it removes as soon as it has made
// them) are made in the temp folder: the only name a save makes in the
// workbook's folder is its staged file, so a kill at any moment of the
// build leaves nothing else there.
TEST(WorkbookWriterTest, TheLibrarysOwnFilesAreMadeInTheTempFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_CREATE), 0);
    exportLikeSheet().saveAs(dir.filePath(QStringLiteral("results.xlsx")));
    QStringList made;
    alignas(struct inotify_event) char buffer[65536];
    ssize_t got;
    while ((got = ::read(watch, buffer, sizeof buffer)) > 0)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            QString name = QFile::decodeName(event->name);
            if (name.startsWith(QLatin1Char('.')) && name.size() > 7 && name[name.size() - 7] == '.')
                name = name.left(name.size() - 6) + QStringLiteral("XXXXXX");
            made.append(name);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    ::close(watch);
    EXPECT_EQ(made, QStringList{QStringLiteral(".results.xlsx.XXXXXX")});
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("results.xlsx")});
}

// Counts changes of the umask while a test watches (from 0; -1 when none
// watches), through umask below.
std::atomic<int>& umaskChanges()
{
    static std::atomic<int> changes{-1};
    return changes;
}

// Under any umask a new workbook gets 0666 less the umask and a replaced
// one keeps its mode; no save changes the umask, not even for a moment
// (it holds for the whole process: a file that another thread made
// meanwhile would get the wrong mode).
TEST(WorkbookWriterTest, ANewFileTakesTheUmaskWhichNoSaveChanges)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const mode_t kept = ::umask(022);
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}, mode_t{002}, mode_t{0}}) {
        SCOPED_TRACE("umask " + QString::number(mask, 8).toStdString());
        ::umask(mask);
        const QString fresh = dir.filePath(QStringLiteral("fresh-%1.xlsx").arg(mask, 0, 8));
        const QString replaced = dir.filePath(QStringLiteral("replaced-%1.xlsx").arg(mask, 0, 8));
        writeFile(replaced, "an older export");
        ASSERT_EQ(::chmod(QFile::encodeName(replaced).constData(), 0606), 0);
        umaskChanges() = 0;
        exportLikeSheet().saveAs(fresh);
        exportLikeSheet().saveAs(replaced);
        EXPECT_EQ(umaskChanges().exchange(-1), 0);
        EXPECT_EQ(modeOf(fresh), 0666u & ~mask);
        EXPECT_EQ(modeOf(replaced), 0606u);
        expectWholeExportLikeSheet(fresh);
    }
    ::umask(kept);
}

}  // namespace

// This program's umask stands in for the C library's and does what it
// does, through the system call; it counts the changes a test watches for.
extern "C" mode_t umask(mode_t mask) noexcept
{
    const auto previous = static_cast<mode_t>(::syscall(SYS_umask, mask));
    if (previous != (mask & 0777) && umaskChanges().load() >= 0)
        ++umaskChanges();
    return previous;
}
