/*
 * Brings express records from the first sheet of an Excel workbook into a record set.
 * TSelectFastExcelIntoForm reads the chosen file on a worker thread, with progress and a 停止
 * button, and shows the sheet through SheetModel. StartImport then checks the sheet and opens
 * TSelectFastExcelFieldForm to pair sheet columns with catalogue fields. After a confirmation it
 * runs RecordImport with the mapping as stored. The field form keeps two lists whose rows
 * correspond one to one, loads them from the stored mapping and stores them again on 确定. Failures
 * are listed in an error window, and a count of imported, failed and empty rows ends the import.
 */
#include "import/import_forms.h"

#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "frame/error_msg_form.h"
#include "import/record_import.h"
#include "model/field_catalogue.h"
#include "platform/prompts.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

// The sheet as read, for the window's grid.
class SheetModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The model only points at the sheet and does not own it. It must therefore be given nullptr
    // before the sheet is destroyed, as OpenFile does.
    void show(const Sheet* sheet)
    {
        beginResetModel();
        m_sheet = sheet;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table: an index with a parent has no rows, and neither does a model without a
        // sheet.
        return parent.isValid() || !m_sheet ? 0 : int(m_sheet->rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_sheet ? 0 : int(m_sheet->columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !m_sheet)
            return {};
        return m_sheet->rows.at(index.row()).value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || !m_sheet)
            return {};
        // Column names head the columns, and a section past the last name gives an empty string
        // through value(). Rows are numbered from 1, so section 0 shows 1.
        if (orientation == Qt::Horizontal)
            return m_sheet->columns.value(section);
        return section + 1;
    }

private:
    const Sheet* m_sheet = nullptr;
};

namespace {

bool listed(const QListWidget* list, const QString& text)
{
    // An exact, case-sensitive match on the whole text.
    return !list->findItems(text, Qt::MatchExactly).isEmpty();
}

} // namespace

TSelectFastExcelFieldForm::TSelectFastExcelFieldForm(const QStringList& sheetColumns,
                                                     const QList<CatalogueRow>& catalogue,
                                                     QWidget* parent)
    : QDialog(parent), m_catalogue(catalogue), m_columnBox(new QComboBox(this)),
      m_fieldBox(new QComboBox(this)), m_columns(new QListWidget(this)),
      m_fields(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("EXCEL导入字段设置窗口"));
    setAccessibleName(windowTitle());
    // Blank or space-only column names are left out of the choice.
    for (const QString& column : sheetColumns)
        if (!column.trimmed().isEmpty())
            m_columnBox->addItem(column);
    for (const CatalogueRow& row : m_catalogue)
        m_fieldBox->addItem(row.displayName);
    m_columnBox->setAccessibleName(QStringLiteral("EXCEL字段"));
    m_fieldBox->setAccessibleName(QStringLiteral("快递记录字段"));
    m_columns->setAccessibleName(QStringLiteral("导入的EXCEL字段"));
    m_fields->setAccessibleName(QStringLiteral("导入的快递记录字段"));

    // The stored pairs whose field is still in the catalogue.
    for (const ImportPair& pair : ReadImportMapping())
        for (const CatalogueRow& row : m_catalogue)
            if (row.fieldName.compare(pair.field, Qt::CaseInsensitive) == 0) {
                // The column keeps the stored text, but the field is shown by its display name;
                // fieldNameOf turns it back into the field name on 确定. Pairs whose field is no
                // longer in the catalogue are dropped.
                m_columns->addItem(pair.column);
                m_fields->addItem(row.displayName);
                // The break keeps one entry per stored pair, even if two catalogue rows match the
                // same field.
                break;
            }
    // Choosing a line in one list chooses its pair in the other.
    connect(m_columns, &QListWidget::currentRowChanged, m_fields,
            [this](int row) { m_fields->setCurrentRow(row); });
    // setCurrentRow emits currentRowChanged only when the row actually changes, so these two
    // connections do not trigger each other endlessly.
    connect(m_fields, &QListWidget::currentRowChanged, m_columns,
            [this](int row) { m_columns->setCurrentRow(row); });

    auto* add = DialogButton(QStringLiteral("增加导入字段"), this);
    auto* remove = DialogButton(QStringLiteral("删除导入字段"), this);
    auto* ok = DialogButton(QStringLiteral("确定"), this);
    auto* close = DialogButton(QStringLiteral("关闭"), this);
    connect(add, &QPushButton::clicked, this, Guarded(this, [this] { AddPair(); }));
    connect(remove, &QPushButton::clicked, this, Guarded(this, [this] { RemovePair(); }));
    connect(ok, &QPushButton::clicked, this, Guarded(this, [this] { Confirm(); }));
    // 关闭 leaves without storing anything; only 确定 stores the pairs.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* note = new QLabel(QStringLiteral("注意: 快递记录的日期字段只能导入Excel "
                                           "里的日期资料,数据字段只能导入\nExcel "
                                           "里的数据资料,字符字段可以导入任意类型的资料,"
                                           "包括日期和数据资料。"),
                            this);
    QPalette red = note->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(red);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addStretch();
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("EXCEL字段"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("快递记录字段"), this), 0, 2);
    grid->addWidget(m_columnBox, 1, 0);
    grid->addWidget(m_fieldBox, 1, 2);
    grid->addWidget(m_columns, 2, 0);
    grid->addLayout(middle, 2, 1);
    grid->addWidget(m_fields, 2, 2);
    grid->setRowStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addWidget(note);
    layout->addLayout(RightAlignedRow({ok, close}));
    resize(560, 420);
}

