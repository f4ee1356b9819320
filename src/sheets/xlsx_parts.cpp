/*
 * Reads the first worksheet of an .xlsx package by streaming its XML parts out of the zip.
 * ZipPackage indexes the entry names once. Each EntryReader inflates one part in 64 KiB chunks
 * into a QXmlStreamReader and applies the size, ratio and stop checks as it goes.
 * ReadXlsxFirstSheet follows the package relationships to the workbook and takes its first
 * worksheet. It reads the shared strings and the styles before the sheet, because cells refer to
 * both by index. All readers share one ReadContext, whose done and total bytes drive the caller's
 * progress, and the first SheetFailure met is returned.
 */
#include "sheets/xlsx_parts.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>
#include <minizip/unzip.h>

namespace {

// Below this a part's compression ratio is not judged: small parts of
// repeated markup compress well.
constexpr qint64 kRatioFreeBytes = qint64(4) << 20;

// Exact, case-sensitive comparison, so element names such as "t" or "v" match only as written.
bool Is(QStringView text, QStringView expected)
{
    return text == expected;
}

// The zip's entries, looked up by name (case-insensitive, as in Office).
class ZipPackage
{
public:
    ZipPackage() = default;
    // Not copyable: the object owns the unzFile handle that the destructor closes, and a copy
    // would close it a second time.
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;
    ~ZipPackage()
    {
        if (m_zip)
            unzClose(m_zip);
    }

