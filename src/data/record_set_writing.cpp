/*
 * Writes the row being saved or deleted back to its table, and records, keeps and replays changes
 * that cannot be written straight away. A row is located by its key columns, which are read from
 * the update statement's WHERE pairs or from the table definition. Saving and deleting use the key
 * plus every stored column as read in m_snapshot, so one statement both checks that no other desk
 * changed the row and performs the write. When no key locates the row, or writing is cached,
 * changes go into m_cache and ApplyUpdates plays them back through the update statements.
 * StatusWrite and ClaimStatus build status changes on top of SaveData and storeRow.
 */
#include "data/record_set.h"

#include "data/dates.h"
#include "data/dialect.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_rows.h"
#include "data/row_window.h"
#include "data/write_lock.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <optional>

// How the record set finds a row's key and writes, deletes and logs rows.
using namespace record_rows;

QStringList TKWQuery::keyColumns() const
{
    QStringList keys;
    const QString modify = UpdateObject.ModifySQL.toUpper();
    const qsizetype where = modify.indexOf(QLatin1String(" WHERE "));
    if (where >= 0) {
        // The whole statement was upper-cased first, so the column names found here are upper
        // case. "WHERE ID = :OLD_ID AND LINE=:OLD_LINE" gives ID and LINE, and other conditions
        // are ignored.
        static const QRegularExpression pair(QStringLiteral("(\\w+)\\s*=\\s*:OLD_(\\w+)"));
        // The 7 skips the matched " WHERE " itself.
        auto it = pair.globalMatch(modify.mid(where + 7));
        while (it.hasNext())
            keys << it.next().captured(1);
        return keys;
    }
    // Without update statements the table's own key locates the row.
    if (const TableDef* table = FindTable(m_tableName))
        return table->key;
    return keys;
}

QString TKWQuery::sqlValue(const QString& column, const QString& value) const
{
    const TKWField* f = field(column);
    const ColumnType type = f ? f->type : ColumnType::Text;
    // A value in a numeric column that does not read as a number is quoted rather than written
    // bare. A column with no matching field is treated as text.
    if (type == ColumnType::Number || type == ColumnType::Integer)
        return isNumber(value) ? value.trimmed() : QuotedStr(value);
    if (type == ColumnType::Date)
        return SqlDate(value);
    return QuotedStr(value);
}

QString TKWQuery::keyCondition(bool fromSnapshot) const
{
    return keyConditionFor(fromSnapshot ? m_snapshot : m_buffer);
}

QString TKWQuery::keyConditionFor(const QStringList& row) const
{
    QStringList parts;
    for (const QString& key : keyColumns()) {
        const int i = FieldIndex(key);
        // Keys that name no field are left out. When none remain, the condition is empty and the
        // row cannot be located directly.
        if (i < 0)
            continue;
        parts << m_fields[i].name + QStringLiteral(" = ") + sqlValue(key, row.value(i));
    }
    return parts.join(QStringLiteral(" AND "));
}