void TSelectFastExcelFieldForm::AddPair()
{
    // If either box is empty there is nothing to pair, so nothing happens.
    if (m_columnBox->count() == 0 || m_fieldBox->count() == 0)
        return;
    const QString column = m_columnBox->currentText();
    const QString field = m_fieldBox->currentText();
    // A column or field that is already listed is refused, so AddPair never lists either one a
    // second time.
    if (listed(m_columns, column)) {
        ShowMsg(QStringLiteral("已有此项EXCEL导入字段"));
        m_columnBox->setFocus();
        return;
    }
    if (listed(m_fields, field)) {
        ShowMsg(QStringLiteral("已有此项学生导入字段"));
        m_fieldBox->setFocus();
        return;
    }
    m_columns->addItem(column);
    m_fields->addItem(field);
}

void TSelectFastExcelFieldForm::RemovePair()
{
    // The row is taken from the column list; the linked selection makes it the same row in the
    // field list.
    const int row = m_columns->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item back unowned, so it is deleted here. Both lists lose the same row
    // and stay paired.
    delete m_columns->takeItem(row);
    delete m_fields->takeItem(row);
}

QString TSelectFastExcelFieldForm::fieldNameOf(const QString& displayName) const
{
    for (const CatalogueRow& row : m_catalogue)
        if (row.displayName == displayName)
            return row.fieldName;
    // An unknown display name gives an empty field name; when display names repeat, the first
    // match wins.
    return {};
}

void TSelectFastExcelFieldForm::Confirm()
{
    // At least one pair is required.
    if (m_columns->count() == 0) {
        ShowMsg(QStringLiteral("没有设置要导入的字段"));
        return;
    }
    QList<ImportPair> pairs;
    for (int k = 0; k < m_columns->count(); ++k)
        pairs << ImportPair{fieldNameOf(m_fields->item(k)->text()), m_columns->item(k)->text()};
    // If storing fails, the window stays open.
    if (StoreImportMapping(pairs))
        accept();
}

