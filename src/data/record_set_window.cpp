#include "data/record_set.h"

#include "data/row_window.h"
#include "platform/prompts.h"

// The record set's side of a windowed list: the rows themselves are read
// by RowWindow; here the list is read again when they no longer join.

void TKWQuery::SetWindow(const QString& condition, const QString& orderKey)
{
    m_rows->setWindow(condition, orderKey);
}

bool TKWQuery::Windowed() const
{
    return m_rows->windowed();
}

int TKWQuery::RecordCount() const
{
    return m_rows->size();
}

const QByteArray& TKWQuery::row(int i) const
{
    return m_rows->row(i);
}

void TKWQuery::windowOutOfStep()
{
    if (std::exchange(m_rereadQueued, true))
        return;
    // Not now: a view may be asking for a row this moment.
    QMetaObject::invokeMethod(this, &TKWQuery::RereadWindow, Qt::QueuedConnection);
}

void TKWQuery::RereadWindow()
{
    m_rereadQueued = false;
    // Pending changes or an open edit keep their rows; read at the next chance.
    if (!Windowed() || !Active() || Editing() || !m_cache.isEmpty())
        return;
    const int at = m_current;
    if (!m_rows->reread()) {
        ShowMsg(QStringLiteral("数据库操作过程发生错误"));
        Abort();
    }
    m_current = IsEmpty() ? -1 : qBound(0, at, RecordCount() - 1);
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(m_current);
    Q_EMIT totalsChanged();
}

QString TKWQuery::StoredSum(const QString& fieldName) const
{
    const TKWField* f = field(fieldName);
    return f ? m_rows->sum(f->name) : QStringLiteral("0");
}

QThread* TKWQuery::StoredSumInBackground(const QString& fieldName, QObject* receiver,
                                         std::function<void(const QString&)> done) const
{
    const TKWField* f = field(fieldName);
    return f ? m_rows->sumInBackground(f->name, receiver, std::move(done)) : nullptr;
}

void TKWQuery::CancelStoredSums() const
{
    m_rows->cancelSums();
}