// The stored row is still the one that was read: its key, and every stored
// column holding what was read. Numbers were read to 15 digits, so they
// match within that; pictures are not compared.
QString TKWQuery::unchangedCondition() const
{
    QStringList parts{keyCondition(true)};
    for (int i = 0; i < m_fields.size(); ++i) {
        const TKWField& f = m_fields[i];
        if (!f.stored)
            continue;
        const QString& read = m_snapshot.value(i);
        const bool empty = read.trimmed().isEmpty();
        switch (f.type) {
        case ColumnType::Number:
        case ColumnType::Integer:
            // An empty number must be NULL in the table. A non-number adds no condition at all.
            if (empty)
                parts << f.name + QStringLiteral(" IS NULL");
            else if (isNumber(read))
                parts << QStringLiteral("ABS(%1 - (%2)) <= 0.000000001 * (1 + ABS(%2))")
                             .arg(f.name, read.trimmed());
            break;
        case ColumnType::Date:
            if (empty)
                parts << f.name + QStringLiteral(" IS NULL");
            else if (const QString date = SqlDate(read); date != QLatin1String("NULL"))
                parts << f.name + QStringLiteral(" = ") + date;
            break;
        case ColumnType::Text:
            // A NULL text counts as empty, matching how it was read.
            parts << QStringLiteral("COALESCE(%1, '') = %2").arg(f.name, QuotedStr(read));
            break;
        case ColumnType::Blob:
            break;
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

// The row keeps what the table will hold, so the next write compares like
// with like: whole numbers in integer columns, dates as yyyy-MM-dd.
void TKWQuery::canonicaliseBuffer()
{
    canonicalise(m_buffer);
}

void TKWQuery::canonicalise(QStringList& row) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        QString& text = row[i];
        // Empty texts are left as they are. Integer text is cut to a whole number, so "12.0"
        // becomes "12", and a parseable date is rewritten in the standard form.
        if (text.trimmed().isEmpty())
            continue;
        if (m_fields[i].type == ColumnType::Integer && isNumber(text))
            text = QString::number(qint64(ParseNumber(text)));
        else if (m_fields[i].type == ColumnType::Date)
            if (const QDate date = ParseUserDate(text); date.isValid())
                text = DateText(date);
    }
}

// A generated key another desk has stored meanwhile is generated again;
// called under the insert lock, so the new one stays free until stored.
void TKWQuery::refreshGeneratedKeys()
{
    // The names are copied first because FillInsertValue writes into m_generated while the loop
    // runs.
    const QStringList fields = m_generated.keys();
    for (const QString& field : fields)
        if (holdsGeneratedKey(field) && keyTaken(field, m_generated.value(field)))
            FillInsertValue(field);
}

TKWQuery::RowWrite TKWQuery::insertRow()
{
    QSqlDatabase db = database();
    InsertLock lock(db, m_tableName);
    // Keys are regenerated and the buffer made canonical before the key condition is built, so the
    // condition matches what is inserted.
    refreshGeneratedKeys();
    canonicaliseBuffer();
    const QString condition = keyCondition(false);
    // A new row never replaces one that is already stored. A key generated
    // here was found free just now, under the lock.
    const QStringList keys = keyColumns();
    // Keys are never empty here, because storeRow only gets this far when the key condition is
    // non-empty.
    const bool generatedKey = std::all_of(
        keys.begin(), keys.end(), [this](const QString& key) { return holdsGeneratedKey(key); });
    if (!generatedKey &&
        GetSQLNumber(DatabaseName, QStringLiteral("SELECT COUNT(*) FROM ") + m_tableName +
                                       QStringLiteral("  WHERE ") + condition) > 0)
        return RowWrite::KeyTaken;
    QStringList columns;
    QStringList marks;
    QList<QVariant> values;
    // Values are bound by position in the order of the stored fields, which is the same order as
    // the column list.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_fields[i].stored)
            continue;
        columns << m_fields[i].name;
        marks << QStringLiteral("?");
        values << boundValue(m_fields[i].type, m_buffer[i]);
    }
    QSqlQuery write(db);
    write.prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(m_tableName, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    for (const QVariant& v : values)
        write.addBindValue(v);
    if (!write.exec())
        throw DatabaseError::fromSqlError(write.lastError());
    write.finish();
    // A damaged SQLite index can lose a row it just took; the server's cannot.
    if (db.driverName() != QLatin1String("QPSQL") &&
        GetSQLNumber(DatabaseName, QStringLiteral("SELECT COUNT(*) FROM ") + m_tableName +
                                       QStringLiteral("  WHERE ") + condition) == 0)
        return RowWrite::NotFound;
    lock.commit();
    return RowWrite::Written;
}

TKWQuery::RowWrite TKWQuery::updateRow()
{
    QSqlDatabase db = database();
    canonicaliseBuffer();
    QStringList sets;
    QList<QVariant> values;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_fields[i].stored)
            continue;
        sets << m_fields[i].name + QStringLiteral(" = ?");
        values << boundValue(m_fields[i].type, m_buffer[i]);
    }
    // One statement checks and writes: no other desk can come in between.
    QSqlQuery write(db);
    // The unchanged condition holds the key and every stored value as read. A row another desk
    // changed or deleted matches nothing, and missedRow then tells the two cases apart.
    write.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(m_tableName, sets.join(QLatin1Char(',')),
                           TranslateSql(unchangedCondition(), db.driverName())));
    for (const QVariant& v : values)
        write.addBindValue(v);
    if (!write.exec())
        throw DatabaseError::fromSqlError(write.lastError());
    return write.numRowsAffected() > 0 ? RowWrite::Written : missedRow();
}

// Why a write of the row as read touched nothing.
TKWQuery::RowWrite TKWQuery::missedRow() const
{
    // The lookup uses the key alone, as read: a row still there was changed by someone else, and a
    // row not there was deleted.
    const QString stillThere = QStringLiteral("SELECT COUNT(*) FROM ") + m_tableName +
                               QStringLiteral("  WHERE ") + keyCondition(true);
    return GetSQLNumber(DatabaseName, stillThere) > 0 ? RowWrite::Changed : RowWrite::Deleted;
}

