/*
 * Lets the operator edit a report template as a grid. Its rows are the title, heading, detail and
 * total bands; its columns are the bands' shared cells. Side editors change the chosen cell's
 * look, and a page row sets the paper size, orientation and margin. Every edit goes through
 * changed(), which marks the template modified, refreshes the overflow warning and restarts a 150
 * ms timer. When the timer fires, the report is laid out on at most 60 sample records and its
 * first page is shown below. m_showing silences the editors' signals while they are filled from
 * the template. Templates open from and save to the catalogue or a JSON file.
 */
#include "reports/report_designer_form.h"

#include "controls/choice_dialogs.h"
#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "platform/prompts.h"
#include "reports/page_source.h"
#include "reports/report_list_form.h"
#include "reports/report_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// The first page of the report as it stands, scaled into the widget.
class ReportSampleView : public QWidget
{
public:
    using QWidget::QWidget;
    void show(std::unique_ptr<PageSource> pages)
    {
        // The view owns the laid-out pages until the next call, and repaints at once.
        m_pages = std::move(pages);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::gray);
        // When there is no layout yet, or it has no pages, only the grey background shows.
        if (!m_pages || m_pages->PageCount() == 0)
            return;
        const QSizeF mm = m_pages->PageSizeMm();
        // Pixels per millimetre that fit the page inside an 8-pixel border. For example, a 400x300
        // widget and a 210x297 page give min(384/210, 284/297) ≈ 0.956, so the paper is about
        // 201x284 pixels, centred at x ≈ 100.
        const double scale = qMin((width() - 16) / mm.width(), (height() - 16) / mm.height());
        const QRectF paper((width() - mm.width() * scale) / 2, 8, mm.width() * scale,
                           mm.height() * scale);
        // The page paints onto an image of the paper's size on screen.
        QImage page(paper.size().toSize(), QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter onPage(&page);
            // Only the first page is sampled, whatever the page count.
            m_pages->PaintPage(0, onPage);
        }
        painter.drawImage(paper.topLeft(), page);
    }

private:
    std::unique_ptr<PageSource> m_pages;
};

namespace {

// Enough for a first page and a footer, however long the list.
constexpr int kSampleRecords = 60;
// These headings follow the order of the band rows.
const char* const kRowNames[] = {"标题", "列标题", "明细", "合计"};
const char* const kFonts[] = {"宋体", "黑体", "楷体", "仿宋_GB2312"};

// Column 0 with a width of 25 mm gives "1 (25.0毫米)".
QString columnHeading(int column, double widthMm)
{
    return QStringLiteral("%1 (%2毫米)").arg(column + 1).arg(widthMm, 0, 'f', 1);
}

QDoubleSpinBox* millimetres(double low, double high, QWidget* parent)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(low, high);
    spin->setDecimals(1);
    spin->setSuffix(QStringLiteral(" 毫米"));
    return spin;
}

} // namespace

// The editors are set up and connected before Load, so filling them goes through the m_showing
// guard. A designer opened without an entry starts from the default list report for its fields.
TCreportForm::TCreportForm(DesignerSetup setup, QWidget* parent)
    : QDialog(parent), m_setup(std::move(setup)), m_bands(new QTableWidget(RowCount, 0, this)),
      m_fields(new QListWidget(this)),
      m_width(millimetres(ReportLimits::kColumnMinMm, ReportLimits::kColumnMaxMm, this)),
      m_height(millimetres(ReportLimits::kBandMinMm, ReportLimits::kBandMaxMm, this)),
      m_points(new QDoubleSpinBox(this)), m_bold(new QCheckBox(QStringLiteral("粗体"), this)),
      m_border(new QCheckBox(QStringLiteral("边框"), this)), m_align(new QComboBox(this)),
      m_font(new QComboBox(this)),
      m_pageWidth(millimetres(ReportLimits::kPageMinMm, ReportLimits::kPageMaxMm, this)),
      m_pageHeight(millimetres(ReportLimits::kPageMinMm, ReportLimits::kPageMaxMm, this)),
      m_landscape(new QCheckBox(QStringLiteral("横向"), this)),
      m_margin(millimetres(0, ReportLimits::kMarginMaxMm, this)), m_overflow(new QLabel(this)),
      m_sample(new ReportSampleView(this)), m_redraw(new QTimer(this))
{
    setWindowTitle(QStringLiteral("报表设计窗口"));
    setAccessibleName(windowTitle());
    setUpEditors();
    connectEditors();
    const QList<QPushButton*> fileButtons = buildFileButtons();
    const QList<QPushButton*> columnButtons = buildColumnButtons();
    const QList<QPushButton*> insertButtons = buildInsertButtons();
    layOut(fileButtons, columnButtons, insertButtons);
    Load(DefaultListReport(QStringLiteral("报表"), m_setup.fields), std::nullopt);
    resize(1000, 700);
}

