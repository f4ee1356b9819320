#include "import/record_import.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "data/write_lock.h"
#include "frame/window_family.h"
#include "platform/prompts.h"

#include <QFont>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <optional>

namespace {

const QString kMappingTable = QStringLiteral("KW_INTO_CLIENT_FIELD_TABLE");
// A list that reopens after so many new rows keeps few of them in memory.
constexpr int kRowsBeforeReopen = 50;
constexpr int kLastKeySuffix = 9999;

// While a row is imported its refusals are kept for the failure list
// instead of stopping the run with a message box each.
class KeptMessages : public UnattendedPrompter
{
public:
    KeptMessages() : m_previous(SetPrompter(this)) {}
    ~KeptMessages() override { SetPrompter(m_previous); }
    KeptMessages(const KeptMessages&) = delete;
    KeptMessages& operator=(const KeptMessages&) = delete;

    QString take() { return std::exchange(m_text, QString()); }

    void message(QWidget*, Icon, const QString&, const QString& text) override
    {
        if (m_text.isEmpty())
            m_text = text;
    }

private:
    Prompter* m_previous;
    QString m_text;
};

bool emptyRow(const QStringList& row)
{
    for (const QString& cell : row)
        if (!cell.trimmed().isEmpty())
            return false;
    return true;
}

// For each sheet column, the record field it fills (empty: none).
QStringList fieldsOfColumns(const QStringList& columns, const QList<ImportPair>& mapping)
{
    QStringList fields;
    for (const QString& column : columns) {
        QString field;
        for (const ImportPair& pair : mapping)
            if (pair.column.trimmed() == column.trimmed()) {
                field = pair.field;
                break;
            }
        fields << field;
    }
    return fields;
}

// A date cell read with its time of day fills a date field with the day.
QString valueFor(const TFieldsData* field, const QString& cell)
{
    static const QRegularExpression dateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}(:\\d{2})?$"));
    if (field && field->DataType == QLatin1String("D") && dateTime.match(cell.trimmed()).hasMatch())
        return cell.trimmed().left(10);
    return cell;
}

QString failureText(const QString& secondCell, const QString& reason)
{
    QString text = QStringLiteral("快递记录:") + secondCell +
                   QStringLiteral("\r\n该快递记录导入过程发生错误，没能导入到数据库中");
    if (!reason.isEmpty())
        text += QStringLiteral("\r\n") + reason;
    return text + QStringLiteral("\r\n") + QString(50, QLatin1Char('-'));
}

const TFieldsData* fieldData(const TFieldsDataArray& fields, const QString& name)
{
    for (const TFieldsData& d : fields)
        if (d.FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

} // namespace

QList<ImportPair> ReadImportMapping()
{
    QList<ImportPair> pairs;
    const std::unique_ptr<QSqlQuery> rows = OpenSQL(
        kDatabaseName, QStringLiteral("SELECT  *  FROM  KW_INTO_CLIENT_FIELD_TABLE  ORDER BY "
                                      "FIELD_ORDER"));
    while (rows->next())
        pairs << ImportPair{rows->value(QStringLiteral("TABLE_FIELD_NAME")).toString().trimmed(),
                            rows->value(QStringLiteral("EXCEL_FIELD_NAME")).toString()};
    return pairs;
}

bool StoreImportMapping(const QList<ImportPair>& pairs)
{
    // The old mapping goes only when the new one is written whole.
    InsertLock together(QSqlDatabase::database(kDatabaseName), kMappingTable);
    if (!RunSQL(kDatabaseName, QStringLiteral("DELETE FROM KW_INTO_CLIENT_FIELD_TABLE "))) {
        ShowMsg(QStringLiteral("旧的要导入的字段设置删除过程发生错误"));
        return false;
    }
    for (int k = 0; k < pairs.size(); ++k)
        if (!RunSQL(kDatabaseName,
                    QStringLiteral("INSERT INTO KW_INTO_CLIENT_FIELD_TABLE(TABLE_FIELD_NAME,"
                                   "EXCEL_FIELD_NAME,FIELD_ORDER) VALUES(%1,%2,%3)")
                        .arg(QuotedStr(pairs[k].field), QuotedStr(pairs[k].column))
                        .arg(k))) {
            ShowMsg(QStringLiteral("要导入的字段设置保存过程发生错误"));
            return false;
        }
    together.commit();
    return true;
}

RecordImport::RecordImport(const TKWQuery& list) : m_list(list) {}

ImportOutcome RecordImport::Run(const Sheet& sheet, const QList<ImportPair>& mapping)
{
    // The new records go through a list of their own with the main list's
    // rules; the main list reads them when it is loaded again.
    TKWQuery records;
    records.DatabaseName = m_list.DatabaseName;
    records.SetTableName(m_list.TableName());
    records.SQL = QStringLiteral("SELECT  *  FROM  %1 WHERE 1 = 0").arg(m_list.TableName());
    TFieldsDataArray fields = m_list.FieldsData();
    for (TFieldsData& d : fields)
        d.Control = nullptr; // no window's field takes the focus during an import
    records.SetFieldsData(fields);
    records.SetInsertData(m_list.InsertData());
    records.SetCheckData(m_list.CheckData());
    PrepareQuery(records);
    records.OpenData();

    const QStringList targets = fieldsOfColumns(sheet.columns, mapping);
    KeptMessages kept;
    ImportOutcome outcome;
    int suffix = 0;
    int handled = 0;
    // The rows of one reopening are written under one lock: one commit for
    // many rows instead of one each. A failed row is undone alone.
    std::optional<InsertLock> batch;
    QStringList batchRows;
    auto finishBatch = [&] {
        if (!batch)
            return;
        try {
            batch->commit();
        } catch (const KWError& e) {
            outcome.imported -= int(batchRows.size());
            outcome.failed += int(batchRows.size());
            for (const QString& label : std::as_const(batchRows))
                outcome.failures << failureText(label, e.message());
        }
        batch.reset();
        batchRows.clear();
    };
    for (const QStringList& row : sheet.rows) {
        if (OnProgress)
            OnProgress(handled);
        ++handled;
        if (emptyRow(row)) {
            ++outcome.emptyRows;
            continue;
        }
        QString reason;
        try {
            if (batchRows.size() >= kRowsBeforeReopen) {
                finishBatch();
                records.CloseData();
            }
            if (!records.Active())
                records.OpenData();
            if (!batch)
                batch.emplace(QSqlDatabase::database(records.DatabaseName), records.TableName());
            records.AppendData();
            const QString key = QStringLiteral("CLIENT_RECORD_ID");
            records.SetFieldText(key, records.FieldText(key) + QString::number(suffix));
            for (int c = 0; c < row.size() && c < targets.size(); ++c) {
                // An empty cell leaves the new record's default (date, status …).
                if (targets[c].isEmpty() || row[c].trimmed().isEmpty())
                    continue;
                records.SetFieldText(targets[c], valueFor(fieldData(fields, targets[c]), row[c]));
            }
            suffix = suffix >= kLastKeySuffix ? 0 : suffix + 1;
            records.SaveData();
            ++outcome.imported;
            batchRows << row.value(1);
            continue;
        } catch (const SilentAbort&) {
            reason = kept.take();
        } catch (const KWError& e) {
            reason = e.message();
        }
        if (records.Editing())
            records.CancelData();
        ++outcome.failed;
        outcome.failures << failureText(row.value(1), reason);
    }
    finishBatch();
    if (OnProgress)
        OnProgress(handled);
    return outcome;
}
