/*
 * A table view over a record set, with a painted footer of totals under the columns. Column widths
 * and order are stored per user, form and grid name in SetTableName. LoadSettings reads the stored
 * columns into m_stored, and ApplyStoredLayout hands them to the query. Resizing and moving
 * sections update m_stored, and SaveSettings writes back only the entries that differ. Query
 * signals lay out columns, disable the view while editing and keep the view's row and RecNo in
 * step. Footer totals are cached in m_sums; a windowed set sums in background threads, and
 * m_sumGeneration discards late results.
 */
#include "controls/grid.h"

#include "controls/record_follower.h"
#include "controls/slot_guard.h"
#include "data/helpers.h"
#include "data/record_model.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

namespace {

int characters(int pixels)
{
    // Pixels to approximate characters, rounded: 60 px gives 10, 12 px gives 2 and 9 px gives 1.
    return int(std::lround(pixels * 0.16));
}

int decimalsOf(const QString& text)
{
    // Digits after the first point: "12.340" gives 3 and "7" gives 0.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(text.size() - point - 1);
}

bool carriesTotal(const QString& footerKind)
{
    return footerKind == QLatin1String("@Sum") || footerKind == QLatin1String("@Count");
}

// Lets the window colour a cell before it is drawn.
class CellDelegate : public QStyledItemDelegate
{
public:
    CellDelegate(TKWNDBGrid* grid, TKWQueryModel* model)
        : QStyledItemDelegate(grid), m_grid(grid), m_model(model)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // Cells past RecordCount, the padding rows of SetFullRows, and columns with no field keep
        // the plain style. A NoBrush background starts from the palette's Base, so the callback
        // receives the colour actually drawn.
        QStyledItemDelegate::initStyleOption(option, index);
        TKWQuery* query = m_model->query();
        const int field = m_model->fieldOfColumn(index.column());
        if (!m_grid->OnApplyCellAttr || field < 0 || index.row() >= query->RecordCount())
            return;
        QColor background = option->backgroundBrush.color();
        if (option->backgroundBrush.style() == Qt::NoBrush)
            background = option->palette.color(QPalette::Base);
        QColor text = option->palette.color(QPalette::Text);
        m_grid->OnApplyCellAttr(index.row(), query->Fields()[field].name, background, text);
        option->backgroundBrush = background;
        option->palette.setColor(QPalette::Text, text);
    }

private:
    TKWNDBGrid* m_grid;
    TKWQueryModel* m_model;
};

} // namespace

namespace {

// Plain decimals (at most 15 + 8 digits) add up exactly as scaled integers.
std::optional<QString> integerSum(const QStringList& values)
{
    // The first pass checks every non-blank value: an optional minus, 1 to 15 integer digits, at
    // most 8 fraction digits, a point only with digits after it, and digits only. Any failure
    // gives nullopt so that ExactSum falls back to doubles. `decimals` becomes the longest
    // fraction.
    int decimals = 0;
    for (const QString& value : values) {
        const QString v = value.trimmed();
        if (v.isEmpty())
            continue;
        const qsizetype start = v.startsWith(QLatin1Char('-')) ? 1 : 0;
        const qsizetype point = v.indexOf(QLatin1Char('.'));
        const qsizetype integerDigits = (point < 0 ? v.size() : point) - start;
        const int fraction = point < 0 ? 0 : int(v.size() - point - 1);
        if (integerDigits < 1 || integerDigits > 15 || fraction > 8 || (point >= 0 && !fraction))
            return std::nullopt;
        for (qsizetype i = start; i < v.size(); ++i)
            if (i != point && !v[i].isDigit())
                return std::nullopt;
        decimals = qMax(decimals, fraction);
    }
    // Each value is scaled to `decimals` places. With "1.5" and "2.25", decimals is 2, so 150 +
    // 225 = 375, which prints as "3.75".
    __int128 sum = 0;
    for (const QString& value : values) {
        const QString v = value.trimmed();
        if (v.isEmpty())
            continue;
        const bool negative = v.startsWith(QLatin1Char('-'));
        const qsizetype point = v.indexOf(QLatin1Char('.'));
        __int128 n = 0;
        int fraction = 0;
        for (qsizetype i = negative ? 1 : 0; i < v.size(); ++i) {
            if (i == point)
                continue;
            n = n * 10 + v[i].digitValue();
            if (point >= 0 && i > point)
                ++fraction;
        }
        for (; fraction < decimals; ++fraction)
            n *= 10;
        sum += negative ? -n : n;
    }
    const bool negative = sum < 0;
    if (negative)
        sum = -sum;
    QString digits;
    // Digits are built lowest first; the do-while yields "0" for a zero sum.
    do {
        digits.prepend(QChar(u'0' + int(sum % 10)));
        sum /= 10;
    } while (sum > 0);
    // Pads so that at least one integer digit stays before the point: 5 with 2 decimals becomes
    // "005", then "0.05".
    if (digits.size() <= decimals)
        digits.prepend(QString(decimals - digits.size() + 1, QLatin1Char('0')));
    if (decimals > 0)
        digits.insert(digits.size() - decimals, QLatin1Char('.'));
    // A zero sum is never negative, so "-0" cannot appear; an all-blank list gives "0".
    return negative ? QLatin1Char('-') + digits : digits;
}

} // namespace

