/*
 * Reads the first worksheet of a workbook file into a Sheet. ReadWorkbook picks the .xlsx or .xls
 * reader from the file's first bytes, and that reader fills one SheetBuilder. ReadFirstSheet then
 * turns the builder's cells into a Sheet, or turns the failure into a message that names the path.
 * An .xls file must pass a container check before its child process starts. SheetRow keeps its
 * (column, text) pairs sorted by column, and value and set depend on that order for their binary
 * search.
 */
#include "sheets/sheet_reader.h"

#include "sheets/ole2_container.h"
#include "sheets/sheet_cells.h"
#include "sheets/xls_child.h"
#include "sheets/xlsx_parts.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

const QByteArray kZipSignature("PK\x03\x04", 4);
const QByteArray kOle2Signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

SheetFailure ReadXls(const QString& path, SheetBuilder* out, SheetReadControl* control,
                     const XlsChildBounds& bounds)
{
    // Our own check first: most damaged files never need the child.
    if (!Ole2ContainerSound(path))
        return SheetFailure::Damaged;
    return ReadXlsInChild(path, out, control, bounds);
}

// Damaged and None fall through to the closing damaged-file text. None never arrives here, because
// ReadFirstSheet changes an empty success into NoData.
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
    case SheetFailure::ReaderMissing:
        return QStringLiteral("不能启动读取.xls文件的程序 %1,请重新安装本程序: ")
                   .arg(XlsReaderProgram()) +
               path;
    case SheetFailure::TimedOut:
        return QStringLiteral("读取Excel文件超时,文件可能已损坏: ") + path;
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
    // isFile turns away directories and other paths that are not regular files before any open.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return SheetFailure::Unreadable;
    // A file shorter than eight bytes gives a shorter head. startsWith then fails below four
    // bytes, and == fails below eight, so such a file ends as NotWorkbook.
    const QByteArray head = file.read(kOle2Signature.size());
    file.close();
    if (head.startsWith(kZipSignature))
        return ReadXlsxFirstSheet(path, out, limits, control);
    if (head == kOle2Signature)
        return ReadXls(path, out, control, limits.xlsChild);
    return SheetFailure::NotWorkbook;
}

} // namespace

std::optional<Sheet> ReadFirstSheet(const QString& path, QString* error, SheetReadControl* control,
                                    const SheetLimits& limits)
{
    SheetBuilder builder(limits.cells);
    SheetFailure failure = ReadWorkbook(path, &builder, limits, control);
    std::optional<Sheet> sheet;
    // A read that succeeded but left no text cell becomes NoData, so an empty sheet still reports
    // a reason.
    if (failure == SheetFailure::None) {
        sheet = builder.Finish();
        if (!sheet)
            failure = SheetFailure::NoData;
    }
    // error is written only when there is no sheet; a success leaves it untouched.
    if (!sheet && error)
        *error = FailureText(failure, path);
    return sheet;
}

SheetRow::SheetRow(const QStringList& texts)
{
    // Column numbers come from list positions, so the pairs arrive in rising order; {"a","","b"}
    // keeps (0,"a") and (2,"b").
    for (int column = 0; column < texts.size(); ++column)
        if (!texts.at(column).isEmpty())
            m_cells.append({column, texts.at(column)});
}

QString SheetRow::value(int column) const
{
    // lower_bound finds the first pair whose column is not below the one asked for. It relies on
    // m_cells being sorted.
    const auto it = std::lower_bound(m_cells.cbegin(), m_cells.cend(), column,
                                     [](const auto& cell, int c) { return cell.first < c; });
    return it != m_cells.cend() && it->first == column ? it->second : QString();
}

void SheetRow::set(int column, QString text)
{
    auto it = std::lower_bound(m_cells.begin(), m_cells.end(), column,
                               [](const auto& cell, int c) { return cell.first < c; });
    if (it != m_cells.end() && it->first == column) {
        // An empty text erases the existing cell, so no stored pair ever holds an empty text.
        if (text.isEmpty())
            m_cells.erase(it);
        else
            it->second = std::move(text);
    } else if (!text.isEmpty()) {
        // Inserting at the lower_bound position keeps the pairs in column order.
        m_cells.insert(it, {column, std::move(text)});
    }
}

QStringList SheetRow::texts(int width) const
{
    // Gaps stay empty strings and columns at or past width are dropped; cells (0,"a"),(2,"b") with
    // width 4 give "a","","b","".
    QStringList result(width);
    for (const auto& [column, text] : m_cells)
        if (column < width)
            result[column] = text;
    return result;
}
