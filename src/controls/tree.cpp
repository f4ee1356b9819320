/*
 * Keeps a tree whose nodes load lazily. Each node carries a pointer to a TTreeData record that the
 * tree owns. A node that may have children gets one placeholder child until it is first expanded.
 * AddNode decides on the placeholder with the count query in SQL[5..7]. Expanding hands the node
 * to LoadChildren, which replaces the placeholder with rows from the child query in SQL[0..4].
 * FreeNodeData drops nodes and records together. HookEvents must run before selection changes,
 * expanding or repeat clicks reach the owner's handlers.
 */
#include "controls/tree.h"

#include <QMouseEvent>

#include "controls/slot_guard.h"
#include "data/helpers.h"

namespace {
const QString kPlaceholder = QStringLiteral("temp");
// This role holds the node's TTreeData pointer, while Qt::UserRole itself holds the picture number
// set in expanding and LoadChildren.
constexpr int kDataRole = Qt::UserRole + 1;
} // namespace

TKWTreeView::TKWTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    SetSelectColor(SelectColor);
}

TKWTreeView::~TKWTreeView() = default;

void TKWTreeView::SetSelectColor(const QColor& color)
{
    SelectColor = color;
    // White on the colour, also while the tree has no focus.
    setStyleSheet(QStringLiteral("QTreeView::item:selected, QTreeView::item:selected:!active "
                                 "{ background: %1; color: white; }")
                      .arg(color.name()));
}

void TKWTreeView::HookEvents()
{
    // Every call forgets the last changed node, but the connections are made only on the first
    // call, so calling again does not double the handlers.
    m_lastChanged = nullptr;
    if (m_hooked)
        return;
    m_hooked = true;
    connect(this, &QTreeWidget::currentItemChanged, this,
            Guarded(this, [this](QTreeWidgetItem* current) { changed(current); }));
    connect(this, &QTreeWidget::itemExpanded, this, Guarded(this, &TKWTreeView::expanding));
    connect(this, &QTreeWidget::itemClicked, this, Guarded(this, [this](QTreeWidgetItem* node) {
                // std::exchange clears the mark, so one press on the current node gives at most
                // one OnChooseAgain.
                if (node && std::exchange(m_pressedAgain, nullptr) == node && OnChooseAgain)
                    OnChooseAgain(node);
            }));
}

void TKWTreeView::mousePressEvent(QMouseEvent* event)
{
    // Taken before the base handler moves the current item to the pressed one. The mark is kept
    // only when the press lands on that same item.
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::mousePressEvent(event);
    m_pressedAgain = before && itemAt(event->position().toPoint()) == before ? before : nullptr;
}

void TKWTreeView::changed(QTreeWidgetItem* node)
{
    m_lastChanged = node;
    // A one-shot switch: SetColor swallows exactly the next change and is cleared here, while
    // m_lastChanged is still updated.
    if (SetColor) {
        SetColor = false;
        return;
    }
    if (OnChange)
        OnChange(node);
}

void TKWTreeView::expanding(QTreeWidgetItem* node)
{
    // OnExpanding runs only while the first child is still the placeholder, before LoadChildren
    // replaces it, so the owner sees each node once, at its loading.
    if (OnExpanding && node->childCount() > 0 && node->child(0)->text(0) == kPlaceholder)
        OnExpanding(node);
    LoadChildren(node);
    node->setData(0, Qt::UserRole, 1); // open-folder picture
}

TTreeData* TKWTreeView::NodeData(const QTreeWidgetItem* node) const
{
    return node ? static_cast<TTreeData*>(node->data(0, kDataRole).value<void*>()) : nullptr;
}

TTreeData* TKWTreeView::NewNodeData(const QString& code, const QString& text)
{
    // unique_ptr keeps each record's address fixed while the vector grows, because nodes hold raw
    // pointers to the records.
    m_records.insert(m_records.begin(), std::make_unique<TTreeData>(TTreeData{code, text}));
    return m_records.front().get();
}