QString ExactSum(const QStringList& values)
{
    if (const std::optional<QString> exact = integerSum(values))
        return TKWQueryModel::NumberText(*exact);
    // The fallback rounds after every addition to the growing number of decimals, at most 8, so
    // that binary error does not build up across rows; blank values are skipped.
    double sum = 0;
    int decimals = 0;
    QString sumText = QStringLiteral("0");
    for (const QString& value : values) {
        if (value.trimmed().isEmpty())
            continue;
        decimals = qMin(8, qMax(decimals, qMax(decimalsOf(value), decimalsOf(sumText))));
        sum = ParseNumber(RoundText(decimals, QString(), sum + ParseNumber(value)));
        sumText = RoundText(decimals, QString(), sum);
    }
    return TKWQueryModel::NumberText(sumText);
}

// The footer row under the columns.
class TKWNDBGrid::Footer : public QWidget
{
public:
    explicit Footer(TKWNDBGrid* grid) : QWidget(grid), m_grid(grid)
    {
        // One text line plus 8 px of padding.
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        const QHeaderView* header = m_grid->view()->horizontalHeader();
        // Cells are placed from each section's viewport position, offset by the row header and
        // frame, so they follow scrolling and moved columns. Hidden and zero-width sections draw
        // nothing.
        const int offset = m_grid->view()->verticalHeader()->width() + m_grid->view()->frameWidth();
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column) || header->sectionSize(column) == 0)
                continue;
            const QRect cell(offset + header->sectionViewportPosition(column), 0,
                             header->sectionSize(column), height());
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
            painter.setPen(palette().color(QPalette::ButtonText));
            painter.drawText(cell.adjusted(4, 0, -4, 0),
                             Qt::AlignVCenter | m_grid->footerAlignment(column),
                             m_grid->GetFooterText(column));
        }
    }

private:
    TKWNDBGrid* m_grid;
};

// Registers itself with SetListGrid as the record set's list grid before it connects to the
// query's signals.
TKWNDBGrid::TKWNDBGrid(TKWQuery* query, QWidget* parent)
    : QWidget(parent), m_query(query), m_model(new TKWQueryModel(query, this)),
      m_view(new QTableView(this)), m_footer(new Footer(this))
{
    setObjectName(QStringLiteral("DBGrid1"));
    setUpView();
    buildLayout();
    SetListGrid(query, this);
    followQueryState();
    followHeader();
    followCursor();
    followRows();
}

TKWNDBGrid* TKWNDBGrid::ListGridOf(const TKWQuery* query)
{
    // Lookup and registration both go through RecordFollower, keyed by the record set.
    return RecordFollower<TKWNDBGrid>::of(query);
}

void TKWNDBGrid::SetListGrid(TKWQuery* query, TKWNDBGrid* grid)
{
    RecordFollower<TKWNDBGrid>::set(query, grid);
}

void TKWNDBGrid::setUpView()
{
    // One whole row is selected at a time and cells are never edited. The filter is installed for
    // the focus colour, and the focus proxy sends focus given to the grid on to the view.
    m_view->setModel(m_model);
    m_view->setItemDelegate(new CellDelegate(this, m_model));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->horizontalHeader()->setSectionsMovable(true);
    // A column dragged narrower than two characters is hidden the next time.
    m_view->horizontalHeader()->setMinimumSectionSize(0);
    // Row height is one text line plus 6 px.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->installEventFilter(this);
    setFocusProxy(m_view);
}

