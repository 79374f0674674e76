/*
 * Keeps one worksheet in memory as ragged rows of Cell records, converts A1-style names to
 * zero-based positions, and writes the sheet with libxlsxwriter on save. saveAs has writeWorkbook
 * build the file into a FileReplacement's staged file, with each column's width estimated from its
 * widest shown text and with formats shared through Formats. checkedWorkbook then reads the staged
 * bytes back and walks the zip directory, inflating each part and checking its size, checksum, XML
 * closure and worksheet values. Only bytes that pass this check reach replace. When the first
 * attempt raises a RuntimeError, the write and the check run once more with the library's scratch
 * files in the replacement's private folder.
 */
#include "platform/workbook_writer.h"

#include "platform/number_rules.h"
#include "platform/runtime_error.h"
#include "platform/workbook_numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <tuple>

namespace tarvic {
namespace {

// The sheet's limits (rows and columns of an .xlsx worksheet).
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;
// fittingWidth clamps every computed column width to this many characters.
constexpr double kMaxWidth = 255.0;
// A cell holds at most this many characters.
constexpr int kMaxTextLength = 32767;

// Every error raised in this file passes through here, so each one carries kErrWorkbook; noreturn
// lets value-returning callers raise without a following return.
[[noreturn]] void fail(const QString& description)
{
    RaiseError(kErrWorkbook, description);
}

// path is the name shown to the user, never the staged file, so messages read "Cannot save <shown
// name>: <reason>".
[[noreturn]] void failSaving(const QString& path, const QString& reason)
{
    fail(QStringLiteral("Cannot save ") + path + QStringLiteral(": ") + reason);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// putNumber calls this only for non-finite values, so anything that is not NaN is an infinity and
// its sign picks the text.
QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
}

// Width of one character in widths of the standard font's digit.
double characterWidth(QChar c)
{
    static const QString narrow = QStringLiteral(" .,:;!'|ijlIftr()[]-/\"`");
    if (c.isDigit())
        return 1.0;
    if (narrow.contains(c))
        return 0.65;
    if (c == QLatin1Char('m') || c == QLatin1Char('w'))
        return 1.6;
    if (c == QLatin1Char('M') || c == QLatin1Char('W') || c == QLatin1Char('@') ||
        c == QLatin1Char('%'))
        return 1.85;
    if (c.isLower())
        return 1.05;
    if (c.isUpper())
        return 1.3;
    // Letters outside ASCII have already returned through isLower or isUpper, so 1.4 applies only
    // to non-ASCII characters that are neither lower nor upper case.
    return c.unicode() < 128 ? 1.05 : 1.4;
}

// ---- reading the written workbook back ----

uint32_t read16(const QByteArray& bytes, qsizetype at)
{
    // Little-endian and unchecked, so the caller must keep at + 1 inside bytes.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return p[0] | (uint32_t(p[1]) << 8);
}

uint32_t read32(const QByteArray& bytes, qsizetype at)
{
    // The low half is read first, and the caller must keep at + 3 inside bytes.
    return read16(bytes, at) | (read16(bytes, at + 2) << 16);
}

// The data of a stored (0) or deflated (8) part; false when it does not
// inflate to exactly size bytes.
bool unpack(const QByteArray& bytes, qsizetype at, qsizetype packedSize, uint32_t method,
            qsizetype size, QByteArray& data)
{
    if (method == 0) {
        // A stored part is copied as it is, so its packed and unpacked sizes must be equal.
        if (packedSize != size)
            return false;
        data = bytes.mid(at, size);
        return true;
    }
    if (method != 8)
        return false;
    // The output buffer is exactly size bytes, and inflate runs once with Z_FINISH. The part
    // passes only if the stream ends and fills the buffer exactly; too much or too little data
    // fails.
    data = QByteArray(size, Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits select raw deflate with no zlib header, which is how deflated zip parts
    // are stored.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + at));
    stream.avail_in = static_cast<uInt>(packedSize);
    stream.next_out = reinterpret_cast<Bytef*>(data.data());
    stream.avail_out = static_cast<uInt>(size);
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.total_out == static_cast<uLong>(size);
    inflateEnd(&stream);
    return whole;
}

// Whether an XML part ends by closing the element it opened first.
bool xmlIsWhole(const QByteArray& xml)
{
    // An optional three-byte marker at the start is skipped before whitespace and any processing
    // instruction.
    qsizetype at = xml.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const auto skipSpace = [&] {
        while (at < xml.size() && std::isspace(static_cast<unsigned char>(xml[at])))
            ++at;
    };
    skipSpace();
    if (xml.mid(at, 2) == "<?") {
        const qsizetype end = xml.indexOf("?>", at);
        if (end < 0)
            return false;
        at = end + 2;
        skipSpace();
    }
    if (at >= xml.size() || xml[at] != '<')
        return false;
    // The root name runs up to whitespace, '>' or '/'. For example, "<workbook xmlns=...>" gives
    // "workbook", and "</workbook>" must then end the trimmed text.
    const qsizetype nameStart = ++at;
    while (at < xml.size() && !std::isspace(static_cast<unsigned char>(xml[at])) &&
           xml[at] != '>' && xml[at] != '/')
        ++at;
    const QByteArray root = xml.mid(nameStart, at - nameStart);
    if (root.isEmpty())
        return false;
    // Trimming lets trailing whitespace or a final newline sit after the closing tag.
    const QByteArray body = xml.trimmed();
    if (body.endsWith("</" + root + ">"))
        return true;
    // A root element that closes itself is the whole document.
    return body.endsWith("/>") && xml.indexOf('>', at) == xml.lastIndexOf('>');
}

// What is wrong with a written workbook (empty when nothing is): the zip's
// central directory, each part's size and checksum, each XML part closed,
// and the parts every workbook has. What is wrong with the values of a
// worksheet's cells goes to badValues instead (empty when nothing is).
QString damage(const QByteArray& zip, QString& badValues)
{
    // The end record has a fixed 22-byte part and is followed by a comment of at most 65535 bytes,
    // so the search walks backwards through that window only.
    constexpr qsizetype kEndSize = 22;
    qsizetype end = -1;
    for (qsizetype at = zip.size() - kEndSize; at >= 0 && at >= zip.size() - kEndSize - 65535;
         --at)
        if (read32(zip, at) == 0x06054b50u && at + kEndSize + read16(zip, at + 20) == zip.size()) {
            end = at;
            break;
        }
    if (end < 0)
        return QStringLiteral("it has no zip directory");
    // The record gives the entry count at +10, the directory size at +12 and the directory offset
    // at +16. No entries, or a directory running into the end record, counts as damage.
    const uint32_t count = read16(zip, end + 10);
    const qsizetype directorySize = read32(zip, end + 12);
    const qsizetype directory = read32(zip, end + 16);
    if (count == 0 || directory + directorySize > end)
        return QStringLiteral("its zip directory is damaged");

    QStringList names;
    qsizetype entry = directory;
    for (uint32_t i = 0; i < count; ++i) {
        // Each directory entry is 46 fixed bytes followed by its name, extra field and comment,
        // whose lengths are summed into skip.
        if (entry + 46 > end || read32(zip, entry) != 0x02014b50u)
            return QStringLiteral("its zip directory is damaged");
        const uint32_t method = read16(zip, entry + 10);
        const uint32_t crc = read32(zip, entry + 16);
        const qsizetype packedSize = read32(zip, entry + 20);
        const qsizetype size = read32(zip, entry + 24);
        const qsizetype nameLength = read16(zip, entry + 28);
        const qsizetype skip = nameLength + read16(zip, entry + 30) + read16(zip, entry + 32);
        const qsizetype local = read32(zip, entry + 42);
        if (entry + 46 + skip > end)
            return QStringLiteral("its zip directory is damaged");
        const QString name = QString::fromUtf8(zip.mid(entry + 46, nameLength));
        entry += 46 + skip;
        names.append(name);
        // Every part written should have content, so a zero-size part is reported as damage.
        if (size == 0)
            return QStringLiteral("its part ") + name + QStringLiteral(" is empty");
        // The local header's 30 fixed bytes must lie wholly before the directory.
        if (local + 30 > directory || read32(zip, local) != 0x04034b50u)
            return QStringLiteral("its part ") + name + QStringLiteral(" is missing");
        // The data starts after the local header's own name and extra lengths, which can differ
        // from the ones in the directory entry.
        const qsizetype data = local + 30 + read16(zip, local + 26) + read16(zip, local + 28);
        QByteArray part;
        // The bounds, inflation and checksum are all checked against the directory's figures, so a
        // truncated or altered part fails here.
        if (data + packedSize > directory ||
            !unpack(zip, data, packedSize, method, size, part) ||
            crc32(0, reinterpret_cast<const Bytef*>(part.constData()),
                  static_cast<uInt>(part.size())) != crc)
            return QStringLiteral("its part ") + name + QStringLiteral(" is damaged");
        if ((name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"))) &&
            !xmlIsWhole(part))
            return QStringLiteral("its part ") + name + QStringLiteral(" is cut short");
        // Only the first worksheet with bad values is recorded. Structural damage in a later part
        // still returns at once, and checkedWorkbook tests that text before badValues.
        if (badValues.isEmpty() && name.startsWith(QLatin1String("xl/worksheets/")) &&
            name.endsWith(QLatin1String(".xml"))) {
            const QString fault = sheetValuesFault(part);
            if (!fault.isEmpty())
                badValues = QStringLiteral("its part ") + name + QStringLiteral(": ") + fault;
        }
    }
    // These four parts are required even when every present part is intact.
    for (const char* required : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                 "xl/worksheets/sheet1.xml"})
        if (!names.contains(QLatin1String(required)))
            return QStringLiteral("its part ") + QLatin1String(required) +
                   QStringLiteral(" is missing");
    return QString();
}

// The staged file as written, read whole through its descriptor; fails
// naming the file replaced when it cannot be read or is not a complete
// workbook.
QByteArray checkedWorkbook(const FileReplacement& replacement)
{
    const QString& shown = replacement.shown();
    QByteArray bytes;
    // errno is read straight after the failed read so that the message names its cause.
    if (!replacement.readStaged(bytes))
        failSaving(shown, QStringLiteral("the written file cannot be read back (") +
                              systemError(errno) + QStringLiteral(")."));
    QString badValues;
    const QString wrong = damage(bytes, badValues);
    // Both kinds of fault raise through failSaving, and saveAs catches the resulting RuntimeError
    // to try once more.
    if (!wrong.isEmpty())
        failSaving(shown, QStringLiteral("the written workbook is incomplete: ") + wrong +
                              QStringLiteral(". Is the disk full?"));
    if (!badValues.isEmpty())
        failSaving(shown, QStringLiteral("the written workbook would not open: ") + badValues +
                              QStringLiteral("."));
    return bytes;
}

// The workbook's formats, one per look used.
class Formats {
public:
    // book is not owned here. Each format is created with workbook_add_format and belongs to the
    // workbook.
    explicit Formats(lxw_workbook* book)
        : m_book(book)
    {
    }

    // Returns nullptr for a plain look, which the library treats as its default format. For a
    // coloured key, the colour is cut to 24 bits, dropping alpha; an uncoloured key uses
    // 0xFF000000, which no 24-bit colour can equal. So bold black gives (true, 0x000000, false),
    // distinct from plain bold (true, 0xFF000000, false).
    lxw_format* get(bool bold, bool coloured, QRgb colour, bool left)
    {
        if (!bold && !coloured && !left)
            return nullptr;
        const auto key = std::make_tuple(bold, coloured ? colour & 0xFFFFFFu : 0xFF000000u, left);
        const auto it = m_formats.find(key);
        if (it != m_formats.end())
            return it->second;
        lxw_format* format = workbook_add_format(m_book);
        // A null format is treated as out of memory; writeWorkbook catches it and frees the
        // workbook.
        if (!format)
            throw std::bad_alloc();
        if (bold)
            format_set_bold(format);
        if (coloured)
            format_set_font_color(format, static_cast<lxw_color_t>(colour & 0xFFFFFFu));
        if (left)
            format_set_align(format, LXW_ALIGN_LEFT);
        m_formats.emplace(key, format);
        return format;
    }

private:
    lxw_workbook* m_book;
    // One entry per distinct look, so cells that share a look share a format.
    std::map<std::tuple<bool, uint32_t, bool>, lxw_format*> m_formats;
};

}  // namespace

// Up to three ASCII letters, in either case, form a bijective base-26 column: "AB" gives 1*26 + 2
// = 28, which is column index 27. Then one to eight digits form the row, capped at eight before
// the range check so the qint64 cannot overflow. So "H1" gives (0, 7), and "XFD1048576" is the
// last cell.
WorkbookWriter::Position WorkbookWriter::parseCell(const QString& cell)
{
    Position p;
    int i = 0;
    int col = 0;
    while (i < cell.size() && cell[i].isLetter() && cell[i].unicode() < 128 && i < 3) {
        col = col * 26 + (cell[i].toUpper().unicode() - 'A' + 1);
        ++i;
    }
    // At least one letter and at least one following character are required, and a leading zero in
    // the row is refused.
    bool ok = i > 0 && i < cell.size() && cell[i] != QLatin1Char('0');
    qint64 row = 0;
    for (int j = i; ok && j < cell.size(); ++j) {
        ok = cell[j].unicode() >= '0' && cell[j].unicode() <= '9' && j - i < 8;
        row = row * 10 + (cell[j].unicode() - '0');
    }
    if (!ok || col > kMaxCols || row < 1 || row > kMaxRows)
        fail(QStringLiteral("\"") + cell + QStringLiteral("\" is not a cell of a worksheet."));
    p.row = static_cast<int>(row - 1);
    p.col = col - 1;
    return p;
}

void WorkbookWriter::parseRange(const QString& range, Position& first, Position& last)
{
    // A single cell such as "H1" yields one corner used twice, and more than one colon fails.
    const QStringList corners = range.split(QLatin1Char(':'));
    if (corners.size() > 2)
        fail(QStringLiteral("\"") + range + QStringLiteral("\" is not a range of a worksheet."));
    first = parseCell(corners.front());
    last = parseCell(corners.back());
    // Each axis is ordered on its own, so "H17:H1" covers rows 0 to 16 and "B1:A2" covers columns
    // 0 to 1.
    if (last.row < first.row)
        std::swap(first.row, last.row);
    if (last.col < first.col)
        std::swap(first.col, last.col);
}

int WorkbookWriter::parseColumn(const QString& column)
{
    // Appending a row of "1" lets the letters pass through the same checks as a cell, so "I" gives
    // 8.
    return parseCell(column + QStringLiteral("1")).col;
}

QString WorkbookWriter::shownText(const Cell& cell)
{
    switch (cell.kind) {
    case Cell::Text: return cell.text;
    case Cell::Number: return numberText(cell.number);
    case Cell::Empty: break;
    }
    return QString();
}

// Grows the row list and that row's cells on demand, so rows have different lengths. Cells that
// are only styled still occupy slots.
WorkbookWriter::Cell& WorkbookWriter::at(int row, int col)
{
    if (static_cast<size_t>(row) >= m_rows.size())
        m_rows.resize(static_cast<size_t>(row) + 1);
    std::vector<Cell>& cells = m_rows[static_cast<size_t>(row)];
    if (static_cast<size_t>(col) >= cells.size())
        cells.resize(static_cast<size_t>(col) + 1);
    return cells[static_cast<size_t>(col)];
}

// Never grows the store, and returns nullptr for any cell never touched.
const WorkbookWriter::Cell* WorkbookWriter::find(int row, int col) const
{
    if (static_cast<size_t>(row) >= m_rows.size())
        return nullptr;
    const std::vector<Cell>& cells = m_rows[static_cast<size_t>(row)];
    return static_cast<size_t>(col) < cells.size() ? &cells[static_cast<size_t>(col)] : nullptr;
}

// The inverse of parseCell's column rule. Column 27 starts at c = 28: 27 % 26 gives 'B', then c =
// 27 / 26 = 1 gives 'A', so the result is "AB1" for row 0.
QString WorkbookWriter::cellName(int row, int col)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar('A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

void WorkbookWriter::putText(int row, int col, const QString& text)
{
    // The length is checked before anything is stored, so a refused text leaves the cell
    // unchanged.
    if (text.size() > kMaxTextLength)
        fail(QStringLiteral("The text for cell ") + cellName(row, col) +
             QStringLiteral(" is longer than a cell can hold (32767 characters)."));
    Cell& c = at(row, col);
    // Empty text makes the cell Empty but keeps its bold and colour, so it is still written as a
    // styled blank.
    c.kind = text.isEmpty() ? Cell::Empty : Cell::Text;
    c.text = text;
}

void WorkbookWriter::setText(const QString& cell, const QString& text)
{
    const Position p = parseCell(cell);
    putText(p.row, p.col, text);
}

void WorkbookWriter::putNumber(int row, int col, double value)
{
    Cell& c = at(row, col);
    // Non-finite values become their text, because a non-finite number would make the workbook
    // unreadable.
    if (std::isfinite(value)) {
        c.kind = Cell::Number;
        c.number = value;
        c.text.clear();
    } else {
        c.kind = Cell::Text;
        c.text = nonFiniteText(value);
    }
}

void WorkbookWriter::setNumber(const QString& cell, double value)
{
    const Position p = parseCell(cell);
    putNumber(p.row, p.col, value);
}

void WorkbookWriter::setTexts(const QString& firstCell, const QStringList& texts)
{
    const Position p = parseCell(firstCell);
    // The count must fit below the start row. From A1048571 (row index 1048570), at most 6 texts
    // fit.
    if (texts.size() > kMaxRows - p.row)
        fail(QStringLiteral("The texts from cell ") + firstCell +
             QStringLiteral(" run past the worksheet's last row."));
    for (int i = 0; i < texts.size(); ++i)
        putText(p.row + i, p.col, texts[i]);
}

void WorkbookWriter::setNumberBlock(const QString& topLeft, int rows, int cols,
                                    const std::function<double(int row, int col)>& value)
{
    const Position p = parseCell(topLeft);
    // Negative sizes and tables running past the last row or column are refused before any cell
    // changes.
    if (rows < 0 || cols < 0 || rows > kMaxRows - p.row || cols > kMaxCols - p.col)
        fail(QStringLiteral("A table of %1 rows and %2 columns does not fit the worksheet from "
                            "cell ")
                 .arg(rows)
                 .arg(cols) +
             topLeft + QStringLiteral("."));
    // The row list is grown once up front rather than row by row. value(r, c) is then called in
    // row-major order, with offsets counted from topLeft.
    if (rows > 0 && static_cast<size_t>(p.row + rows) > m_rows.size())
        m_rows.resize(static_cast<size_t>(p.row + rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            putNumber(p.row + r, p.col + c, value(r, c));
}

// Reads without growing the store; a cell never set shows "".
QString WorkbookWriter::text(const QString& cell) const
{
    const Position p = parseCell(cell);
    const Cell* c = find(p.row, p.col);
    return c ? shownText(*c) : QString();
}

// Creates every cell in the range, so a large range allocates each one, and each is later written
// with its look even when empty.
void WorkbookWriter::setBold(const QString& range)
{
    Position first, last;
    parseRange(range, first, last);
    for (int r = first.row; r <= last.row; ++r)
        for (int c = first.col; c <= last.col; ++c)
            at(r, c).bold = true;
}

void WorkbookWriter::setFontColor(const QString& range, const QColor& color)
{
    Position first, last;
    parseRange(range, first, last);
    for (int r = first.row; r <= last.row; ++r)
        for (int c = first.col; c <= last.col; ++c) {
            Cell& cell = at(r, c);
            cell.coloured = true;
            // The stored value keeps alpha from rgb(); Formats drops it when building the key and
            // the font colour.
            cell.colour = color.rgb();
        }
}

void WorkbookWriter::setColumnLeftAligned(const QString& column)
{
    const int col = parseColumn(column);
    // The flags grow on demand and default to false; leftAligned treats columns past the end as
    // not aligned.
    if (static_cast<size_t>(col) >= m_leftAligned.size())
        m_leftAligned.resize(static_cast<size_t>(col) + 1, false);
    m_leftAligned[static_cast<size_t>(col)] = true;
}

bool WorkbookWriter::leftAligned(int col) const
{
    return static_cast<size_t>(col) < m_leftAligned.size() && m_leftAligned[static_cast<size_t>(col)];
}

// Sums the character widths, adds 8% for bold, adds 0.75 of room and rounds up to a quarter. For
// "12345": 5.0 + 0.75 = 5.75, which is 23 quarters, so 5.75. In bold: 5.4 + 0.75 = 6.15, which is
// 24.6 quarters, rounded up to 25, so 6.25.
double WorkbookWriter::fittingWidth(const QString& text, bool bold)
{
    double width = 0.0;
    for (const QChar c : text)
        width += characterWidth(c);
    if (bold)
        width *= 1.08;
    // A little room either side, as the sheet's own fitting leaves.
    return std::min(kMaxWidth, std::ceil((width + 0.75) * 4.0) / 4.0);
}

std::vector<double> WorkbookWriter::columnWidths() const
{
    // Starts at the length of the alignment flags, so a left-aligned column with no text still has
    // an entry of 0. Empty cells add nothing, and 0 means the column has no text.
    std::vector<double> widths(m_leftAligned.size(), 0.0);
    for (const std::vector<Cell>& cells : m_rows) {
        if (cells.size() > widths.size())
            widths.resize(cells.size(), 0.0);
        for (size_t c = 0; c < cells.size(); ++c)
            if (cells[c].kind != Cell::Empty)
                widths[c] = std::max(widths[c], fittingWidth(shownText(cells[c]), cells[c].bold));
    }
    return widths;
}

void WorkbookWriter::writeWorkbook(const QString& file, const QString& stagingFolder,
                                   const QString& shownTarget) const
{
    // libxlsxwriter prints the sheet's numbers (values, column widths,
    // margins) with printf when the workbook is closed: "C" rules for them.
    const CNumbersOnThisThread cNumbers;
    const QString noMemory = QStringLiteral("there is not enough memory to build the workbook.");
    const QByteArray fileName = QFile::encodeName(file);
    QByteArray staging = QFile::encodeName(stagingFolder);
    // The library's own parts (files it removes as soon as it has made
    // them) go to stagingFolder, never beside the workbook: a kill leaves
    // nothing there.
    lxw_workbook_options options{};
    // constant_memory off lets the library hold every cell until close. tmpdir points into
    // staging, which must stay alive until workbook_close below.
    options.constant_memory = LXW_FALSE;
    options.tmpdir = staging.data();
    options.use_zip64 = LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(fileName.constData(), &options);
    if (!book)
        failSaving(shownTarget, noMemory);
    lxw_error error = LXW_NO_ERROR;
    try {
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        if (!sheet)
            throw std::bad_alloc();
        Formats formats(book);
        // Only the first library error is kept. Column settings continue past an error, but the
        // row loop stops as soon as one is recorded.
        const auto check = [&](lxw_error result) {
            if (result != LXW_NO_ERROR && error == LXW_NO_ERROR)
                error = result;
        };

        const std::vector<double> widths = columnWidths();
        for (size_t c = 0; c < widths.size(); ++c) {
            const bool left = leftAligned(static_cast<int>(c));
            // A column is set only if it has text or is left-aligned. A column that is aligned but
            // has no text keeps the library's default width, and its format carries only the
            // alignment.
            if (widths[c] > 0.0 || left)
                check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c),
                                           static_cast<lxw_col_t>(c),
                                           widths[c] > 0.0 ? widths[c] : LXW_DEF_COL_WIDTH,
                                           formats.get(false, false, 0, left)));
        }
        QByteArray utf8;
        for (size_t r = 0; r < m_rows.size() && error == LXW_NO_ERROR; ++r) {
            const std::vector<Cell>& cells = m_rows[r];
            for (size_t c = 0; c < cells.size(); ++c) {
                const Cell& cell = cells[c];
                lxw_format* format = formats.get(cell.bold, cell.coloured, cell.colour,
                                                 leftAligned(static_cast<int>(c)));
                const auto row = static_cast<lxw_row_t>(r);
                const auto col = static_cast<lxw_col_t>(c);
                switch (cell.kind) {
                case Cell::Text:
                    // utf8 holds the bytes alive for the duration of the call.
                    utf8 = cell.text.toUtf8();
                    check(worksheet_write_string(sheet, row, col, utf8.constData(), format));
                    break;
                case Cell::Number:
                    check(worksheet_write_number(sheet, row, col, cell.number, format));
                    break;
                case Cell::Empty:
                    // An empty cell keeps its look, as the sheet would.
                    if (cell.bold || cell.coloured)
                        check(worksheet_write_blank(sheet, row, col, format));
                    break;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // On a memory failure the workbook is freed without being written, and the error then
        // names the shown target.
        lxw_workbook_free(book);
        failSaving(shownTarget, noMemory);
    }
    if (error != LXW_NO_ERROR) {
        // Nothing is written of a workbook that is already wrong.
        lxw_workbook_free(book);
        failSaving(shownTarget, QString::fromUtf8(lxw_strerror(error)));
    }
    // errno is cleared first so that a stale value is never reported, and it is saved straight
    // after close, before anything else can change it.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const int systemErrno = errno;
    if (closed != LXW_NO_ERROR) {
        QString reason = QString::fromUtf8(lxw_strerror(closed));
        if (systemErrno != 0)
            reason += QStringLiteral(" (") + systemError(systemErrno) + QStringLiteral(")");
        failSaving(shownTarget, reason);
    }
}


bool WorkbookWriter::isReadOnlyFile(const QString& path)
{
    return FileReplacement::isReadOnlyFile(path);
}

void WorkbookWriter::saveAs(const QString& path, ReadOnlyFile readOnly) const
{
    // An empty path is refused before a FileReplacement is created.
    if (path.isEmpty())
        fail(QStringLiteral("Cannot save the workbook: no file name was given."));
    FileReplacement replacement(path,
                                readOnly == ReadOnlyFile::Replace
                                    ? FileReplacement::ReadOnlyFile::Replace
                                    : FileReplacement::ReadOnlyFile::Refuse,
                                kErrWorkbook);
    // The library's parts are staged in the temp folder. A write error
    // there goes unnoticed by the library but not by the check of the
    // written workbook: the workbook is then written again with its parts
    // in the user's private folder. The library opens the staged file by
    // its descriptor's name, so that it writes the very file the save made;
    // the check reads it through that descriptor.
    QByteArray written;
    // Only a RuntimeError from writing or checking leads to the retry. A failure in the retry
    // propagates unchanged.
    try {
        writeWorkbook(replacement.stagedFile(), QDir::tempPath(), replacement.shown());
        written = checkedWorkbook(replacement);
    } catch (const RuntimeError&) {
        const QString folder = replacement.privateFolder();
        // With no private folder, the first error is rethrown as it was.
        if (folder.isEmpty())
            throw;
        writeWorkbook(replacement.stagedFile(), folder, replacement.shown());
        written = checkedWorkbook(replacement);
    }
    // Only bytes that passed checkedWorkbook are handed on, namely the bytes read back from the
    // staged file.
    replacement.replace(written);
}

}  // namespace tarvic

