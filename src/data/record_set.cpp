#include "data/record_set.h"

#include "data/connection.h"
#include "data/dialect.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_rows.h"
#include "data/row_window.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

// The record set's cursor, edit buffer and states; its rules and its
// writing live beside it.
using namespace record_rows;

TKWQuery::TKWQuery(QObject* parent)
    : QObject(parent), DatabaseName(kDatabaseName), m_rows(std::make_unique<RowWindow>())
{
    m_rows->setOutOfStepHandler([this] { windowOutOfStep(); });
}

TKWQuery::~TKWQuery() = default;

void TKWQuery::SetTableName(const QString& name)
{
    if (name == m_tableName)
        return;
    m_tableName = name;
    SQL = QStringLiteral("SELECT  *  FROM  ") + name;
    m_rows->setWindow({}, {});
}

void TKWQuery::SetFieldsData(const TFieldsDataArray& fields)
{
    m_fieldsData = fields;
    if (Active()) {
        applyFieldDefinitions();
        // Views rebuild their columns from the new definitions.
        Q_EMIT rowsReset();
    }
}

void TKWQuery::SetCheckData(const TCheckDataArray& checks)
{
    m_checks = checks;
}

void TKWQuery::SetInsertData(const TInsertDataArray& values)
{
    m_insertData = values;
}

void TKWQuery::SetEditData(const TEditDataArray& values)
{
    m_editData = values;
}

QSqlDatabase TKWQuery::database() const
{
    return QSqlDatabase::database(DatabaseName, false);
}

void TKWQuery::setState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void TKWQuery::OpenData()
{
    if (Active())
        return;
    Q_EMIT aboutToOpen();

    QSqlDatabase db = database();
    // Asked first: the server streams a forward-only result, and any other
    // statement before its last row would cut it off. The server keeps
    // unquoted names in lower case, and the driver asks for the name as given.
    const QSqlRecord tableRecord =
        m_tableName.isEmpty() || !db.isOpen() ? QSqlRecord() : db.record(m_tableName.toLower());
    const bool windowed = m_rows->begin(DatabaseName, m_tableName);
    std::optional<QSqlQuery> opened = windowed ? m_rows->open() : QSqlQuery(db);
    if (opened && !windowed) {
        opened->setForwardOnly(true);
        if (!db.isOpen() || !opened->exec(TranslateSql(SQL, db.driverName())))
            opened.reset();
    }
    if (!opened) {
        ShowMsg(QStringLiteral("数据库操作过程发生错误"));
        Abort();
    }
    QSqlQuery& query = *opened;
    // A windowed statement leads with the order key.
    const int first = windowed ? 1 : 0;
    const QSqlRecord record = query.record();
    m_fields.clear();
    m_fieldIndex.clear();
    for (int i = first; i < record.count(); ++i) {
        TKWField f;
        f.name = record.fieldName(i).toUpper(); // the server answers in lower case
        const ColumnDef* column = FindColumn(m_tableName, f.name);
        f.type = column ? column->type : typeOfField(record.field(i));
        f.size = column ? column->width : 0;
        f.caption = f.name;
        f.stored = tableRecord.indexOf(f.name) >= 0;
        f.displayWidth = f.size > 0 ? qMin(f.size, 40) : 10;
        m_fieldIndex.insert(f.name.toUpper(), i - first);
        m_fields << f;
    }
    if (windowed) {
        m_rows->readFirst(query);
    } else {
        const int columns = int(m_fields.size());
        QStringList values;
        while (query.next()) {
            values.clear();
            for (int i = 0; i < columns; ++i)
                values << valueText(query.value(i));
            m_rows->append(packRow(values));
        }
    }
    m_current = IsEmpty() ? -1 : 0;
    m_cache.clear();
    applyFieldDefinitions();
    setState(TDataSetState::dsBrowse);
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(m_current);
    Q_EMIT columnsChanged();
}

void TKWQuery::CloseData()
{
    if (!Active())
        return;
    m_rows->clear();
    m_buffer.clear();
    m_cache.clear();
    m_current = -1;
    setState(TDataSetState::dsInactive);
    Q_EMIT rowsReset();
    Q_EMIT columnsChanged();
}

void TKWQuery::ApplyStoredLayout(QList<TStoredColumn> layout)
{
    m_displayOrder.clear();
    if (!layout.isEmpty())
        applyLayout(layout);
    if (Active()) {
        applyFieldDefinitions();
        Q_EMIT rowsReset();
    }
}

void TKWQuery::applyLayout(QList<TStoredColumn> layout)
{
    std::stable_sort(
        layout.begin(), layout.end(),
        [](const TStoredColumn& a, const TStoredColumn& b) { return a.Order < b.Order; });
    for (const TStoredColumn& c : layout)
        m_displayOrder << c.FieldName;
    for (TFieldsData& d : m_fieldsData) {
        auto stored = std::find_if(layout.cbegin(), layout.cend(), [&d](const TStoredColumn& c) {
            return c.FieldName.compare(d.FieldName, Qt::CaseInsensitive) == 0;
        });
        if (stored == layout.cend()) {
            d.Visible = false;
            continue;
        }
        if (d.DisplayWidth == -1)
            continue;
        const int characters = int(std::lround(stored->Width * 0.16));
        if (characters >= 2) {
            d.DisplayWidth = characters;
        } else {
            // A column that carries a total comes back at its default width.
            d.DisplayWidth = 0;
            if (d.FooterKind != QLatin1String("@Count") && d.FooterKind != QLatin1String("@Sum"))
                d.Visible = false;
        }
    }
}

