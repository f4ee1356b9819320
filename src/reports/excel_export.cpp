#include "reports/excel_export.h"

#include "controls/grid.h"
#include "data/record_model.h"
#include "data/record_set.h"
#include "model/attachment_files.h"
#include "platform/gbk.h"
#include "platform/prompts.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTableView>
#include <QTemporaryFile>
#include <algorithm>
#include <memory>
#include <xlsxwriter.h>

namespace {

const QString kOpenFailed = QStringLiteral("Excel打开过程发生错误");

// Spaces and control characters at both ends, as the record texts carry them.
QString TrimControl(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

// A file name for the report inside the private folder: no folder parts.
QString FileBaseFor(const QString& reportName)
{
    QString name = TrimControl(reportName).left(80);
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < u' ')
            c = u'_';
    if (name.startsWith(u'.'))
        name.prepend(u'_');
    return name;
}

// A name not taken yet: a workbook still open in the spreadsheet program
// from an earlier export must not be replaced under it.
QString FreeWorkbookPath(const QString& folder, const QString& base)
{
    const QDir dir(folder);
    QString path = dir.filePath(base + QStringLiteral(".xlsx"));
    for (int n = 2; QFile::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1(%2).xlsx").arg(base).arg(n));
    return path;
}

struct WorkbookFree
{
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

class SheetWriter
{
public:
    SheetWriter(lxw_workbook* workbook, lxw_worksheet* sheet)
        : m_sheet(sheet), m_text(workbook_add_format(workbook))
    {
        // 49 is the built-in "@" format.
        format_set_num_format_index(m_text, 49);
    }

    // A value: in a text-format cell as typed; in a general cell a number
    // when it reads as one, as the spreadsheet takes what is typed there.
    void value(int row, int column, const QString& value)
    {
        if (NeedsTextFormat(value)) {
            write(row, column, value, m_text);
            return;
        }
        if (const std::optional<double> number = GeneralCellNumber(value)) {
            check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), *number,
                                         nullptr));
            return;
        }
        write(row, column, value, nullptr);
    }
    // A heading or a label: always text.
    void text(int row, int column, const QString& value) { write(row, column, value, nullptr); }
    void number(int row, int column, int value)
    {
        check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr));
    }
    bool ok() const { return m_error == LXW_NO_ERROR; }
    QString error() const { return QString::fromUtf8(lxw_strerror(m_error)); }

private:
    void write(int row, int column, const QString& value, lxw_format* format)
    {
        check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                     value.toUtf8().constData(), format));
    }
    void check(lxw_error error)
    {
        if (m_error == LXW_NO_ERROR)
            m_error = error;
    }

    lxw_worksheet* m_sheet;
    lxw_format* m_text;
    lxw_error m_error = LXW_NO_ERROR;
};

// Copies the finished workbook to `path` through a file beside it that
// replaces the old one only when complete.
bool PlaceFile(const QString& from, const QString& path, QString* error)
{
    QFile source(from);
    QSaveFile target(path);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) {
        *error = source.isOpen() ? target.errorString() : source.errorString();
        return false;
    }
    if (target.write(source.readAll()) != source.size() || !target.commit()) {
        *error = target.errorString();
        return false;
    }
    return true;
}

} // namespace

bool NeedsTextFormat(const QString& value)
{
    const int bytes = GbkByteLength(value);
    return bytes > 10 || (bytes > 8 && !value.contains(u'.'));
}