void TKWNDBGrid::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
}

// Only the grid the record set currently names reacts to it.
void TKWNDBGrid::followQueryState()
{
    // Wraps an action so that it runs only while this grid is m_query's list grid; any other grid
    // on the same record set ignores these signals.
    auto follow = [this](auto&& action) {
        return [this, action] {
            if (ListGridOf(m_query) == this)
                action();
        };
    };
    connect(m_query, &TKWQuery::aboutToOpen, this,
            Guarded(this, follow([this] { ApplyStoredLayout(*m_query); })));
    connect(m_query, &TKWQuery::columnsChanged, this,
            Guarded(this, follow([this] { LayoutChanged(); })));
    connect(m_query, &TKWQuery::editingStarted, this,
            Guarded(this, follow([this] { SetGridEnabled(false); })));
    connect(m_query, &TKWQuery::editingEnded, this,
            Guarded(this, follow([this] { SetGridEnabled(true); })));
    connect(m_query, &TKWQuery::totalsChanged, this,
            Guarded(this, follow([this] { RecalcFooters(); })));
}

void TKWNDBGrid::followHeader()
{
    QHeaderView* header = m_view->horizontalHeader();
    // Footer cells are positioned from the header, so every resize, move or horizontal scroll
    // repaints the footer.
    connect(header, &QHeaderView::sectionResized, this, Guarded(this, [this] {
                recordWidths();
                m_footer->update();
            }));
    connect(header, &QHeaderView::sectionMoved, this, Guarded(this, [this] {
                recordOrder();
                m_footer->update();
            }));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
}

void TKWNDBGrid::followCursor()
{
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            Guarded(this, [this](const QModelIndex& current) {
                // Selecting a padding row past RecordCount leaves the record set's position alone.
                if (current.isValid() && current.row() < m_query->RecordCount())
                    m_query->SetRecNo(current.row());
            }));
    connect(m_query, &TKWQuery::currentChanged, this, Guarded(this, [this](int row) {
                // Moving only when the rows differ stops the view and the record set from echoing
                // each other's changes back and forth.
                if (row >= 0 && m_view->currentIndex().row() != row)
                    m_view->selectRow(row);
            }));
    // Ctrl+click or Ctrl+Space would take the highlight off the current record.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Guarded(this, [this] {
                const int row = m_query->RecNo();
                if (row >= 0 && row < m_query->RecordCount() &&
                    !m_view->selectionModel()->hasSelection())
                    m_view->selectRow(row);
            }));
}

void TKWNDBGrid::followRows()
{
    // Totals are summed once per change of the rows, not on every paint.
    auto rowsChanged = [this] {
        clearSums();
        m_footer->update();
    };
    connect(m_query, &TKWQuery::rowsReset, this, rowsChanged);
    // A windowed list's totals are the stored rows': they change when a row
    // is saved, not at each keystroke.
    connect(m_query, &TKWQuery::rowChanged, this, [this, rowsChanged] {
        // For a loaded list every row change invalidates the totals and repaints.
        if (!m_query->Windowed())
            rowsChanged();
    });
    // Field edits clear the cached totals without a repaint.
    connect(m_query, &TKWQuery::fieldChanged, this, [this] {
        if (!m_query->Windowed())
            clearSums();
    });
    // For a windowed list this only clears the cache; the repaint comes from RecalcFooters, which
    // followQueryState connects for the list grid only.
    connect(m_query, &TKWQuery::totalsChanged, this, [this] {
        if (m_query->Windowed())
            clearSums();
    });
    // After the rows are read again the list shows where the cursor is.
    connect(m_query, &TKWQuery::rowsReset, this, Guarded(this, [this] {
                if (m_query->RecNo() >= 0)
                    m_view->selectRow(m_query->RecNo());
            }));
}

void TKWNDBGrid::SetFieldsData(const TFieldsDataArray& fields)
{
    m_query->SetFieldsData(fields);
}

void TKWNDBGrid::SetFooterVisible(bool visible)
{
    m_footer->setVisible(visible);
}

void TKWNDBGrid::SetFullRows(bool on)
{
    // The model then shows at least 100 rows; rows past RecordCount are empty padding, which is
    // why the delegate and the cursor code check RecordCount.
    m_model->setMinimumRows(on ? 100 : 0);
}