TKWQuery::RowWrite TKWQuery::deleteRow()
{
    QSqlDatabase db = database();
    try {
        // One statement checks and deletes, as saving does: a change another
        // desk made since the row was read is never deleted unseen.
        QSqlQuery remove(db);
        // Errors are caught here rather than passed up, so callers look only at the outcome and
        // m_writeError.
        if (!remove.exec(
                QStringLiteral("DELETE FROM %1 WHERE %2")
                    .arg(m_tableName, TranslateSql(unchangedCondition(), db.driverName()))))
            throw DatabaseError::fromSqlError(remove.lastError());
        return remove.numRowsAffected() > 0 ? RowWrite::Written : missedRow();
    } catch (const DatabaseError& e) {
        m_writeError = e;
        return RowWrite::Failed;
    }
}

bool TKWQuery::writesDirectly() const
{
    // A row being added is located by its current values, and a row that was read by its snapshot.
    // Cache-only sets and sets without a table never write directly.
    return !CacheOnly && !m_tableName.isEmpty() &&
           !keyCondition(m_state != TDataSetState::dsInsert).isEmpty();
}

// Writes the row being saved: straight to its table when its key locates
// it, else through the update statements.
TKWQuery::RowWrite TKWQuery::storeRow()
{
    m_writeError.reset();
    const bool adding = m_state == TDataSetState::dsInsert;
    // Cache-only sets and rows added in batched mode are only logged and reported as written, and
    // nothing reaches the table yet.
    if (CacheOnly || (Batched && adding)) {
        logChange(adding ? 'I' : 'M');
        return RowWrite::Written;
    }
    if (!writesDirectly()) {
        logChange(adding ? 'I' : 'M');
        // Without a key to locate the row, the change is logged and written at once through the
        // update statements.
        ApplyUpdates();
        return RowWrite::Written;
    }
    try {
        return adding ? insertRow() : updateRow();
    } catch (const DatabaseError& e) {
        m_writeError = e;
        return e.condition() == DatabaseError::Condition::DuplicateKey ? RowWrite::KeyTaken
                                                                       : RowWrite::Failed;
    }
}

void TKWQuery::reportRefusal(RowWrite outcome)
{
    switch (outcome) {
    case RowWrite::Written:
        return;
    case RowWrite::Changed:
        ShowMsg(QStringLiteral("该记录已被其它用户修改,请重新读取数据后再修改"));
        return;
    case RowWrite::Deleted:
        // In Quiet mode the edit is cancelled before the message, so the deleted row is not left
        // in editing.
        if (Quiet)
            CancelData();
        ShowMsg(QStringLiteral("该记录已被其它用户删除或在其它窗口被删除"));
        return;
    case RowWrite::KeyTaken:
        ShowMsg(QStringLiteral("数据库主键重复"));
        return;
    case RowWrite::NotFound:
        ShowMsg(
            QStringLiteral("数据保存过程发生错误,可能数据库索引已损坏，请先修复损坏的数据库索引"));
        return;
    case RowWrite::Failed:
        ShowMsg(QStringLiteral("数据保存过程发生错误"));
        return;
    }
}

void TKWQuery::logChange(char kind)
{
    // A deletion keeps no new values. Every change keeps the snapshot, whose values fill the OLD_
    // parameters.
    m_cache.append({kind, kind == 'D' ? QStringList() : m_buffer, m_snapshot});
}

void TKWQuery::SaveData()
{
    if (!Editing())
        Abort();
    // Quiet writes, such as status changes, skip the field and SQL checks. The width check below
    // always runs.
    if (!Quiet && !validate())
        Abort();
    if (!checkWidths())
        Abort();
    if (BeforePost)
        BeforePost();
    // On a refusal the row stays as it was being edited.
    if (const RowWrite outcome = storeRow(); outcome != RowWrite::Written) {
        reportRefusal(outcome);
        Abort();
    }
    finishSave();
}

void TKWQuery::finishSave()
{
    // The saved buffer becomes the stored row at the current position, and the buffer is emptied
    // because the row is no longer being edited.
    m_rows->setRow(m_current, packRow(m_buffer));
    // A new row is found again by its key when its neighbours are read.
    if (const int key = FieldIndex(m_rows->orderKey()); key >= 0)
        m_rows->setKey(m_current, m_buffer[key]);
    m_buffer.clear();
    setState(TDataSetState::dsBrowse);
    Q_EMIT rowChanged(m_current);
    afterEditEnded();
}