void TCreportForm::setUpEditors()
{
    m_points->setRange(ReportLimits::kPointsMin, ReportLimits::kPointsMax);
    m_points->setDecimals(1);
    m_points->setSuffix(QStringLiteral(" 磅"));
    m_align->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    for (const char* font : kFonts)
        m_font->addItem(QString::fromUtf8(font));
    QStringList rows;
    for (const char* name : kRowNames)
        rows << QString::fromUtf8(name);
    m_bands->setVerticalHeaderLabels(rows);
    m_bands->setAccessibleName(QStringLiteral("报表格式"));
    m_bands->setSelectionMode(QAbstractItemView::SingleSelection);
    // The event filter turns Delete on a chosen cell into clearing that cell.
    m_bands->installEventFilter(this);
    m_overflow->setStyleSheet(QStringLiteral("color: #c00000"));
    m_overflow->setWordWrap(true);
    m_overflow->hide();
    for (const TPrintFields& f : m_setup.fields)
        m_fields->addItem(f.Caption);
    m_fields->setAccessibleName(QStringLiteral("打印字段"));
    // Each change restarts the single-shot timer, so a burst of edits redraws the sample only
    // once, 150 ms after the last one.
    m_redraw->setSingleShot(true);
    m_redraw->setInterval(150);
}

void TCreportForm::connectEditors()
{
    connect(m_redraw, &QTimer::timeout, this, Guarded(this, [this] {
                ReportRun run{m_report,      m_setup.fields,      m_setup.records,
                              windowTitle(), m_setup.companyName, false};
                // At most kSampleRecords records are laid out, which keeps a redraw short on long
                // record sets.
                run.recordLimit = kSampleRecords;
                m_sample->show(LayOutReport(run));
            }));

    // setItem in showReport also fires cellChanged; cellEdited ignores those calls through
    // m_showing.
    connect(m_bands, &QTableWidget::cellChanged, this,
            Guarded(this, [this](int row, int column) { cellEdited(row, column); }));
    connect(m_bands, &QTableWidget::currentCellChanged, this,
            Guarded(this, [this] { cellChosen(); }));
    // Width, height and font size all apply to the current cell through applyCellLook.
    for (QDoubleSpinBox* spin : {m_width, m_height, m_points})
        connect(spin, &QDoubleSpinBox::valueChanged, this,
                Guarded(this, [this] { applyCellLook(); }));
    for (QCheckBox* box : {m_bold, m_border})
        connect(box, &QCheckBox::toggled, this, Guarded(this, [this] { applyCellLook(); }));
    for (QComboBox* box : {m_align, m_font})
        connect(box, &QComboBox::currentIndexChanged, this,
                Guarded(this, [this] { applyCellLook(); }));
    for (QDoubleSpinBox* spin : {m_pageWidth, m_pageHeight, m_margin})
        connect(spin, &QDoubleSpinBox::valueChanged, this, Guarded(this, [this] { applyPage(); }));
    connect(m_landscape, &QCheckBox::toggled, this, Guarded(this, [this] { applyPage(); }));
    connect(m_fields, &QListWidget::itemDoubleClicked, this,
            Guarded(this, [this](QListWidgetItem* item) { InsertField(item->text()); }));
}