void TKWNDBGrid::SetGridEnabled(bool enabled)
{
    m_view->setEnabled(enabled);
}

QString TKWNDBGrid::condition() const
{
    // The key of this grid's rows: user, form and the grid's object name, each quoted with
    // QuotedStr.
    return QStringLiteral("USE_ID = %1 AND FORM_NAME = %2 AND DBGRID_NAME = %3")
        .arg(QuotedStr(UserID), QuotedStr(FormName), QuotedStr(objectName()));
}

void TKWNDBGrid::LoadSettings()
{
    // Skipped without a form name, or when settings are loaded and something is stored; a load
    // that found nothing reads the table again. Each entry keeps its loaded values beside the
    // current ones, so SaveSettings can tell what changed.
    if (FormName.isEmpty() || (m_loaded && !m_stored.isEmpty()))
        return;
    m_stored.clear();
    m_loaded = true;
    auto rows = OpenSQL(DataBaseName,
                        QStringLiteral("SELECT FIELD_WIDTH,FIELD_NAME%1 FROM %2 WHERE %3 ORDER BY "
                                       "FIELD_NAME")
                            .arg(SaveOrder ? QStringLiteral(",FIELD_ORDER") : QString(),
                                 SetTableName, condition()));
    while (rows->next()) {
        const QString name = rows->value(1).toString();
        if (name.isEmpty())
            continue;
        Stored s;
        s.name = s.loadedName = name;
        // The width is parsed from text and truncated to int; the order is read the same way.
        s.width = s.loadedWidth = int(ParseNumber(rows->value(0).toString()));
        if (SaveOrder)
            s.order = s.loadedOrder = int(ParseNumber(rows->value(2).toString()));
        m_stored << s;
    }
}

void TKWNDBGrid::ApplyStoredLayout(TKWQuery& query)
{
    // Turning SetColWidthChange off keeps the resizes this layout causes from being recorded as
    // the operator's, until ApplyLayout turns it back on.
    SetColWidthChange = false;
    LoadSettings();
    // Nothing stored: the columns come in the order of their definitions.
    if (m_stored.isEmpty() || query.FieldsData().isEmpty()) {
        query.ApplyStoredLayout({});
        return;
    }
    // The stable sort keeps the FIELD_NAME order of the query among entries of equal order.
    // Without SaveOrder, the index in m_stored serves as the order.
    if (SaveOrder)
        std::stable_sort(m_stored.begin(), m_stored.end(),
                         [](const Stored& a, const Stored& b) { return a.order < b.order; });
    QList<TStoredColumn> layout;
    // A width under two characters, such as 9 px (1 char), deletes the stored row of a matching
    // field. The field must carry no total and its DisplayWidth must not be -1. The entry still
    // goes into this layout.
    for (int i = 0; i < m_stored.size(); ++i) {
        const Stored& s = m_stored[i];
        layout << TStoredColumn{s.name, s.width, SaveOrder ? s.order : i};
        // A column narrowed out of sight is hidden for good, unless it carries a total.
        if (characters(s.width) < 2)
            for (const TFieldsData& d : query.FieldsData())
                if (d.FieldName.compare(s.name, Qt::CaseInsensitive) == 0 &&
                    !carriesTotal(d.FooterKind) && d.DisplayWidth != -1)
                    DeleteFieldSetting(s.name);
    }
    query.ApplyStoredLayout(layout);
}

