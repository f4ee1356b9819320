#include "import/sheet_reader.h"

#include "import/ole2_container.h"
#include "import/sheet_cells.h"
#include "import/xlsx_parts.h"

#include <QByteArrayMatcher>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <freexl.h>

namespace {

const QByteArray kZipSignature("PK\x03\x04", 4);
const QByteArray kOle2Signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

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

SheetFailure ReadXls(const QString& path, SheetBuilder* out, SheetReadControl* control)
{
    if (!Ole2ContainerSound(path))
        return SheetFailure::Damaged;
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
    // The .xls format itself stops at 65536 rows and 256 columns.
    if (rows > 65536 || columns > 256)
        return SheetFailure::Damaged;
    for (unsigned int row = 0; row < rows; ++row) {
        if (control) {
            if (control->stop.load())
                return SheetFailure::Stopped;
            control->permille.store(int(qint64(row) * 1000 / rows));
        }
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(file.handle, row, column, &cell) != FREEXL_OK)
                return SheetFailure::Damaged;
            const bool longNumber =
                cell.type == FREEXL_CELL_DOUBLE && IsLongNumber(cell.value.double_value);
            if (!out->Set(int(row), column, XlsCellText(cell), longNumber))
                return SheetFailure::TooLarge;
        }
    }
    return SheetFailure::None;
}

QString FailureText(SheetFailure failure, const QString& path)
{
    switch (failure) {
    case SheetFailure::Unreadable:
        return QStringLiteral("文件不存在或不能读取: ") + path;
    case SheetFailure::NotWorkbook:
        return QStringLiteral("不是Excel文件: ") + path;
    case SheetFailure::Encrypted:
        return QStringLiteral("Excel文件有密码保护,不能读取: ") + path;
    case SheetFailure::NoSheet:
        return QStringLiteral("Excel文件里没有工作表: ") + path;
    case SheetFailure::NoData:
        return QStringLiteral("Excel文件里没有数据: ") + path;
    case SheetFailure::TooLarge:
        return QStringLiteral("Excel文件太大,单元格或字符串过多,不能读取: ") + path;
    case SheetFailure::Stopped:
        return QStringLiteral("已停止读取Excel文件: ") + path;
    case SheetFailure::Damaged:
    case SheetFailure::None:
        break;
    }
    return QStringLiteral("Excel文件已损坏: ") + path;
}

// Which reader by the file's first bytes: an .xls renamed .xlsx (or the
// other way round) still reads.
SheetFailure ReadWorkbook(const QString& path, SheetBuilder* out, const SheetLimits& limits,
                          SheetReadControl* control)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return SheetFailure::Unreadable;
    const QByteArray head = file.read(kOle2Signature.size());
    file.close();
    if (head.startsWith(kZipSignature))
        return ReadXlsxFirstSheet(path, out, limits, control);
    if (head == kOle2Signature)
        return ReadXls(path, out, control);
    return SheetFailure::NotWorkbook;
}

} // namespace

std::optional<Sheet> ReadFirstSheet(const QString& path, QString* error, SheetReadControl* control,
                                    const SheetLimits& limits)
{
    SheetBuilder builder(limits.cells);
    SheetFailure failure = ReadWorkbook(path, &builder, limits, control);
    std::optional<Sheet> sheet;
    if (failure == SheetFailure::None) {
        sheet = builder.Finish();
        if (!sheet)
            failure = SheetFailure::NoData;
    }
    if (!sheet && error)
        *error = FailureText(failure, path);
    return sheet;
}

SheetRow::SheetRow(const QStringList& texts)
{
    for (int column = 0; column < texts.size(); ++column)
        if (!texts.at(column).isEmpty())
            m_cells.append({column, texts.at(column)});
}

QString SheetRow::value(int column) const
{
    const auto it = std::lower_bound(m_cells.cbegin(), m_cells.cend(), column,
                                     [](const auto& cell, int c) { return cell.first < c; });
    return it != m_cells.cend() && it->first == column ? it->second : QString();
}

void SheetRow::set(int column, QString text)
{
    auto it = std::lower_bound(m_cells.begin(), m_cells.end(), column,
                               [](const auto& cell, int c) { return cell.first < c; });
    if (it != m_cells.end() && it->first == column) {
        if (text.isEmpty())
            m_cells.erase(it);
        else
            it->second = std::move(text);
    } else if (!text.isEmpty()) {
        m_cells.insert(it, {column, std::move(text)});
    }
}

QStringList SheetRow::texts(int width) const
{
    QStringList result(width);
    for (const auto& [column, text] : m_cells)
        if (column < width)
            result[column] = text;
    return result;
}