void TKWQuery::DeleteData()
{
    if (!Active() || IsEmpty())
        Abort();
    if (Editing())
        CancelData();
    if (!CacheOnly && !Quiet) {
        checkOwnStatusForDelete();
        checkMasterStatusForDelete();
    }
    // NoConfirm skips the question for one deletion only and is reset right after.
    if (!NoConfirm && !AskYesNo(QStringLiteral("请确认是否删除")))
        Abort();
    NoConfirm = false;
    // The snapshot is taken after any edit is cancelled, so the key condition describes the row as
    // stored.
    takeSnapshot();
    const QString condition = keyCondition(true);
    const QString keyValue = KeyValue.isEmpty() ? QString() : FieldText(KeyValue);

    // The stored rows go first, so a failure leaves the list as it was; the
    // detail rows go only with their row.
    std::optional<InsertLock> unit;
    // Detail rows and the main row are removed under one lock, which is committed only after both
    // have succeeded.
    if (!CacheOnly && !m_tableName.isEmpty())
        unit.emplace(database(), m_tableName);
    if (!DetailTable.isEmpty()) {
        if (KeyValue.isEmpty())
            refuse(QStringLiteral("没有KeyValue 属性"));
        if (!RunSQL(DatabaseName, QStringLiteral("DELETE FROM ") + DetailTable +
                                      QStringLiteral(" WHERE ") + KeyValue + QStringLiteral(" = ") +
                                      QuotedStr(keyValue)))
            refuse(QStringLiteral("删除过程发生错误"));
    }
    if (CacheOnly) {
        logChange('D');
    } else if (!m_tableName.isEmpty() && !condition.isEmpty()) {
        switch (deleteRow()) {
        case RowWrite::Changed:
            refuse(QStringLiteral("该记录已被其它用户修改,请重新读取数据后再修改"));
        case RowWrite::Written:
        case RowWrite::Deleted: // gone already, as asked
            break;
        default:
            refuse(QStringLiteral("数据删除过程发生错误"));
        }
    } else {
        logChange('D');
        ApplyUpdates();
    }
    if (unit)
        unit->commit();
    m_rows->remove(m_current);
    // Deleting the last row moves to the new last row. An emptied list gives -1.
    if (m_current >= RecordCount())
        m_current = RecordCount() - 1;
    Quiet = false;
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(m_current);
    Q_EMIT totalsChanged();
}

namespace {

// A status written behind the controls: they keep their look meanwhile,
// and a row left in editing by a failure is given up.
class StatusWrite
{
public:
    explicit StatusWrite(TKWQuery& records) : m_records(records)
    {
        // Quiet makes SaveData skip validation while the status is written.
        m_records.Quiet = true;
        Q_EMIT m_records.statusWriteStarted();
    }
    void edit(const QString& status, const QString& verifier, const QString& date,
              const TKWQuery::FieldTexts& alsoWrite = {})
    {
        m_records.EditData();
        m_records.SetFieldText(QStringLiteral("STATUS"), status);
        m_records.SetFieldText(QStringLiteral("VERIFY_NAME"), verifier);
        m_records.SetFieldText(QStringLiteral("VERIFY_DATE"), date);
        for (const auto& [field, text] : alsoWrite)
            m_records.SetFieldText(field, text);
    }
    // The destructor also runs when SaveData stops part way, so Quiet is always reset and an edit
    // left open is cancelled.
    ~StatusWrite()
    {
        m_records.Quiet = false;
        if (m_records.Editing())
            m_records.CancelData();
        Q_EMIT m_records.statusWriteEnded();
    }
    StatusWrite(const StatusWrite&) = delete;
    StatusWrite& operator=(const StatusWrite&) = delete;

private:
    TKWQuery& m_records;
};

} // namespace

void TKWQuery::SetStatus(const QString& status)
{
    if (!Active() || IsEmpty())
        return;
    StatusWrite write(*this);
    // The status is stamped with the record set's VerifyName and VerifyDate.
    write.edit(status, VerifyName, VerifyDate);
    SaveData();
}

TKWQuery::RowWrite TKWQuery::ClaimStatus(const QString& status, const Alongside& alongside)
{
    return ClaimStatus(status, VerifyName, VerifyDate, {}, alongside);
}