QList<QPushButton*> TCreportForm::buildFileButtons()
{
    auto* open = DialogButton(QStringLiteral("打开(&O)"), this);
    auto* save = DialogButton(QStringLiteral("另存为(&S)"), this);
    auto* close = DialogButton(QStringLiteral("关闭[F12]"), this);
    connect(open, &QPushButton::clicked, this, Guarded(this, [this] { Open(); }));
    connect(save, &QPushButton::clicked, this, Guarded(this, [this] { SaveAs(); }));
    // Close goes through reject, so unsaved changes are asked about for the button, for F12 and
    // for Escape alike.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    BindFunctionKey(close, Qt::Key_F12);
    return {open, save, close};
}

QList<QPushButton*> TCreportForm::buildColumnButtons()
{
    auto* addColumn = DialogButton(QStringLiteral("增加列"), this);
    auto* removeColumn = DialogButton(QStringLiteral("删除列"), this);
    connect(addColumn, &QPushButton::clicked, this, Guarded(this, [this] { AddColumn(); }));
    connect(removeColumn, &QPushButton::clicked, this, Guarded(this, [this] { RemoveColumn(); }));
    return {addColumn, removeColumn};
}

// The buttons that put a field, a sum or a page number into the chosen cell.
QList<QPushButton*> TCreportForm::buildInsertButtons()
{
    auto* field = DialogButton(QStringLiteral("插入字段"), this);
    auto* sum = DialogButton(QStringLiteral("插入合计"), this);
    auto* words = DialogButton(QStringLiteral("插入大写金额"), this);
    auto* count = DialogButton(QStringLiteral("插入记录数"), this);
    auto* company = DialogButton(QStringLiteral("插入单位名称"), this);
    auto* page = DialogButton(QStringLiteral("插入页号"), this);
    // With no field selected this gives an empty caption, and the field, sum and amount-in-words
    // buttons then do nothing.
    auto chosenCaption = [this] {
        return m_fields->currentItem() ? m_fields->currentItem()->text() : QString();
    };
    connect(field, &QPushButton::clicked, this, Guarded(this, [this, chosenCaption] {
                if (!chosenCaption().isEmpty())
                    InsertField(chosenCaption());
            }));
    connect(sum, &QPushButton::clicked, this, Guarded(this, [this, chosenCaption] {
                if (!chosenCaption().isEmpty())
                    InsertText(QStringLiteral("[合计:%1]").arg(chosenCaption()));
            }));
    connect(words, &QPushButton::clicked, this, Guarded(this, [this, chosenCaption] {
                if (!chosenCaption().isEmpty())
                    InsertText(QStringLiteral("[大写:%1]").arg(chosenCaption()));
            }));
    connect(count, &QPushButton::clicked, this,
            Guarded(this, [this] { InsertText(QStringLiteral("[计数]")); }));
    connect(company, &QPushButton::clicked, this,
            Guarded(this, [this] { InsertText(QStringLiteral("{单位名称}")); }));
    connect(page, &QPushButton::clicked, this,
            Guarded(this, [this] { InsertText(QStringLiteral("第{页号}页 共{页数}页")); }));
    return {field, sum, words, count, company, page};
}

QHBoxLayout* TCreportForm::layOutPageRow(const QList<QPushButton*>& fileButtons)
{
    auto* pageBox = new QHBoxLayout;
    pageBox->addWidget(new QLabel(QStringLiteral("纸宽"), this));
    pageBox->addWidget(m_pageWidth);
    pageBox->addWidget(new QLabel(QStringLiteral("纸长"), this));
    pageBox->addWidget(m_pageHeight);
    pageBox->addWidget(m_landscape);
    pageBox->addWidget(new QLabel(QStringLiteral("边距"), this));
    pageBox->addWidget(m_margin);
    pageBox->addStretch();
    for (QPushButton* b : fileButtons)
        pageBox->addWidget(b);
    return pageBox;
}