QString TKWTreeView::statement(const QString& head, const QString& tail, const QString& kind,
                               const QString& key) const
{
    // With no kind, the key is not used. Otherwise the key follows head directly, so head must end
    // at the comparison. For example, head "... WHERE P=", kind "C" and key 01 give head +
    // QuotedStr("01") + " " + tail, while any other kind puts 01 in as it stands.
    if (kind.isEmpty())
        return head + QLatin1Char(' ') + tail;
    const QString value = kind == QLatin1String("C") ? QuotedStr(key) : key;
    return head + value + QLatin1Char(' ') + tail;
}

QTreeWidgetItem* TKWTreeView::AddNode(QTreeWidgetItem* parent, TTreeData* data, const QString& key,
                                      const QString& caption)
{
    // An empty record list means no node data has been loaded yet, so the node is refused.
    if (m_records.empty()) {
        ShowMsg(QStringLiteral("必须有头节点数据及未节点数据"));
        return nullptr;
    }
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    node->setText(0, caption);
    node->setData(0, kDataRole, QVariant::fromValue<void*>(data));
    if (parent && parent->childCount() == 1)
        parent->setExpanded(true);
    // Placeholders go only under top-level nodes and nodes carrying a record. Kind "A" always adds
    // one without asking the database. Otherwise one is added when the count query gives a number
    // above zero, and that query is SQL[5] alone, without key or tail, when SQL[7] is empty.
    if (!parent || NodeData(parent)) {
        if (SQL[7].compare(QLatin1String("A"), Qt::CaseInsensitive) == 0) {
            new QTreeWidgetItem(node, {kPlaceholder});
        } else if (!SQL[5].isEmpty() && !DataBaseName.isEmpty()) {
            const QString sql = SQL[7].isEmpty() ? SQL[5] : statement(SQL[5], SQL[6], SQL[7], key);
            if (GetSQLNumber(DataBaseName, sql) > 0)
                new QTreeWidgetItem(node, {kPlaceholder});
        }
    }
    return node;
}

void TKWTreeView::LoadChildren(QTreeWidgetItem* node)
{
    // Only a node whose single child is the placeholder loads. The placeholder is removed before
    // any other check, so each node loads at most once, even when the query is missing or finds
    // nothing.
    if (node->childCount() != 1 || node->child(0)->text(0) != kPlaceholder)
        return;
    delete node->takeChild(0);
    if (SQL[0].isEmpty())
        return;
    QString sql;
    if (SQL[2].isEmpty()) {
        sql = SQL[0] + QLatin1Char(' ') + SQL[1];
    } else {
        const TTreeData* data = NodeData(node);
        if (!data) {
            ShowMsg(QStringLiteral("节点空"));
            return;
        }
        sql = statement(SQL[0], SQL[1], SQL[2], data->Code);
    }
    if (DataBaseName.isEmpty())
        return;
    // A width that is not a number reads as 0 and leaves captions unpadded.
    const int width = SQL[4].toInt();
    auto rows = OpenSQL(DataBaseName, sql);
    while (rows->next()) {
        TTreeData* record = NewNodeData(rows->value(0).toString(), rows->value(1).toString());
        const QString caption = (width > 0 ? ZeroPad(record->Text, width) : record->Text) + SQL[3];
        if (QTreeWidgetItem* child = AddNode(node, record, record->Code, caption)) {
            // The parent gets picture 0. A child gets 0 when it received a placeholder, else 2.
            node->setData(0, Qt::UserRole, 0);
            child->setData(0, Qt::UserRole, child->childCount() > 0 ? 0 : 2);
        }
    }
}

bool TKWTreeView::FreeNodeData()
{
    try {
        // Signals are blocked so that clearing reports no selection changes to OnChange. The nodes
        // go before the records they point to.
        blockSignals(true);
        clear();
        blockSignals(false);
        m_records.clear();
        m_lastChanged = nullptr;
        return true;
    } catch (...) {
        blockSignals(false);
        return false;
    }
}