TKWQuery::RowWrite TKWQuery::ClaimStatus(const QString& status, const QString& verifier,
                                         const QString& date, const FieldTexts& alsoWrite,
                                         const Alongside& alongside)
{
    // Nothing to claim is reported as Deleted.
    if (!Active() || IsEmpty())
        return RowWrite::Deleted;
    RowWrite outcome = RowWrite::Failed;
    {
        StatusWrite write(*this);
        write.edit(status, verifier, date, alsoWrite);
        std::optional<InsertLock> unit;
        // The extra work from alongside runs under the same lock as the status write, only after
        // the write succeeded, and is committed with it.
        if (alongside)
            unit.emplace(database(), m_tableName);
        outcome = storeRow();
        if (outcome == RowWrite::Written && unit) {
            QSqlDatabase db = database();
            alongside(db);
            unit->commit();
        }
        if (outcome == RowWrite::Written)
            finishSave();
    }
    // The inner block has ended, so Quiet is off and the edit is cancelled, which RefreshRow
    // needs. A row changed by someone else is read again, and if it cannot be read, it counts as
    // deleted.
    if (outcome == RowWrite::Changed && !RefreshRow())
        outcome = RowWrite::Deleted;
    // A write that failed with a database error passes that error on to the caller instead of
    // returning Failed.
    if (outcome == RowWrite::Failed && m_writeError)
        throw *m_writeError;
    return outcome;
}

bool TKWQuery::RefreshRow()
{
    // The row must be in browse mode and locatable by its key in the current values. Otherwise
    // nothing is read and the result is false.
    if (!Active() || IsEmpty() || Editing() || m_tableName.isEmpty())
        return false;
    QStringList row = CurrentRow();
    const QString condition = keyConditionFor(row);
    if (condition.isEmpty())
        return false;
    QStringList columns;
    QList<int> indexes;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].stored) {
            columns << m_fields[i].name;
            indexes << i;
        }
    auto stored =
        OpenSQL(DatabaseName, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                  .arg(columns.join(QLatin1Char(',')), m_tableName, condition));
    if (!stored->next())
        return false;
    // Only stored columns are replaced, and other fields keep their values in the list.
    for (int c = 0; c < indexes.size(); ++c)
        row[indexes[c]] = valueText(stored->value(c));
    m_rows->setRow(m_current, packRow(row));
    Q_EMIT rowChanged(m_current);
    Q_EMIT totalsChanged();
    return true;
}

void TKWQuery::ApplyUpdates()
{
    QSqlDatabase db = database();
    while (!m_cache.isEmpty()) {
        // The change is copied because the cache is shortened only after this change is handled. A
        // refusal comes before the removal.
        const CachedChange change = m_cache.first();
        QString sql = change.kind == 'I'   ? UpdateObject.InsertSQL
                      : change.kind == 'M' ? UpdateObject.ModifySQL
                                           : UpdateObject.DeleteSQL;
        bool ok = false;
        if (!sql.isEmpty()) {
            sql = TranslateSql(sql, db.driverName());
            QSqlQuery query(db);
            query.prepare(sql);
            // Bind each parameter the statement names: :COLUMN or :OLD_COLUMN.
            static const QRegularExpression parameter(QStringLiteral(":(\\w+)"));
            QSet<QString> bound;
            for (auto it = parameter.globalMatch(sql); it.hasNext();) {
                const QString name = it.next().captured(1);
                // Each parameter name is bound once without regard to case. Names that match no
                // field stay unbound.
                if (bound.contains(name.toUpper()))
                    continue;
                bound.insert(name.toUpper());
                // OLD_COLUMN takes the value as read, and COLUMN takes the value as saved.
                const bool old = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
                const int i = FieldIndex(old ? name.mid(4) : name);
                if (i < 0)
                    continue;
                const QStringList& row = old ? change.oldValues : change.values;
                query.bindValue(QLatin1Char(':') + name,
                                boundValue(m_fields[i].type, row.value(i)));
            }
            ok = query.exec();
        } else if (change.kind == 'D' && !m_tableName.isEmpty()) {
            // With no delete statement, the row is deleted directly through the logged old values,
            // which stand in as the snapshot for the call and are restored right after.
            const QStringList saved = m_snapshot;
            m_snapshot = change.oldValues;
            const bool located = !keyCondition(true).isEmpty();
            const RowWrite outcome = located ? deleteRow() : RowWrite::Failed;
            m_snapshot = saved;
            if (outcome == RowWrite::Changed)
                refuse(QStringLiteral("该记录已被其它用户修改,请重新读取数据后再修改"));
            // A row another desk deleted already is gone as asked.
            ok = outcome == RowWrite::Written || outcome == RowWrite::Deleted;
        }
        // A change of another kind with no statement to run is also refused here.
        if (!ok) {
            refuse(QStringLiteral("数据保存过程发生错误"));
        }
        m_cache.removeFirst();
    }
}