QVBoxLayout* TCreportForm::layOutSide(const QList<QPushButton*>& columnButtons,
                                      const QList<QPushButton*>& insertButtons)
{
    auto* look = new QFormLayout;
    look->addRow(QStringLiteral("列宽"), m_width);
    look->addRow(QStringLiteral("行高"), m_height);
    look->addRow(QStringLiteral("字体"), m_font);
    look->addRow(QStringLiteral("字号"), m_points);
    look->addRow(QStringLiteral("对齐"), m_align);
    look->addRow(m_bold);
    look->addRow(m_border);
    auto* columns = new QHBoxLayout;
    for (QPushButton* b : columnButtons)
        columns->addWidget(b);
    auto* side = new QVBoxLayout;
    side->addLayout(look);
    side->addLayout(columns);
    side->addWidget(new QLabel(QStringLiteral("打印字段"), this));
    side->addWidget(m_fields, 1);
    for (QPushButton* b : insertButtons)
        side->addWidget(b);
    return side;
}

void TCreportForm::layOut(const QList<QPushButton*>& fileButtons,
                          const QList<QPushButton*>& columnButtons,
                          const QList<QPushButton*>& insertButtons)
{
    QHBoxLayout* pageBox = layOutPageRow(fileButtons);
    QVBoxLayout* side = layOutSide(columnButtons, insertButtons);
    // The page row spans the top. The band grid, the overflow warning and the sample are stacked
    // on the left, with the sample stretched twice as much as the grid. The side panel runs down
    // the right.
    auto* grid = new QGridLayout(this);
    grid->addLayout(pageBox, 0, 0, 1, 2);
    grid->addWidget(m_bands, 1, 0);
    grid->addWidget(m_overflow, 2, 0);
    grid->addWidget(m_sample, 3, 0);
    grid->addLayout(side, 1, 1, 3, 1);
    grid->setRowStretch(1, 1);
    grid->setRowStretch(3, 2);
    grid->setColumnStretch(0, 1);
}

TCreportForm::~TCreportForm()
{
    // A cell editor still open hands its text over as the window goes;
    // nothing of this class may hear it then.
    m_bands->disconnect(this);
}

void TCreportForm::finishTyping()
{
    // The editor hands its text over when it loses the keyboard.
    const QWidget* focus = QApplication::focusWidget();
    // Moving focus back to the table closes an open cell editor, which commits its text through
    // cellChanged.
    if (focus && focus != m_bands && m_bands->isAncestorOf(focus))
        m_bands->setFocus();
}

ReportBand& TCreportForm::band(int row)
{
    // Any other row goes to the footer, including -1 when there is no current cell; cell() then
    // receives column -1 and returns nullptr.
    switch (row) {
    case TitleRow:
        return m_report.title;
    case HeadRow:
        return m_report.head;
    case DetailRow:
        return m_report.detail;
    default:
        return m_report.footer;
    }
}

int TCreportForm::columnCount() const
{
    // The widest of the three column bands, and at least 1. The title is not counted because it is
    // always one cell.
    return int(qMax(qMax(m_report.head.cells.size(), m_report.detail.cells.size()),
                    qMax(m_report.footer.cells.size(), qsizetype(1))));
}

// The title is one cell over the whole width; the other bands share columns.
ReportCell* TCreportForm::cell(int row, int column)
{
    ReportBand& b = band(row);
    // Every column of the title row maps to its single cell.
    const int index = row == TitleRow ? 0 : column;
    return index >= 0 && index < b.cells.size() ? &b.cells[index] : nullptr;
}

void TCreportForm::Load(const ReportTemplate& report, const std::optional<ReportEntry>& entry)
{
    m_report = report;
    m_entry = entry;
    // The grid's columns are the bands' cells, as they print; the title one cell.
    ClampReport(m_report);
    AlignReportColumns(m_report);
    // A band the file left out gets the columns too, so it can be filled in.
    const int columns = columnCount();
    // The detail band is padded first, so the heading and total bands copy its widths. For
    // example, a 3-cell detail of 30 mm and a 1-cell heading give the heading two more 30 mm
    // cells; cells with no detail partner keep the default width.
    for (ReportBand* b : {&m_report.detail, &m_report.head, &m_report.footer})
        while (b->cells.size() < columns) {
            ReportCell added;
            added.widthMm = m_report.detail.cells.value(b->cells.size(), added).widthMm;
            b->cells << added;
        }
    // fitTitle reads the first title cell, so the title must have at least one.
    if (m_report.title.cells.isEmpty())
        m_report.title.cells << ReportCell{};
    fitTitle();
    if (entry)
        setWindowTitle(QStringLiteral("报表设计窗口 - ") + entry->name);
    showReport();
    // showReport's changed() marked the template modified; a freshly loaded template is not
    // unsaved.
    m_modified = false;
}