std::optional<double> GeneralCellNumber(const QString& value)
{
    // Digits, a point and digits, an optional minus: nothing a number would
    // change on the way (no leading zero, exponent, sign "+" or grouping).
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    if (!plain.match(value).hasMatch())
        return std::nullopt;
    // A spreadsheet keeps 15 digits; more would come back changed.
    qsizetype digits = 0;
    for (const QChar c : value)
        digits += c.isDigit();
    if (digits > 15)
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

QString SheetNameFor(const QString& reportName)
{
    QString name = TrimControl(reportName);
    for (QChar& c : name)
        if (QStringView(u"[]:*?/\\").contains(c))
            c = u'_';
    if (name.size() > LXW_SHEETNAME_MAX) {
        qsizetype cut = LXW_SHEETNAME_MAX;
        if (name.at(cut - 1).isHighSurrogate())
            --cut;
        name.truncate(cut);
    }
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

TKWExcel::TKWExcel(QObject* parent) : QObject(parent) {}

bool TKWExcel::checkSource() const
{
    if (!DataSet || !DataSet->Active()) {
        ShowMsg(QStringLiteral("没有数据源"));
        return false;
    }
    if (TrimControl(ReportName).isEmpty()) {
        ShowMsg(QStringLiteral("没有报表名称"));
        return false;
    }
    if (DataSet->RecordCount() <= 0) {
        ShowMsg(QStringLiteral("没有数据"));
        return false;
    }
    return true;
}

bool TKWExcel::write(const QString& path, const TExcelFieldArray& fields,
                     const TExcelFieldArray& footers, QString* error)
{
    // Every field must be there before a cell is written: a half sheet would
    // pass for the whole list.
    QList<int> columns;
    for (const TExcelFieldName& f : fields) {
        const int column = f.FieldName.isEmpty() ? -1 : DataSet->FieldIndex(f.FieldName);
        if (!f.FieldName.isEmpty() && column < 0) {
            *error = QStringLiteral("没有字段: ") + f.FieldName;
            return false;
        }
        columns << column;
    }

    // libxlsxwriter writes by file name; the finished file is copied into place.
    QTemporaryFile staging(QDir::temp().filePath(QStringLiteral("kwfast-xlsx-XXXXXX")));
    if (!staging.open()) {
        *error = staging.errorString();
        return false;
    }
    staging.close();
    std::unique_ptr<lxw_workbook, WorkbookFree> workbook(
        workbook_new(QFile::encodeName(staging.fileName()).constData()));
    lxw_worksheet* sheet =
        workbook ? workbook_add_worksheet(workbook.get(), SheetNameFor(ReportName).toUtf8())
                 : nullptr;
    if (!sheet) {
        *error = QStringLiteral("不能建立工作表");
        return false;
    }
    SheetWriter cells(workbook.get(), sheet);

    const int offset = ID ? 1 : 0;
    if (ID)
        cells.text(0, 0, QStringLiteral("序号"));
    for (int i = 0; i < fields.size(); ++i)
        cells.text(0, i + offset, fields[i].Caption);

    const bool anyField =
        std::any_of(columns.cbegin(), columns.cend(), [](int c) { return c >= 0; });
    const int records = DataSet->RecordCount();
    for (int record = 0; record < records && cells.ok(); ++record) {
        const int row = record + 1;
        if (ID && anyField)
            cells.number(row, 0, record + 1);
        for (int i = 0; i < fields.size(); ++i)
            if (columns[i] >= 0)
                cells.value(row, i + offset, TrimControl(DataSet->CellText(record, columns[i])));
    }
    // Left after the last record, as a walk through the rows leaves it.
    DataSet->Last();

    // Footers sit under field i's column when the serial column is there
    // (the one owner that passes footers has it).
    const int footerRow = records + 1;
    for (int i = 0; i < footers.size(); ++i) {
        const TExcelFieldName& footer = footers[i];
        if (footer.FieldName.isEmpty())
            continue;
        if (footer.Caption.isEmpty()) {
            cells.value(footerRow, i + 1, footer.FieldName);
        } else {
            cells.text(footerRow, i + 1, footer.Caption);
            cells.value(footerRow + 1, i + 1, footer.FieldName);
        }
    }
    if (!cells.ok()) {
        *error = cells.error();
        return false;
    }
    if (const lxw_error closed = workbook_close(workbook.release()); closed != LXW_NO_ERROR) {
        *error = QString::fromUtf8(lxw_strerror(closed));
        return false;
    }
    return PlaceFile(staging.fileName(), path, error);
}

bool TKWExcel::ExportToFile(const QString& path, const TExcelFieldArray& fields,
                            const TExcelFieldArray& footers)
{
    if (!checkSource())
        return false;
    QString error;
    if (!write(path, fields, footers, &error)) {
        ShowMsg(error.isEmpty() ? kOpenFailed : kOpenFailed + u'\n' + error);
        return false;
    }
    return true;
}

void TKWExcel::ExportToExcel(const TExcelFieldArray& fields, const TExcelFieldArray& footers)
{
    if (!checkSource())
        return;
    const QString folder = ViewingFolder();
    if (folder.isEmpty()) {
        ShowMsg(kOpenFailed + QStringLiteral("\n不能建立临时文件夹"));
        return;
    }
    const QString path = FreeWorkbookPath(folder, FileBaseFor(ReportName));
    if (!ExportToFile(path, fields, footers))
        return;
    m_lastWorkbook = path;
    if (!OpenDocument(path))
        ShowMsg(QStringLiteral("必须安装Microsoft Excel才能将数据导出到Excel中 ") + u'\n' + path);
}

QString GetFooterText(const TKWNDBGrid& grid, const QString& fieldName)
{
    const TKWQueryModel* model = grid.model();
    if (model->columnCount() <= 1)
        return {};
    const QList<TKWField>& fields = model->query()->Fields();
    const QHeaderView* header = grid.view()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        const int field = model->fieldOfColumn(column);
        if (field >= 0 && field < fields.size() &&
            fields[field].name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return grid.GetFooterText(column);
    }
    return {};
}