TSelectFastExcelIntoForm::TSelectFastExcelIntoForm(TKWQuery* records, QWidget* parent)
    : QDialog(parent), m_records(records), m_fileName(new QLineEdit(this)),
      m_view(new QTableView(this)), m_model(new SheetModel(this)),
      m_progress(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("快递记录从Excel文件导入窗口"));
    setAccessibleName(windowTitle());
    // The file name is filled in only by OpenFile and cleared on a failed read; it is never typed.
    m_fileName->setReadOnly(true);
    m_fileName->setAccessibleName(QStringLiteral("Excel文件"));
    m_view->setModel(m_model);
    m_view->setAccessibleName(QStringLiteral("Excel文件的内容"));
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each row is one line of text plus six pixels high.
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_progress->setValue(0);

    auto* choose = DialogButton(QStringLiteral("选择快递记录的Excel文件"), this);
    auto* start = DialogButton(QStringLiteral("开始导入"), this);
    auto* close = DialogButton(QStringLiteral("关闭"), this);
    m_stop = DialogButton(QStringLiteral("停止"), this);
    // 停止 is enabled only while readSheet runs.
    m_stop->setEnabled(false);
    m_splitAddresses = new QCheckBox(
        QStringLiteral("识别地址列：地址一格里有收件人、电话、邮编时拆到各自的字段"), this);
    m_splitAddresses->setAccessibleName(QStringLiteral("识别地址列"));
    // These three buttons are disabled during a read, leaving 停止 and closing the window as the
    // only actions.
    m_idleButtons = {choose, start, close};
    connect(choose, &QPushButton::clicked, this, Guarded(this, [this] { chooseFile(); }));
    connect(start, &QPushButton::clicked, this, Guarded(this, [this] { StartImport(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Only raises the stop flag, which readSheet has handed to the reader; readSheet sees the end
    // on its next tick.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_reading)
            m_reading->stop.store(true);
    });

    auto* file = new QHBoxLayout;
    file->addWidget(new QLabel(QStringLiteral("Excel文件"), this));
    file->addWidget(m_fileName, 1);
    file->addWidget(choose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(file);
    layout->addWidget(m_view, 1);
    auto* progress = new QHBoxLayout;
    progress->addWidget(m_progress, 1);
    progress->addWidget(m_stop);
    layout->addLayout(progress);
    layout->addWidget(m_splitAddresses);
    layout->addLayout(RightAlignedRow({start, close}));
    resize(820, 520);
}

TSelectFastExcelIntoForm::~TSelectFastExcelIntoForm() = default;

void TSelectFastExcelIntoForm::chooseFile()
{
    const QString path =
        CurrentPrompter().openFile(this, QStringLiteral("选择记录客户资料的Excel文件"),
                                   QDir::homePath(), QStringLiteral("Excel (*.xls *.xlsx)"));
    // An empty path means the choice was cancelled.
    if (!path.isEmpty())
        OpenFile(path);
}

void TSelectFastExcelIntoForm::reject()
{
    // Closing while a workbook is read stops the read first.
    if (m_reading) {
        // The window stays open; closing it again after the read has stopped closes it.
        m_reading->stop.store(true);
        return;
    }
    QDialog::reject();
}

std::optional<Sheet> TSelectFastExcelIntoForm::readSheet(const QString& path, QString* reason)
{
    // A large or hostile workbook takes time: it is read on a thread of its
    // own while this window repaints, shows the progress and offers 停止.
    SheetReadControl control;
    // sheet, reason and control are written by the reader thread. reader->wait() below ends that
    // thread before any of them is returned or cleared.
    std::optional<Sheet> sheet;
    std::unique_ptr<QThread> reader(
        QThread::create([&] { sheet = ReadFirstSheet(path, reason, &control); }));
    // The end is seen on the next tick, so whatever the window was asked
    // before it (停止, closing) is always handled while the read is on.
    QEventLoop waiting;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [this, &control, &reader, &waiting] {
        // permille runs from 0 to 1000, matching the range set below; a value of 500 fills half
        // the bar.
        m_progress->setValue(control.permille.load());
        if (reader->isFinished())
            waiting.quit();
    });
    // m_reading lets 停止 and reject reach this read's stop flag while the nested loop runs.
    m_reading = &control;
    for (QPushButton* button : std::as_const(m_idleButtons))
        button->setEnabled(false);
    m_stop->setEnabled(true);
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    reader->start();
    tick.start(50);
    // Blocks here while still handling this window's events, such as repaints, 停止 and closing,
    // until the tick sees the reader finished. Socket notifiers are held back meanwhile.
    waiting.exec(QEventLoop::ExcludeSocketNotifiers);
    // Waits for the thread to finish even if the loop was left some other way.
    reader->wait();
    tick.stop();
    m_reading = nullptr;
    m_stop->setEnabled(false);
    for (QPushButton* button : std::as_const(m_idleButtons))
        button->setEnabled(true);
    // Once a stop has been asked for, the read counts as stopped even if the reader produced a
    // sheet.
    if (control.stop.load()) {
        reason->clear(); // stopped, not failed
        return std::nullopt;
    }
    return sheet;
}

void TSelectFastExcelIntoForm::OpenFile(const QString& path)
{
    // The model is detached before the old sheet is destroyed, so the view never reads a sheet
    // that is gone.
    m_model->show(nullptr);
    m_sheet.reset();
    m_fileName->setText(path);
    QString reason;
    m_sheet = readSheet(path, &reason);
    if (!m_sheet) {
        m_fileName->clear();
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
        // An empty reason is readSheet's mark for a stopped read rather than an error.
        if (reason.isEmpty()) {
            ShowMsg(QStringLiteral("已停止读取Excel文件:") + path +
                    QStringLiteral("\r\n没有导入任何数据"));
            return;
        }
        ShowMsg(QStringLiteral("Excel文件:") + path +
                QStringLiteral("\r\n该文件打开过程发生错误,数据不能导入\r\n") + reason);
        return;
    }
    m_model->show(&*m_sheet);
    // From here the bar counts rows handled by the import. The floor of 1 avoids a 0–0 range,
    // which QProgressBar shows as busy, when the sheet has no rows.
    m_progress->setMaximum(qMax(1, int(m_sheet->rows.size())));
    m_progress->setValue(0);
}

void TSelectFastExcelIntoForm::StartImport()
{
    // Each refusal shows its message and puts the focus back on the file name. "return
    // refuse(...)" compiles because both functions return void.
    auto refuse = [this](const char* text) {
        ShowMsg(QString::fromUtf8(text));
        m_fileName->setFocus();
    };
    if (m_fileName->text().trimmed().isEmpty())
        return refuse("必须选择要导入快递记录的Excel文件");
    if (!m_sheet)
        return refuse("没有打开Excel文件");
    if (m_sheet->rows.isEmpty())
        return refuse("Excel文件里没有快递记录");
    // A sheet in which every cell is blank or only spaces counts as having no records.
    if (std::all_of(m_sheet->rows.cbegin(), m_sheet->rows.cend(), [](const SheetRow& row) {
            return std::all_of(row.cells().cbegin(), row.cells().cend(),
                               [](const auto& cell) { return cell.second.trimmed().isEmpty(); });
        }))
        return refuse("打开的Excel文件里没有快递记录");

    // The field form starts from the stored mapping and stores its pairs itself on 确定.
    TSelectFastExcelFieldForm mapping(m_sheet->columns, ReadCatalogue(), this);
    if (mapping.exec() != QDialog::Accepted) {
        // Leaving the field settings without 确定 closes this window too, with the result Accepted.
        accept();
        return;
    }
    // Answering no keeps the window open with the sheet still loaded.
    if (!AskYesNo(QStringLiteral("是否开始导入")))
        return;

    // Rows go into the record set handed to this window.
    RecordImport import(*m_records);
    import.SplitAddresses = m_splitAddresses->isChecked();
    // Holds the number of rows handled at the last repaint. When handled reaches 25, events are
    // processed and shown becomes 25; the next repaint comes at 50. User input stays queued
    // meanwhile.
    int shown = 0;
    import.OnProgress = [ this, &shown ](int handled) { m_progress->setValue(handled);
    // Repaint now and then; every row would cost more than the row.
    if (handled - shown >= 25) {
        shown = handled;
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
};
// The mapping is read back from storage, so it is what the field form has just stored.
const ImportOutcome outcome = import.Run(*m_sheet, ReadImportMapping());
// The bar goes back to 0 once the import returns.
m_progress->setValue(0);
if (!outcome.failures.isEmpty()) {
    TErrorMsgForm messages(this);
    // Failures go into the message window one per line, and the window offers to save them as
    // 导入错误.txt.
    messages.setProposedFileName(QStringLiteral("导入错误.txt"));
    for (const QString& failure : outcome.failures)
        messages.addLine(failure);
    messages.exec();
}
// The closing message gives the imported, failed and skipped empty rows, in that order.
ShowMsg(QStringLiteral("资料资料导入完成\r\n导入 %1 条快递记录，%2 条没能导入，跳过 %3 个空行")
            .arg(outcome.imported)
            .arg(outcome.failed)
            .arg(outcome.emptyRows));
// The window closes after every import run, even one with failures.
accept();
}