    bool Open(const QString& path);
    // The name is lowercased to match the keys stored by Open, so "XL/Workbook.xml" finds
    // "xl/workbook.xml".
    bool Has(const QString& part) const { return m_entries.contains(part.toLower()); }
    bool HasFolder(QStringView folder) const;
    // Makes the part the zip's current entry.
    bool Select(const QString& part);
    // The inflated size the zip claims for a part (for progress only).
    qint64 ClaimedSize(const QString& part) const;
    unzFile handle() const { return m_zip; }

private:
    // Maps lowercased, slash-normalised names to each entry's directory position, so Select jumps
    // straight to a part without scanning the zip.
    unzFile m_zip = nullptr;
    QHash<QString, unz64_file_pos> m_entries;
    QHash<QString, qint64> m_sizes;
};

// Walks the central directory once. An entry whose info or position cannot be read fails the whole
// open, and the walk must end exactly at end-of-list, so a directory cut short also gives false.
// Names that are equal once lowercased keep the later entry.
bool ZipPackage::Open(const QString& path)
{
    m_zip = unzOpen64(QFile::encodeName(path).constData());
    if (!m_zip)
        return false;
    int rc = unzGoToFirstFile(m_zip);
    while (rc == UNZ_OK) {
        char name[1024];
        unz_file_info64 info;
        unz64_file_pos position;
        if (unzGetCurrentFileInfo64(m_zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzGetFilePos64(m_zip, &position) != UNZ_OK)
            return false;
        // Takes at most the buffer's length, so a name longer than the buffer is kept shortened
        // rather than read past the buffer's end.
        QString part = QString::fromUtf8(name, qMin<qsizetype>(info.size_filename, sizeof name));
        part.replace(u'\\', u'/'); // some writers use Windows separators
        m_entries.insert(part.toLower(), position);
        // Sizes are capped at 2^40. Even three capped parts times 1000 in the progress arithmetic
        // stay far inside qint64.
        m_sizes.insert(part.toLower(), qint64(qMin<ZPOS64_T>(info.uncompressed_size, 1ull << 40)));
        rc = unzGoToNextFile(m_zip);
    }
    return rc == UNZ_END_OF_LIST_OF_FILE;
}

// A prefix test over every key. The folder must therefore be given lowercase and with its trailing
// slash, as in "xl/".
bool ZipPackage::HasFolder(QStringView folder) const
{
    for (auto it = m_entries.keyBegin(); it != m_entries.keyEnd(); ++it) {
        if (it->startsWith(folder))
            return true;
    }
    return false;
}

qint64 ZipPackage::ClaimedSize(const QString& part) const
{
    return m_sizes.value(part.toLower());
}

bool ZipPackage::Select(const QString& part)
{
    const auto it = m_entries.constFind(part.toLower());
    // False for an unknown part or a position that minizip rejects. On success, the next
    // unzOpenCurrentFile reads this entry.
    return it != m_entries.cend() && unzGoToFilePos64(m_zip, &it.value()) == UNZ_OK;
}

// What every part's reading shares: the limits, and the progress and stop
// request of the caller.
struct ReadContext
{
    // A reference, so the context must not outlive the limits handed to ReadXlsxFirstSheet.
    const SheetLimits& limits;
    SheetReadControl* control;
    qint64 total = 1; // inflated bytes of the parts to read, as claimed
    // Reset once the real total of the three main parts is known, so bytes of the relationship and
    // workbook parts do not count toward it.
    qint64 done = 0;
};

// One XML part fed to the reader in chunks as it is inflated, so a large
// sheet is never held whole. A part inflating beyond the limits is taken
// for a zip bomb and read no further.
class EntryReader
{
public:
    EntryReader(ZipPackage& zip, const QString& part, ReadContext& context);
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;
    ~EntryReader()
    {
        if (m_open)
            unzCloseCurrentFile(m_zip);
    }

    // The next token; false at the end of the part or on a fault.
    bool Next();
    bool Failed() const { return m_failure != SheetFailure::None; }
    SheetFailure Failure() const { return m_failure; }
    // Ends the reading with this reason.
    void Fail(SheetFailure failure) { m_failure = failure; }

    // Public so the per-part loops can read the current token's name and attributes. Tokens must
    // still be advanced only through Next, which feeds the chunks.
    QXmlStreamReader xml;

private:
    bool Feed();
    bool tooLarge(qint64 inflated) const;

    unzFile m_zip;
    ReadContext& m_context;
    QByteArray m_chunk;
    // Inflated bytes so far, checked against the bounds after every chunk.
    qint64 m_total = 0;
    // The compressed size the zip states, used as the divisor of the ratio check.
    qint64 m_compressed = 0;
    // Element nesting depth; it returns to 0 when the root element closes.
    int m_depth = 0;
    // True while minizip has the entry open, so the destructor closes only what was opened.
    bool m_open = false;
    bool m_eof = false;
    bool m_rootClosed = false;
    SheetFailure m_failure = SheetFailure::None;
};

EntryReader::EntryReader(ZipPackage& zip, const QString& part, ReadContext& context)
    : m_zip(zip.handle()), m_context(context)
{
    unz_file_info64 info;
    // The steps short-circuit, so unzOpenCurrentFile is reached only for a selected part whose
    // info could be read.
    m_open = zip.Select(part) &&
             unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
             unzOpenCurrentFile(m_zip) == UNZ_OK;
    m_compressed = m_open ? qint64(qMin<ZPOS64_T>(info.compressed_size, 1ull << 40)) : 0;
    // A part that says it is a bomb is not inflated at all; one that hides
    // it is stopped by the same bounds as it inflates (Feed).
    if (!m_open || tooLarge(qint64(qMin<ZPOS64_T>(info.uncompressed_size, 1ull << 40))))
        m_failure = SheetFailure::Damaged;
}

// Integer ratio of inflated to compressed bytes. Example: with a ratio of 100, a part inflating to
// 10 MiB from 50 KiB gives 10485760 / 51200 = 204, which is too large. The same ratio on a 1 MiB
// part is not judged, being under kRatioFreeBytes. partBytes applies at any size.
bool EntryReader::tooLarge(qint64 inflated) const
{
    return inflated > m_context.limits.partBytes ||
           (inflated > kRatioFreeBytes &&
            inflated / qMax<qint64>(m_compressed, 1) > m_context.limits.ratio);
}

bool EntryReader::Feed()
{
    // Checked before each chunk, so a stop is seen within 64 KiB of inflation.
    if (m_context.control && m_context.control->stop.load()) {
        m_failure = SheetFailure::Stopped;
        return false;
    }
    // Restores the full 64 KiB, since the previous call shrank the buffer to the bytes it read.
    m_chunk.resize(1 << 16);
    const int read =
        unzReadCurrentFile(m_zip, m_chunk.data(), static_cast<unsigned>(m_chunk.size()));
    if (read < 0) {
        m_failure = SheetFailure::Damaged;
        return false;
    }
    // A read of 0 is the end of the entry. The entry is closed here so that minizip's CRC check is
    // seen; m_open is then false and the destructor does nothing.
    if (read == 0) {
        m_eof = true;
        m_open = false;
        if (unzCloseCurrentFile(m_zip) != UNZ_OK) // checks the CRC
            m_failure = SheetFailure::Damaged;
        return !Failed();
    }
    m_total += read;
    // Catches a part whose header understated its size, once its real inflated bytes pass the
    // bounds.
    if (tooLarge(m_total)) {
        m_failure = SheetFailure::Damaged;
        return false;
    }
    m_context.done += read;
    // Progress over all three parts together, capped at 999, so a part never reports 1000 on its
    // own.
    if (m_context.control)
        m_context.control->permille.store(
            int(qMin<qint64>(999, m_context.done * 1000 / qMax<qint64>(m_context.total, 1))));
    // Shrinks the buffer so that addData passes only the bytes just inflated.
    m_chunk.resize(read);
    xml.addData(m_chunk);
    return true;
}

// QXmlStreamReader reports PrematureEndOfDocumentError whenever its buffer runs dry and resumes
// after addData, so this loop feeds chunks until a real token comes. An empty or truncated part
// reaches the end of the entry without its root closing, and so gives Damaged.
bool EntryReader::Next()
{
    while (!Failed()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            // The reader wants more: the next chunk, or at the end of the
            // part, a closed root element means the document is complete.
            if (m_eof) {
                if (!m_rootClosed)
                    m_failure = SheetFailure::Damaged;
                return false;
            }
            // Feed's result is not needed here: any failure it sets ends the loop through
            // Failed().
            Feed();
            continue;
        }
        if (xml.hasError()) {
            m_failure = SheetFailure::Damaged;
            return false;
        }
        if (token == QXmlStreamReader::StartElement)
            ++m_depth;
        else if (token == QXmlStreamReader::EndElement && --m_depth == 0)
            m_rootClosed = true;
        else if (token == QXmlStreamReader::EndDocument)
            return false;
        return true;
    }
    return false;
}

struct Relationship
{
    QString type;
    QString target; // the part's name in the zip
};

// Targets are relative to the source's folder unless they start with "/". Examples: folder "xl/"
// with "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml"; "/xl/styles.xml" gives
// "xl/styles.xml"; folder "xl/worksheets/" with "../styles.xml" gives "xl/styles.xml" after
// cleanPath.
QString ResolveTarget(const QString& folder, QStringView target)
{
    QString part = QUrl::fromPercentEncoding(target.toUtf8());
    part = part.startsWith(u'/') ? part.mid(1) : folder + part;
    return QDir::cleanPath(part);
}

// The relationships of `source` ("" for the package's own) by their ids.
QHash<QString, Relationship> ReadRelationships(ZipPackage& zip, const QString& source,
                                               ReadContext& context, SheetFailure* failure)
{
    QHash<QString, Relationship> result;
    // For "xl/workbook.xml" the slash is at 2, giving "xl/_rels/workbook.xml.rels". For the
    // package's own source the slash is -1, giving "_rels/.rels".
    const qsizetype slash = source.lastIndexOf(u'/');
    const QString folder = source.left(slash + 1);
    const QString rels =
        folder + QStringLiteral("_rels/") + source.mid(slash + 1) + QLatin1StringView(".rels");
    // A source with no relationship part has none; this is not a failure.
    if (!zip.Has(rels))
        return result;
    EntryReader part(zip, rels, context);
    while (part.Next()) {
        if (!part.xml.isStartElement() || !Is(part.xml.name(), u"Relationship"))
            continue;
        const QXmlStreamAttributes attributes = part.xml.attributes();
        // External targets, such as links, are not parts of the zip, so they are left out.
        if (Is(attributes.value(QLatin1StringView("TargetMode")), u"External"))
            continue;
        // A repeated Id replaces the earlier one.
        result.insert(attributes.value(QLatin1StringView("Id")).toString(),
                      {attributes.value(QLatin1StringView("Type")).toString(),
                       ResolveTarget(folder, attributes.value(QLatin1StringView("Target")))});
    }
    // Keeps the first failure already reported by the caller's earlier reads.
    if (*failure == SheetFailure::None)
        *failure = part.Failure();
    return result;
}

// The target of the first relationship of a type ("…/worksheet"), if its
// part is there.
QString FindTarget(const ZipPackage& zip, const QHash<QString, Relationship>& relationships,
                   QStringView typeEnd)
{
    // QHash is unordered, so when several relationships share a type, whichever one the iteration
    // meets first is taken.
    for (const Relationship& relationship : relationships) {
        if (relationship.type.endsWith(typeEnd) && zip.Has(relationship.target))
            return relationship.target;
    }
    return {};
}

struct Workbook
{
    QStringList sheetIds; // in the workbook's order
    bool date1904 = false;
};

// Only the first failure of the part is returned. Sheet ids are collected even when the file has
// no workbookPr, in which case date1904 stays false.
SheetFailure ReadWorkbook(ZipPackage& zip, const QString& partName, ReadContext& context,
                          Workbook* book)
{
    EntryReader part(zip, partName, context);
    while (part.Next()) {
        if (!part.xml.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = part.xml.attributes();
        if (Is(part.xml.name(), u"workbookPr")) {
            const QStringView date1904 = attributes.value(QLatin1StringView("date1904"));
            book->date1904 = Is(date1904, u"1") || Is(date1904, u"true");
        } else if (Is(part.xml.name(), u"sheet")) {
            // r:id, whatever the prefix and the (transitional or strict) namespace
            for (const QXmlStreamAttribute& attribute : attributes) {
                // The plain sheetId attribute has the local name "sheetId" and no namespace, so
                // only the namespaced relationship id is taken.
                if (attribute.name() == u"id" && !attribute.namespaceUri().isEmpty()) {
                    book->sheetIds.append(attribute.value().toString());
                    break;
                }
            }
        }
    }
    return part.Failure();
}

// Gathers the text of a string: its <t>, or the <t> of all its rich-text
// runs, leaving out the phonetic guide (<rPh>). Call at every token.
class StringText
{
public:
    // Resets the phonetic count too, so an item with an unclosed <rPh> does not hide the text of
    // the next one.
    void Clear()
    {
        m_text.resize(0);
        m_inText = false;
        m_phonetic = 0;
    }
    void Take(const QXmlStreamReader& xml, bool alsoValue);
    const QString& text() const { return m_text; }

private:
    QString m_text;
    bool m_inText = false;
    int m_phonetic = 0;
};

// m_phonetic counts nesting, so a <t> inside <rPh> sets m_inText but adds nothing. alsoValue lets
// a cell's <v> count as text; shared strings pass false.
void StringText::Take(const QXmlStreamReader& xml, bool alsoValue)
{
    switch (xml.tokenType()) {
    case QXmlStreamReader::StartElement:
        if (Is(xml.name(), u"t") || (alsoValue && Is(xml.name(), u"v")))
            m_inText = true;
        else if (Is(xml.name(), u"rPh"))
            ++m_phonetic;
        break;
    case QXmlStreamReader::EndElement:
        if (Is(xml.name(), u"t") || (alsoValue && Is(xml.name(), u"v")))
            m_inText = false;
        else if (Is(xml.name(), u"rPh"))
            --m_phonetic;
        break;
    case QXmlStreamReader::Characters:
        if (m_inText && m_phonetic == 0)
            m_text.append(xml.text());
        break;
    default:
        break;
    }
}

SheetFailure ReadSharedStrings(ZipPackage& zip, const QString& partName, ReadContext& context,
                               QStringList* strings)
{
    EntryReader part(zip, partName, context);
    StringText text;
    bool inItem = false;
    while (part.Next()) {
        // Each string is appended at its </si>, so the i-th item gets index i, the number that
        // t="s" cells use.
        if (part.xml.isStartElement() && Is(part.xml.name(), u"si")) {
            inItem = true;
            text.Clear();
        } else if (part.xml.isEndElement() && Is(part.xml.name(), u"si")) {
            inItem = false;
            // Checked before appending: with a limit of N strings, the item that would be number
            // N+1 gives TooLarge.
            if (strings->size() >= context.limits.strings) {
                part.Fail(SheetFailure::TooLarge);
                break;
            }
            strings->append(DecodeEscapes(text.text()));
        } else if (inItem) {
            text.Take(part.xml, false);
        }
    }
    return part.Failure();
}

// How each cell style (cellXfs) shows numbers, decided once.
SheetFailure ReadStyles(ZipPackage& zip, const QString& partName, ReadContext& context,
                        std::vector<NumberShape>* shapes)
{
    // The shapes are built only after the whole part has been read, so a numFmt written after
    // cellXfs still applies.
    EntryReader part(zip, partName, context);
    QHash<int, QString> codes;
    std::vector<int> formatIds;
    bool inCellStyles = false;
    while (part.Next()) {
        const QStringView name = part.xml.name();
        if (part.xml.isStartElement()) {
            const QXmlStreamAttributes attributes = part.xml.attributes();
            if (Is(name, u"numFmt"))
                codes.insert(attributes.value(QLatin1StringView("numFmtId")).toInt(),
                             attributes.value(QLatin1StringView("formatCode")).toString());
            else if (Is(name, u"cellXfs"))
                inCellStyles = true;
            else if (inCellStyles && Is(name, u"xf") &&
                     qint64(formatIds.size()) < context.limits.strings)
                formatIds.push_back(attributes.value(QLatin1StringView("numFmtId")).toInt());
        } else if (part.xml.isEndElement() && Is(name, u"cellXfs")) {
            inCellStyles = false;
        }
    }
    shapes->reserve(formatIds.size());
    for (int id : formatIds) {
        const auto code = codes.constFind(id);
        // A custom code with the same id takes precedence over the built-in format.
        shapes->push_back(code != codes.cend() ? ShapeOf(*code) : BuiltInShape(id));
    }
    return part.Failure();
}

// Holds references to ReadXlsxFirstSheet's locals and is used only during its ReadSheet call.
struct CellContext
{
    const QStringList& strings;
    const std::vector<NumberShape>& shapes;
    bool date1904;
};

// The text of a cell by its type (t) and style (s) from its gathered value;
// `longNumber` tells a number the workbook could not keep whole.
bool CellText(QStringView type, int style, const QString& value, const CellContext& context,
              QString* text, bool* longNumber)
{
    *longNumber = false;
    // An empty value yields an empty text whatever the type, so a cell carrying only a style is
    // kept with no text.
    if (value.isEmpty() || Is(type, u"str") || Is(type, u"inlineStr")) {
        *text = DecodeEscapes(value);
    } else if (Is(type, u"s")) {
        bool ok = false;
        const int index = value.toInt(&ok);
        if (!ok || index < 0 || index >= context.strings.size())
            return false;
        *text = context.strings.at(index);
    } else if (Is(type, u"b")) {
        *text = Is(value, u"1") || Is(value, u"true") ? QStringLiteral("TRUE")
                                                      : QStringLiteral("FALSE");
    } else if (Is(type, u"e")) {
        *text = value;
    } else if (Is(type, u"d")) {
        *text = DateTimeText(value);
    } else {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // A style index outside cellXfs falls back to a default NumberShape. A value that does not
        // parse as a number is kept as written.
        const NumberShape shape = style >= 0 && size_t(style) < context.shapes.size()
                                      ? context.shapes[size_t(style)]
                                      : NumberShape();
        *text = !ok ? value : ShapedText(number, shape, context.date1904);
        *longNumber = ok && IsLongNumber(number);
    }
    return true;
}

// Streams the sheet's cells and merges into `out`.
SheetFailure ReadSheet(ZipPackage& zip, const QString& partName, ReadContext& reading,
                       const CellContext& context, SheetBuilder* out)
{
    EntryReader part(zip, partName, reading);
    QXmlStreamReader& xml = part.xml;
    StringText value;
    QString text;
    // Starts at -1 so that a first <row> without r becomes row 0.
    int row = -1;
    int column = -1;
    bool longNumber = false;
    qint64 merges = 0;
    while (part.Next()) {
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        if (Is(name, u"row")) {
            // A row or cell without its reference follows the one before.
            const QXmlStreamAttributes attributes = xml.attributes();
            const QStringView ref = attributes.value(QLatin1StringView("r"));
            bool ok = true;
            // r is 1-based: r="5" gives row 4.
            row = ref.isEmpty() ? row + 1 : ref.toInt(&ok) - 1;
            if (!ok || row < 0 || row >= kMaxSheetRows)
                return SheetFailure::Damaged;
            // A new row resets the column, so its first cell without r is column 0.
            column = -1;
        } else if (Is(name, u"c")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const QStringView ref = attributes.value(QLatin1StringView("r"));
            // A cell before any <row> goes to row 0. An explicit reference sets both the row and
            // the column from itself.
            int cellRow = qMax(row, 0);
            if (ref.isEmpty() ? ++column >= kMaxSheetColumns
                              : !ParseCellRef(ref, &cellRow, &column))
                return SheetFailure::Damaged;
            value.Clear();
            // Consumes the cell's tokens up to </c>. Text from <v> and from inline <is><t> is
            // gathered; <f> formula text is not.
            while (part.Next() && !(xml.isEndElement() && Is(xml.name(), u"c")))
                value.Take(xml, true);
            // An absent s converts to 0, so the cell takes style 0.
            if (!CellText(attributes.value(QLatin1StringView("t")),
                          attributes.value(QLatin1StringView("s")).toInt(), value.text(), context,
                          &text, &longNumber))
                return SheetFailure::Damaged;
            if (!out->Set(cellRow, column, std::move(text), longNumber))
                return SheetFailure::TooLarge;
        } else if (Is(name, u"mergeCell")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const QStringView ref = attributes.value(QLatin1StringView("ref"));
            // "A1:C3" has its colon at 2 and splits in two. A single "B2" with no colon is used
            // for both ends.
            const qsizetype colon = ref.indexOf(u':');
            int r1, c1, r2, c2;
            if (!ParseCellRef(ref.left(colon < 0 ? ref.size() : colon), &r1, &c1) ||
                !ParseCellRef(colon < 0 ? ref : ref.mid(colon + 1), &r2, &c2))
                return SheetFailure::Damaged;
            // The number of merges is bounded by the cell limit.
            if (++merges > reading.limits.cells)
                return SheetFailure::TooLarge;
            // Corners are ordered, so "C3:A1" merges the same area as "A1:C3".
            out->Merge(qMin(r1, r2), qMin(c1, c2), qMax(r1, r2), qMax(c1, c2));
        }
    }
    return part.Failure();
}

} // namespace

SheetFailure ReadXlsxFirstSheet(const QString& path, SheetBuilder* out, const SheetLimits& limits,
                                SheetReadControl* control)
{
    ZipPackage zip;
    if (!zip.Open(path))
        return SheetFailure::Damaged;

    ReadContext context{limits, control};
    SheetFailure failure = SheetFailure::None;
    QString bookEntry =
        FindTarget(zip, ReadRelationships(zip, QString(), context, &failure), u"/officeDocument");
    // The fallback is tried before the failure check, but a failed relationship read still wins
    // below.
    if (bookEntry.isEmpty() && zip.Has(QStringLiteral("xl/workbook.xml")))
        bookEntry = QStringLiteral("xl/workbook.xml");
    if (failure != SheetFailure::None)
        return failure;
    // With no workbook, a package holding xl/ entries is taken as a damaged .xlsx; any other zip
    // is not a workbook.
    if (bookEntry.isEmpty())
        return zip.HasFolder(u"xl/") ? SheetFailure::Damaged : SheetFailure::NotWorkbook;

    Workbook book;
    if ((failure = ReadWorkbook(zip, bookEntry, context, &book)) != SheetFailure::None)
        return failure;
    const QHash<QString, Relationship> parts = ReadRelationships(zip, bookEntry, context, &failure);
    if (failure != SheetFailure::None)
        return failure;

    // The first worksheet in the workbook's order, whatever its part is
    // called; chart sheets are passed over.
    QString sheetEntry;
    for (const QString& id : book.sheetIds) {
        const auto it = parts.constFind(id);
        // A sheet whose id has no relationship means the workbook and its relationships disagree.
        if (it == parts.cend())
            return SheetFailure::Damaged;
        if (it->type.endsWith(u"/worksheet")) {
            sheetEntry = it->target;
            break;
        }
    }
    if (sheetEntry.isEmpty())
        return SheetFailure::NoSheet;
    if (!zip.Has(sheetEntry))
        return SheetFailure::Damaged;

    // The workbook's own folder, such as "xl/", used to find sharedStrings.xml when no
    // relationship names it.
    const QString folder = bookEntry.left(bookEntry.lastIndexOf(u'/') + 1);
    QString stringsEntry = FindTarget(zip, parts, u"/sharedStrings");
    if (stringsEntry.isEmpty() && zip.Has(folder + QLatin1StringView("sharedStrings.xml")))
        stringsEntry = folder + QLatin1StringView("sharedStrings.xml");
    const QString stylesEntry = FindTarget(zip, parts, u"/styles");
    // A part that is not found adds 0 to the total.
    context.total =
        zip.ClaimedSize(sheetEntry) + zip.ClaimedSize(stringsEntry) + zip.ClaimedSize(stylesEntry);
    context.done = 0;

    QStringList strings;
    std::vector<NumberShape> shapes;
    // Strings and styles are read before the sheet, since CellText looks cells up in both.
    if (!stringsEntry.isEmpty() &&
        (failure = ReadSharedStrings(zip, stringsEntry, context, &strings)) != SheetFailure::None)
        return failure;
    if (!stylesEntry.isEmpty() &&
        (failure = ReadStyles(zip, stylesEntry, context, &shapes)) != SheetFailure::None)
        return failure;
    return ReadSheet(zip, sheetEntry, context, {strings, shapes, book.date1904}, out);
}