void TCreportForm::showReport()
{
    // The guard keeps setItem and the setValue calls below from writing half-rebuilt values back
    // into the template.
    m_showing = true;
    const int columns = columnCount();
    // Old spans are cleared before the column count changes, and the title span is set again
    // afterwards.
    m_bands->clearSpans();
    m_bands->setColumnCount(columns);
    QStringList heads;
    for (int c = 0; c < columns; ++c)
        heads << columnHeading(c, m_report.detail.cells[c].widthMm);
    m_bands->setHorizontalHeaderLabels(heads);
    for (int row = 0; row < RowCount; ++row)
        for (int c = 0; c < columns; ++c) {
            const ReportCell* cl = cell(row, c);
            // Only the title's first column shows its text; the cells under the span stay empty.
            auto* item =
                new QTableWidgetItem(cl && (row != TitleRow || c == 0) ? cl->text : QString());
            // Under the title's span only its first cell takes clicks and typing.
            if (row == TitleRow && c > 0)
                item->setFlags(Qt::NoItemFlags);
            m_bands->setItem(row, c, item);
        }
    if (columns > 1)
        m_bands->setSpan(TitleRow, 0, 1, columns);
    const QSizeF page = m_report.pageMm;
    m_pageWidth->setValue(page.width());
    m_pageHeight->setValue(page.height());
    m_landscape->setChecked(m_report.landscape);
    // Only the left margin is shown, because applyPage always writes one value to all four sides.
    m_margin->setValue(m_report.marginsMm.left());
    m_showing = false;
    // The detail row's first cell is chosen only when there is no current cell yet; otherwise the
    // operator's choice is kept.
    if (m_bands->currentRow() < 0)
        m_bands->setCurrentCell(DetailRow, 0);
    // This is called directly because the current cell may not have changed, and the editors still
    // need the reloaded values.
    cellChosen();
    changed();
}

void TCreportForm::cellEdited(int row, int column)
{
    // Title cells past the first are flagless and empty, so there is nothing to store.
    if (m_showing || (row == TitleRow && column > 0))
        return;
    if (ReportCell* cl = cell(row, column))
        cl->text = m_bands->item(row, column)->text();
    changed();
}

void TCreportForm::cellChosen()
{
    const ReportCell* cl = cell(m_bands->currentRow(), m_bands->currentColumn());
    if (!cl)
        return;
    // Without the guard, each setValue would fire applyCellLook and write the editors'
    // half-updated values into the cell.
    m_showing = true;
    // The width shown is the detail band's column width. It is disabled on the title, whose width
    // follows the page through fitTitle.
    m_width->setValue(m_report.detail.cells.value(m_bands->currentColumn()).widthMm);
    m_width->setEnabled(m_bands->currentRow() != TitleRow);
    m_height->setValue(band(m_bands->currentRow()).heightMm);
    m_points->setValue(cl->fontPoints);
    m_bold->setChecked(cl->bold);
    m_border->setChecked(cl->border);
    m_align->setCurrentIndex(int(cl->align));
    m_font->setCurrentText(cl->fontFamily);
    m_showing = false;
}

void TCreportForm::applyCellLook()
{
    if (m_showing)
        return;
    const int row = m_bands->currentRow();
    const int column = m_bands->currentColumn();
    ReportCell* cl = cell(row, column);
    if (!cl)
        return;
    cl->fontPoints = m_points->value();
    cl->bold = m_bold->isChecked();
    cl->border = m_border->isChecked();
    cl->align = CellAlign(m_align->currentIndex());
    cl->fontFamily = m_font->currentText();
    // The height belongs to the whole band, so changing it on one cell changes every column of
    // that row.
    band(row).heightMm = m_height->value();
    if (row != TitleRow) {
        const double width = m_width->value();
        // A column is as wide in every band.
        for (ReportBand* b : {&m_report.head, &m_report.detail, &m_report.footer})
            if (column < b->cells.size())
                b->cells[column].widthMm = width;
        m_bands->horizontalHeaderItem(column)->setText(columnHeading(column, width));
    }
    changed();
}