void TKWQuery::applyFieldDefinitions()
{
    if (m_fields.size() < 2 || m_fieldsData.isEmpty())
        return;
    for (TKWField& f : m_fields) {
        const TFieldsData* entry = nullptr;
        for (const TFieldsData& d : m_fieldsData)
            if (d.FieldName.compare(f.name, Qt::CaseInsensitive) == 0)
                entry = &d;
        if (!entry) {
            f.visible = false;
            continue;
        }
        if (f.tag == 0) {
            if (entry->DataType == QLatin1String("N"))
                f.displayWidth = 13;
            else if (entry->DataType == QLatin1String("D"))
                f.displayWidth = 10;
        }
        f.caption = entry->DisplayLabel;
        if (entry->DisplayWidth > 0)
            f.displayWidth = entry->DisplayWidth;
        f.visible = entry->Visible;
        if (entry->DisplayWidth == -1) {
            f.visible = true;
            f.displayWidth = 0;
        }
    }
}

void TKWQuery::SetRecNo(int row)
{
    if (IsEmpty())
        return;
    row = qBound(0, row, RecordCount() - 1);
    if (row == m_current)
        return;
    // Moving away from a row being edited keeps it: the platform posts it.
    if (Editing())
        SaveData();
    m_current = row;
    Q_EMIT currentChanged(row);
}

int TKWQuery::FieldIndex(const QString& name) const
{
    return m_fieldIndex.value(name.toUpper(), -1);
}

const TKWField* TKWQuery::field(const QString& name) const
{
    const int i = FieldIndex(name);
    return i < 0 ? nullptr : &m_fields[i];
}

QString TKWQuery::StoredText(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0 || m_state == TDataSetState::dsInsert)
        return {};
    if (Editing())
        return m_snapshot.value(i);
    return m_current < 0 ? QString() : unpackCell(row(m_current), i);
}

QString TKWQuery::FieldText(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0 || m_current < 0)
        return {};
    if (Editing())
        return m_buffer.value(i);
    return unpackCell(row(m_current), i);
}

QString TKWQuery::CellText(int row, int column) const
{
    if (row < 0 || row >= RecordCount())
        return {};
    if (row == m_current && Editing())
        return m_buffer.value(column);
    return unpackCell(this->row(row), column);
}

QStringList TKWQuery::CurrentRow() const
{
    if (Editing())
        return m_buffer;
    if (m_current < 0)
        return {};
    return unpackRow(row(m_current), int(m_fields.size()));
}

void TKWQuery::SetFieldText(const QString& name, const QString& value)
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw KWError(QStringLiteral("没有字段: ") + name);
    if (!Editing())
        throw KWError(QStringLiteral("数据集不在编辑状态"));
    if (m_buffer[i] == value && m_buffer[i].isNull() == value.isNull())
        return;
    m_buffer[i] = value;
    Q_EMIT fieldChanged(m_fields[i].name);
    Q_EMIT rowChanged(m_current);
}

void TKWQuery::takeSnapshot()
{
    m_snapshot = CurrentRow();
}

void TKWQuery::refuseField(const QString& fieldName, const QString& reason)
{
    ShowMsg(reason);
    Q_EMIT fieldRefused(fieldName, reason);
}

void TKWQuery::AppendData()
{
    if (!Active())
        Abort();
    if (Editing())
        SaveData();
    checkMasterStatusForInsert();

    m_buffer = QStringList();
    for (int i = 0; i < m_fields.size(); ++i)
        m_buffer << QString();
    m_rows->append(packRow(m_buffer));
    m_beforeInsert = m_current;
    m_current = RecordCount() - 1;
    setState(TDataSetState::dsInsert);
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(m_current);

    for (TCheckData& check : m_checks)
        for (TCheckCondition& c : check.Conditions)
            c.OldValue.clear();
    m_generated.clear();
    Q_EMIT editingStarted();
    if (!FillInsertValues()) {
        CancelData();
        Abort();
    }
}

void TKWQuery::EditData()
{
    if (!Active() || IsEmpty())
        Abort();
    if (Editing())
        return;
    if (!Quiet) {
        checkOwnStatusForEdit();
        checkMasterStatusForEdit();
    }
    for (TCheckData& check : m_checks) {
        if (check.BaseSQL.isEmpty() || !HasField(check.KeyField))
            continue;
        for (TCheckCondition& c : check.Conditions)
            c.OldValue = FieldText(c.FieldName);
    }

    m_generated.clear();
    m_buffer = unpackRow(row(m_current), int(m_fields.size()));
    setState(TDataSetState::dsEdit);
    if (!Quiet)
        Q_EMIT editingStarted();
    takeSnapshot();
    if (NotEdit) {
        NotEdit = false;
    } else {
        for (const TEditData& e : m_editData)
            if (HasField(e.FieldName))
                SetFieldText(e.FieldName, e.Value);
    }
}

void TKWQuery::afterEditEnded()
{
    Q_EMIT editingEnded();
    Q_EMIT totalsChanged();
}

void TKWQuery::CancelData()
{
    if (m_state == TDataSetState::dsInsert) {
        m_rows->remove(m_current);
        m_current = qMin(m_beforeInsert, RecordCount() - 1);
        m_buffer.clear();
        setState(TDataSetState::dsBrowse);
        Q_EMIT rowsReset();
        Q_EMIT currentChanged(m_current);
    } else if (m_state == TDataSetState::dsEdit) {
        m_buffer.clear();
        setState(TDataSetState::dsBrowse);
        Q_EMIT rowChanged(m_current);
    }
    afterEditEnded();
    Quiet = false;
    CacheOnly = false;
}