TKWNDBGrid::Stored* TKWNDBGrid::storedEntry(const QString& name)
{
    // Case-insensitive; the pointer stays valid only until m_stored is next changed.
    for (Stored& s : m_stored)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

int TKWNDBGrid::pixelsFor(int chars) const
{
    // Characters times the width of '0', plus 8 px: with a 7 px '0', 10 characters give 78 px.
    return chars * m_view->fontMetrics().horizontalAdvance(QLatin1Char('0')) + 8;
}

void TKWNDBGrid::LayoutChanged()
{
    // Clearing SkipLayout makes a column change always lay out, even right after a previous
    // layout.
    SkipLayout = false;
    ApplyLayout();
}

void TKWNDBGrid::ApplyLayout()
{
    // ApplyLayout sets SkipLayout when it finishes, so the next plain call only clears the flag
    // and does nothing else.
    if (SkipLayout) {
        SkipLayout = false;
        return;
    }
    SetColWidthChange = false;
    QHeaderView* header = m_view->horizontalHeader();
    // With one column or none the sections are left as they are. Otherwise each column is shown
    // and sized from its display width, and a width of 0 hides it.
    if (m_model->columnCount() > 1) {
        for (int column = 0; column < m_model->columnCount(); ++column) {
            const TKWField& f = m_query->Fields()[m_model->fieldOfColumn(column)];
            header->setSectionHidden(column, false);
            header->resizeSection(column, f.displayWidth > 0 ? pixelsFor(f.displayWidth) : 0);
            if (f.displayWidth == 0)
                header->setSectionHidden(column, true);
            // A stored width over 10 px then overrides the defined one, and a stored width of 10
            // px or less hides the column.
            if (Stored* s = storedEntry(f.name)) {
                if (s->width > 10)
                    header->resizeSection(column, s->width);
                else
                    header->setSectionHidden(column, true);
            }
        }
        // A column that carries a total stays, so its total is still shown.
        for (const TFieldsData& d : m_query->FieldsData()) {
            // Total-carrying columns that ended up hidden are shown again at their defined width.
            const int column = m_model->columnOfField(d.FieldName);
            if (column >= 0 && carriesTotal(d.FooterKind) && header->isSectionHidden(column)) {
                header->setSectionHidden(column, false);
                header->resizeSection(
                    column,
                    pixelsFor(m_query->Fields()[m_model->fieldOfColumn(column)].displayWidth));
            }
        }
    }
    SkipLayout = true;
    SetColWidthChange = true;
    m_footer->update();
}

void TKWNDBGrid::recordWidths()
{
    // Only after ApplyLayout has finished, with an active query, loaded settings and a form name.
    // A hidden column counts as width 0.
    if (!SetColWidthChange || !m_query->Active() || !m_loaded || FormName.isEmpty())
        return;
    QHeaderView* header = m_view->horizontalHeader();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const QString name = m_query->Fields()[m_model->fieldOfColumn(column)].name;
        const int width = header->isSectionHidden(column) ? 0 : header->sectionSize(column);
        if (Stored* s = storedEntry(name)) {
            const int oldChars = characters(s->width);
            const int newChars = characters(width);
            // Small drags are ignored unless the column is narrow: 100 px to 106 px is 16 to 17
            // characters and is not recorded, while 100 px to 112 px is 16 to 18 and is.
            if (qAbs(oldChars - newChars) > 1 || newChars <= 10)
                s->width = width;
        } else {
            // New entries carry loadedName "1", the mark of an entry that was not read from the
            // table.
            m_stored << Stored{name, width, header->visualIndex(column), QStringLiteral("1"), 1, 1};
        }
    }
}

void TKWNDBGrid::recordOrder()
{
    // Runs regardless of SetColWidthChange; every column's current visual index is recorded.
    if (!SaveOrder || !m_loaded || FormName.isEmpty())
        return;
    QHeaderView* header = m_view->horizontalHeader();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const QString name = m_query->Fields()[m_model->fieldOfColumn(column)].name;
        if (Stored* s = storedEntry(name))
            s->order = header->visualIndex(column);
        else
            m_stored << Stored{name,
                               header->sectionSize(column),
                               header->visualIndex(column),
                               QStringLiteral("1"),
                               1,
                               1};
    }
}