void TCreportForm::applyPage()
{
    if (m_showing)
        return;
    m_report.pageMm = QSizeF(m_pageWidth->value(), m_pageHeight->value());
    m_report.landscape = m_landscape->isChecked();
    const double m = m_margin->value();
    // One margin value is applied to all four sides.
    m_report.marginsMm = QMarginsF(m, m, m, m);
    fitTitle();
    changed();
}

void TCreportForm::fitTitle()
{
    // The title spans the page, which a turned or narrower page changes.
    m_report.title.cells.first().widthMm = qBound(
        ReportLimits::kColumnMinMm, ReportContentWidthMm(m_report), ReportLimits::kTitleMaxMm);
}

void TCreportForm::changed()
{
    m_modified = true;
    const QString overflow = OverflowWarning();
    m_overflow->setText(overflow);
    m_overflow->setVisible(!overflow.isEmpty());
    // This restarts the timer, putting off the sample redraw until the edits pause.
    m_redraw->start();
}

QString TCreportForm::OverflowWarning() const
{
    const double columns = ReportColumnsWidthMm(m_report);
    const double room = ReportContentWidthMm(m_report);
    // A 0.05 mm tolerance absorbs the rounding of one-decimal widths. For example, 190.04 mm of
    // columns on 190 mm of room gives no warning.
    if (columns <= room + 0.05)
        return {};
    return QStringLiteral("各列总宽%1毫米,超过纸张可打印的宽度%2毫米,超出的列打印不出来,"
                          "请减小列宽、删除列或改为横向")
        .arg(columns, 0, 'f', 1)
        .arg(room, 0, 'f', 1);
}

void TCreportForm::InsertText(const QString& text)
{
    const int row = m_bands->currentRow();
    const int column = row == TitleRow ? 0 : m_bands->currentColumn();
    // With no current column, column 0 is used. With no current row, item() gives nullptr and
    // nothing is inserted.
    QTableWidgetItem* item = m_bands->item(row, qMax(0, column));
    if (!item)
        return;
    item->setText(text); // cellChanged writes it into the report
}

void TCreportForm::ClearCell()
{
    InsertText(QString());
}

