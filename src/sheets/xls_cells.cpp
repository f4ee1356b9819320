#include "sheets/xls_cells.h"

#include <QByteArrayMatcher>
#include <QFile>
#include <QIODevice>
#include <QtEndian>
#include <freexl.h>

namespace {

// The messages: a tag byte, then little-endian fields.
constexpr char kProgress = 'P'; // u16 permille
constexpr char kCell = 'C';     // u32 row, u16 column, u8 long number, u32 length, UTF-8
constexpr char kOutcome = 'E';  // u8 SheetFailure
// The .xls format's own bounds: 65536 rows, 256 columns, 32767 characters a cell.
constexpr quint32 kMaxRows = 65536;
constexpr quint16 kMaxColumns = 256;
constexpr quint32 kMaxTextBytes = 32767 * 4;

template <typename T> void Put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Excel saves a workbook with a password as an OLE2 file holding the real
// one in a stream of this name (its directory entry is UTF-16).
bool HoldsEncryptedPackage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    const QByteArrayMatcher matcher(name);
    QByteArray tail;
    while (!file.atEnd()) {
        // Each chunk keeps the end of the one before, for a name split between them.
        const QByteArray chunk = tail + file.read(1 << 20);
        if (matcher.indexIn(chunk) >= 0)
            return true;
        tail = chunk.right(name.size() - 1);
    }
    return false;
}

class XlsFile
{
public:
    XlsFile() = default;
    XlsFile(const XlsFile&) = delete;
    XlsFile& operator=(const XlsFile&) = delete;
    ~XlsFile()
    {
        if (handle)
            freexl_close(handle);
    }
    const void* handle = nullptr;
};

// FreeXL tells dates from numbers but gives no format code, so numbers
// read as General.
QString XlsCellText(const FreeXL_CellValue& cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return NumberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_TIME:
        return QString::fromUtf8(cell.value.text_value);
    case FREEXL_CELL_DATETIME:
        return DateTimeText(QString::fromUtf8(cell.value.text_value));
    default:
        return {};
    }
}

SheetFailure ReadXlsCells(const QString& path, QIODevice& out)
{
    XlsFile file;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &file.handle);
    if (opened != FREEXL_OK) {
        if (HoldsEncryptedPackage(path))
            return SheetFailure::Encrypted;
        // An OLE2 file without a workbook stream: a Word document, say.
        return opened == FREEXL_BIFF_WORKBOOK_NOT_FOUND ? SheetFailure::NotWorkbook
                                                        : SheetFailure::Damaged;
    }
    unsigned int info = 0;
    if (freexl_get_info(file.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        return SheetFailure::Encrypted;
    if (freexl_get_info(file.handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0)
        return SheetFailure::NoSheet;

    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(file.handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(file.handle, &rows, &columns) != FREEXL_OK)
        return SheetFailure::Damaged;
    if (rows > kMaxRows || columns > kMaxColumns)
        return SheetFailure::Damaged;
    QByteArray message;
    int permille = -1;
    for (unsigned int row = 0; row < rows; ++row) {
        message.clear();
        if (const int now = int(qint64(row) * 1000 / rows); now != permille) {
            permille = now;
            message.append(kProgress);
            Put<quint16>(message, quint16(now));
        }
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(file.handle, row, column, &cell) != FREEXL_OK)
                return SheetFailure::Damaged;
            const QByteArray text = XlsCellText(cell).toUtf8();
            if (text.isEmpty())
                continue;
            if (quint32(text.size()) > kMaxTextBytes)
                return SheetFailure::Damaged;
            message.append(kCell);
            Put<quint32>(message, row);
            Put<quint16>(message, column);
            Put<quint8>(message,
                        cell.type == FREEXL_CELL_DOUBLE && IsLongNumber(cell.value.double_value));
            Put<quint32>(message, quint32(text.size()));
            message.append(text);
        }
        // The program stops reading when it has enough; so does the child.
        if (!message.isEmpty() && out.write(message) != message.size())
            return SheetFailure::Stopped;
    }
    return SheetFailure::None;
}

} // namespace

SheetFailure WriteXlsCells(const QString& path, QIODevice& out)
{
    const SheetFailure outcome = ReadXlsCells(path, out);
    QByteArray message(1, kOutcome);
    Put<quint8>(message, quint8(outcome));
    out.write(message);
    return outcome;
}

bool XlsCellReader::Feed(const QByteArray& bytes)
{
    if (m_outcome)
        return false;
    m_pending.append(bytes);
    while (!m_outcome && decodeOne()) {
    }
    // What was decoded is dropped now and then, not on every message.
    if (m_at > (1 << 16) || m_at == m_pending.size()) {
        m_pending.remove(0, m_at);
        m_at = 0;
    }
    return !m_outcome;
}

// One message from m_pending at m_at; false when it is not complete yet or
// the stream is over.
bool XlsCellReader::decodeOne()
{
    const qsizetype left = m_pending.size() - m_at;
    if (left < 1)
        return false;
    const char* at = m_pending.constData() + m_at;
    switch (at[0]) {
    case kProgress:
        if (left < 3)
            return false;
        m_permille = qMin<int>(1000, qFromLittleEndian<quint16>(at + 1));
        m_at += 3;
        return true;
    case kCell: {
        constexpr qsizetype head = 1 + 4 + 2 + 1 + 4;
        if (left < head)
            return false;
        const quint32 row = qFromLittleEndian<quint32>(at + 1);
        const quint16 column = qFromLittleEndian<quint16>(at + 5);
        const bool longNumber = at[7] != 0;
        const quint32 length = qFromLittleEndian<quint32>(at + 8);
        if (row >= kMaxRows || column >= kMaxColumns || length > kMaxTextBytes) {
            m_outcome = SheetFailure::Damaged;
            return false;
        }
        if (left < head + qsizetype(length))
            return false;
        QString text = QString::fromUtf8(at + head, qsizetype(length));
        m_at += head + qsizetype(length);
        if (!m_cell(int(row), column, std::move(text), longNumber))
            m_outcome = SheetFailure::TooLarge;
        return true;
    }
    case kOutcome: {
        if (left < 2)
            return false;
        const quint8 outcome = quint8(at[1]);
        m_at += 2;
        m_outcome = outcome <= quint8(SheetFailure::Stopped) ? SheetFailure(outcome)
                                                             : SheetFailure::Damaged;
        return true;
    }
    default:
        m_outcome = SheetFailure::Damaged;
        return false;
    }
}