void TKWNDBGrid::SaveSettings()
{
    // Nothing is written without a form name, after a reset, or before settings were loaded; with
    // one entry or none nothing is written either.
    if (FormName.isEmpty() || SettingsReset || !m_loaded)
        return;
    if (m_stored.size() > 1) {
        // Counts entries read from the table. When more than one was read, a loaded entry is
        // skipped if its width moved by at most one character, is over 10 characters and its order
        // is unchanged.
        int loadedNames = 0;
        for (const Stored& s : m_stored)
            loadedNames += s.loadedName != QLatin1String("1");
        for (const Stored& s : m_stored) {
            if (s.name.isEmpty())
                continue;
            if (loadedNames > 1 && s.loadedName != QLatin1String("1")) {
                const int oldChars = characters(s.loadedWidth);
                const int newChars = characters(s.width);
                if (qAbs(oldChars - newChars) <= 1 && newChars > 10 &&
                    (!SaveOrder || s.order == s.loadedOrder))
                    continue;
            }
            const QString where =
                condition() + QStringLiteral(" AND FIELD_NAME = ") + QuotedStr(s.name);
            auto row = OpenSQL(DataBaseName,
                               QStringLiteral("SELECT FIELD_WIDTH%1 FROM %2 WHERE  %3")
                                   .arg(SaveOrder ? QStringLiteral(",FIELD_ORDER") : QString(),
                                        SetTableName, where));
            // The table row is read again and the entry is written only if it differs: inserted
            // when missing, updated otherwise.
            const bool found = row->next();
            const bool same = found && row->value(0).toInt() == s.width &&
                              (!SaveOrder || row->value(1).toInt() == s.order);
            // The result set is released before the same table is written.
            row.reset();
            if (same)
                continue;
            if (!found)
                RunSQL(DataBaseName,
                       SaveOrder ? QStringLiteral("INSERT INTO %1(USE_ID,FORM_NAME,DBGRID_NAME,"
                                                  "FIELD_NAME,FIELD_WIDTH,FIELD_ORDER) VALUES"
                                                  "(%2,%3,%4,%5,%6,%7)")
                                       .arg(SetTableName, QuotedStr(UserID), QuotedStr(FormName),
                                            QuotedStr(objectName()), QuotedStr(s.name))
                                       .arg(s.width)
                                       .arg(s.order)
                                 : QStringLiteral("INSERT INTO %1(USE_ID,FORM_NAME,DBGRID_NAME,"
                                                  "FIELD_NAME,FIELD_WIDTH) VALUES(%2,%3,%4,%5,%6)")
                                       .arg(SetTableName, QuotedStr(UserID), QuotedStr(FormName),
                                            QuotedStr(objectName()), QuotedStr(s.name))
                                       .arg(s.width));
            else
                RunSQL(DataBaseName,
                       QStringLiteral("UPDATE %1 SET FIELD_WIDTH = %2%3 WHERE  %4")
                           .arg(SetTableName)
                           .arg(s.width)
                           .arg(SaveOrder ? QStringLiteral(",FIELD_ORDER = %1").arg(s.order)
                                          : QString(),
                                where));
        }
    }
    // Clearing the cache makes the next LoadSettings read the table afresh.
    m_stored.clear();
    m_loaded = false;
}

void TKWNDBGrid::DeleteFieldSetting(const QString& fieldName)
{
    // Removes one field's stored row for this user, form and grid; a failure is reported to the
    // operator.
    if (!RunSQL(DataBaseName, QStringLiteral("DELETE FROM %1 WHERE  %2 AND FIELD_NAME = %3")
                                  .arg(SetTableName, condition(), QuotedStr(fieldName))))
        ShowMsg(QStringLiteral("隐藏字段删除过程发生错误"));
}

void TKWNDBGrid::ResetSettings()
{
    // Deletes only this user's rows for the form and grid, after asking. SettingsReset stops
    // SaveSettings from writing the current layout back, so the defaults appear when the window
    // opens again.
    if (FormName.isEmpty() || !AskYesNo(QStringLiteral("是否恢复默认显示设置")))
        return;
    if (RunSQL(DataBaseName,
               QStringLiteral("DELETE FROM %1 WHERE  %2").arg(SetTableName, condition()))) {
        ShowMsg(QStringLiteral("请关闭窗口后再重新打开"));
        SettingsReset = true;
    } else {
        ShowMsg(QStringLiteral("恢复默认显示设置过程发生错误"));
    }
}

void TKWNDBGrid::ResetAllSettings()
{
    if (FormName.isEmpty())
        return;
    // Deletes every user's rows for this form and grid, without asking, and empties the cache so
    // the next load reads again.
    if (RunSQL(DataBaseName,
               QStringLiteral("DELETE FROM %1 WHERE FORM_NAME = %2 AND DBGRID_NAME = %3")
                   .arg(SetTableName, QuotedStr(FormName), QuotedStr(objectName())))) {
        SettingsReset = true;
        SkipLayout = false;
    } else {
        ShowMsg(QStringLiteral("恢复默认显示设置过程发生错误"));
    }
    m_stored.clear();
    m_loaded = false;
}