bool TCreportForm::eventFilter(QObject* watched, QEvent* event)
{
    // Delete on a chosen cell empties it; while typing in a cell the key
    // goes to the cell's editor, not here.
    if (watched == m_bands && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        ClearCell();
        // The key press is consumed, so the table's own Delete handling does not run.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TCreportForm::reject()
{
    // Pending cell text is committed first, so it counts toward m_modified.
    finishTyping();
    if (m_modified) {
        switch (AskYesNoCancel(QStringLiteral("报表已修改，是否保存？"))) {
        case Prompter::Answer::Yes:
            // A failed or cancelled save keeps the window open.
            if (!SaveAs())
                return;
            break;
        case Prompter::Answer::No:
            break;
        case Prompter::Answer::Cancel:
            return;
        }
    }
    QDialog::reject();
}

void TCreportForm::InsertField(const QString& caption)
{
    // The title shows the first record's value; the other bands each record's.
    InsertText(m_bands->currentRow() == TitleRow ? QStringLiteral("{%1}").arg(caption)
                                                 : QStringLiteral("[%1]").arg(caption));
}

void TCreportForm::AddColumn()
{
    // The new column goes after the current one, or at 1 when there is none. A band shorter than
    // that gets it at its end, and the title is untouched.
    const int at = qMax(0, m_bands->currentColumn()) + 1;
    for (ReportBand* b : {&m_report.head, &m_report.detail, &m_report.footer})
        b->cells.insert(qMin(at, int(b->cells.size())), ReportCell{});
    showReport();
    m_bands->setCurrentCell(DetailRow, at);
}

void TCreportForm::RemoveColumn()
{
    const int at = m_bands->currentColumn();
    // The last column is never removed, so columnCount stays at least 1.
    if (at < 0 || columnCount() <= 1)
        return;
    for (ReportBand* b : {&m_report.head, &m_report.detail, &m_report.footer})
        if (at < b->cells.size())
            b->cells.removeAt(at);
    showReport();
}

bool TCreportForm::SaveAs()
{
    const int choice =
        AskItem(QStringLiteral("将报表模板保存到数据库里"),
                QStringLiteral("将报表模板保存到其它地方"), QStringLiteral("操作选择窗口"));
    // Only choices 1 and 2 save; any other answer counts as not saved, and m_modified stays set.
    const bool saved = choice == 1 ? saveToCatalogue() : choice == 2 && saveToFile();
    if (saved)
        m_modified = false;
    return saved;
}

bool TCreportForm::saveToCatalogue()
{
    // The title prompt starts with the current entry's name. An empty answer means nothing is
    // saved.
    const QString title = AskReportTitle(m_entry ? m_entry->name : QString(), this);
    if (title.isEmpty()) {
        ShowMsg(QStringLiteral("报表模板没有保存到数据库里"));
        return false;
    }
    if (m_entry) {
        ReportEntry renamed = *m_entry;
        renamed.name = title;
        // m_entry takes the new name only once the store has succeeded.
        if (!StoreReport(renamed, m_report))
            return false;
        m_entry = renamed;
    } else {
        // A new entry is filed under the setup's window key and report type; a failure leaves
        // m_entry empty.
        m_entry = StoreNewReport(m_setup.windowKey, m_setup.type, title, m_report);
        if (!m_entry)
            return false;
    }
    setWindowTitle(QStringLiteral("报表设计窗口 - ") + m_entry->name);
    return true;
}

bool TCreportForm::saveToFile()
{
    const QString path = CurrentPrompter().saveFile(this, QStringLiteral("另存为"), QString(),
                                                    QStringLiteral("报表模板 (*.json)"));
    if (path.isEmpty())
        return false;
    // QSaveFile replaces an existing file only on commit, so a failed write leaves the old
    // template intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ReportToJson(m_report)) < 0 ||
        !file.commit()) {
        ShowMsg(QStringLiteral("报表模板保存过程发生错误"));
        return false;
    }
    return true;
}

void TCreportForm::Open()
{
    const int choice =
        AskItem(QStringLiteral("打开保存在数据库里的报表模板"),
                QStringLiteral("打开保存在其它地方的报表模板"), QStringLiteral("操作选择窗口"));
    if (choice == 1) {
        const std::optional<ReportEntry> entry =
            ChooseCatalogued(m_setup.windowKey, m_setup.type, this);
        if (!entry)
            return;
        QString error;
        const std::optional<ReportTemplate> report = LoadReport(entry->id, &error);
        if (!report) {
            ShowMsg(error);
            return;
        }
        Load(*report, entry);
    } else if (choice == 2) {
        const QString path = CurrentPrompter().openFile(this, QStringLiteral("打开"), QString(),
                                                        QStringLiteral("报表模板 (*.json)"));
        if (path.isEmpty())
            return;
        QFile file(path);
        QString error;
        const std::optional<ReportTemplate> report =
            file.open(QIODevice::ReadOnly) ? ReportFromJson(file.readAll(), &error) : std::nullopt;
        if (!report) {
            ShowMsg(QStringLiteral("报表模版文件:") + path + QStringLiteral("\r\n") +
                    (error.isEmpty() ? QStringLiteral("没有找到报表模版文件") : error));
            return;
        }
        // A template from a file has no catalogue entry, so a later catalogue save creates a new
        // one.
        Load(*report, std::nullopt);
    }
}

void DesignReport(const DesignerSetup& setup, const std::optional<ReportEntry>& entry,
                  QWidget* owner)
{
    // The constructor has already loaded the default report. A chosen entry replaces it here, and
    // if that entry fails to load, the designer is never shown.
    TCreportForm designer(setup, owner);
    if (entry) {
        QString error;
        const std::optional<ReportTemplate> report = LoadReport(entry->id, &error);
        if (!report) {
            ShowMsg(error);
            return;
        }
        designer.Load(*report, entry);
    }
    designer.exec();
}