QString TKWNDBGrid::footerFor(const TFieldsData& d) const
{
    // "@Count" shows RecordCount. "@Sum" is cached under the upper-cased field name. Any other
    // FooterKind is shown as literal text.
    if (d.FooterKind == QLatin1String("@Count"))
        return QString::number(m_query->RecordCount());
    if (d.FooterKind == QLatin1String("@Sum")) {
        const QString key = d.FieldName.toUpper();
        auto known = m_sums.constFind(key);
        if (known != m_sums.constEnd())
            return *known;
        // A windowed list asks for its sum in the background and shows nothing until it arrives.
        if (m_query->Windowed()) {
            askSum(key, d.FieldName);
            return {};
        }
        const int field = m_query->FieldIndex(d.FieldName);
        QStringList values;
        values.reserve(m_query->RecordCount());
        // A loaded list sums the text of every row's cell exactly and caches the result.
        for (int row = 0; row < m_query->RecordCount(); ++row)
            values << m_query->CellText(row, field);
        return m_sums[key] = ExactSum(values);
    }
    return d.FooterKind;
}

TKWNDBGrid::~TKWNDBGrid()
{
    // Waits for each sum thread that still exists before the grid is destroyed.
    for (const QPointer<QThread>& worker : std::as_const(m_sumWorkers))
        if (worker)
            worker->wait();
}

void TKWNDBGrid::clearSums()
{
    // The asked set is emptied and the generation is bumped, so results still in flight are
    // dropped and the sums are asked for again.
    if (m_query)
        m_query->CancelStoredSums();
    m_sums.clear();
    m_sumsAsked.clear();
    ++m_sumGeneration;
}

void TKWNDBGrid::askSum(const QString& key, const QString& fieldName) const
{
    // Each key is asked for once per generation; dead thread pointers are pruned first. The
    // const_cast is there because footerFor, which calls this, is const.
    if (m_sumsAsked.contains(key))
        return;
    m_sumsAsked.insert(key);
    m_sumWorkers.removeAll(nullptr);
    auto* self = const_cast<TKWNDBGrid*>(this);
    const int generation = m_sumGeneration;
    m_sumWorkers << m_query->StoredSumInBackground(
        fieldName, self, [self, key, generation](const QString& total) {
            // A total of rows listed before the last change is no longer theirs.
            if (generation != self->m_sumGeneration)
                return;
            self->m_sums[key] = TKWQueryModel::NumberText(total);
            self->m_footer->update();
        });
}

Qt::Alignment TKWNDBGrid::footerAlignment(int column) const
{
    // Right-aligned for total-carrying and numeric fields; left for everything else, including
    // columns with no field.
    const int field = m_model->fieldOfColumn(column);
    if (field < 0)
        return Qt::AlignLeft;
    for (const TFieldsData& d : m_query->FieldsData())
        if (d.FieldName.compare(m_query->Fields()[field].name, Qt::CaseInsensitive) == 0)
            return carriesTotal(d.FooterKind) || d.DataType == QLatin1String("N") ? Qt::AlignRight
                                                                                  : Qt::AlignLeft;
    return Qt::AlignLeft;
}

QString TKWNDBGrid::GetFooterText(int column) const
{
    const int field = m_model->fieldOfColumn(column);
    // Empty for columns without a field and while the record set is closed.
    if (field < 0 || !m_query->Active())
        return {};
    for (const TFieldsData& d : m_query->FieldsData())
        if (d.FieldName.compare(m_query->Fields()[field].name, Qt::CaseInsensitive) == 0)
            return footerFor(d);
    return {};
}

void TKWNDBGrid::RecalcFooters()
{
    // Repainting calls GetFooterText again for every column, which reads from the caches or fills
    // them.
    m_footer->update();
}

bool TKWNDBGrid::eventFilter(QObject* watched, QEvent* event)
{
    return RunGuarded(this, false, [&] {
        // With FocusColorChange set and a valid ColorOnFocus, the view's Base becomes ColorOnFocus
        // on focus in. The palette saved then is restored on focus out.
        if (watched == m_view && FocusColorChange && ColorOnFocus.isValid()) {
            if (event->type() == QEvent::FocusIn) {
                m_restPalette = m_view->palette();
                QPalette focused = m_restPalette;
                focused.setColor(QPalette::Base, ColorOnFocus);
                m_view->setPalette(focused);
            } else if (event->type() == QEvent::FocusOut) {
                m_view->setPalette(m_restPalette);
            }
        }
        return QWidget::eventFilter(watched, event);
    });
}
