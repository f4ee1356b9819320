#include "import/record_import.h"

#include "data/connection.h"
#include "data/dates.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "data/write_lock.h"
#include "frame/window_family.h"
#include "model/address_fill.h"
#include "model/courier.h"
#include "model/shipment_rules.h"
#include "model/waybill_number_use.h"
#include "platform/prompts.h"

#include <QFont>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTime>
#include <cmath>
#include <memory>
#include <optional>

namespace {

const QString kMappingTable = QStringLiteral("KW_INTO_CLIENT_FIELD_TABLE");
// Rows written together: a few statements and one commit for all of them.
// The list reopens after each batch, so it keeps few rows in memory.
constexpr int kRowsPerBatch = 100;
constexpr int kLastKeySuffix = 9999;

bool emptyRow(const SheetRow& row)
{
    for (const auto& cell : row.cells())
        if (!cell.second.trimmed().isEmpty())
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

// A refusal of one cell, told with its place in the workbook.
struct CellFailure
{
    int column = -1; // -1: the row as a whole
    QString reason;
    bool showValue = true;
};

// A date cell as the day it names. `checkDay`: whether it must be a day
// of the calendar here ("2026-02-30" and "0000-00-00" are none); a field the
// list knows as a date is checked by the list's rules when saved.
std::optional<QString> dateFor(const QString& text, bool checkDay, QString* reason)
{
    static const QRegularExpression dateTime(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[ T](.*)$"));
    QString day = text;
    if (const QRegularExpressionMatch m = dateTime.match(text); m.hasMatch()) {
        const QString time = m.captured(2);
        if (!QTime::fromString(time, QStringLiteral("HH:mm")).isValid() &&
            !QTime::fromString(time, QStringLiteral("HH:mm:ss")).isValid()) {
            *reason = InvalidDateMessage();
            return std::nullopt;
        }
        day = m.captured(1);
    }
    if (checkDay && !ParseUserDate(day).isValid()) {
        *reason = InvalidDateMessage();
        return std::nullopt;
    }
    return day;
}

// The value a cell gives its field, trimmed as typed text is; nothing
// (and the reason) when the field's type cannot take it. A date cell read
// with its time of day fills a date field with the day, but only when
// that time exists. A date column of the table takes only days, also
// when the list does not know its field as a date.
std::optional<QString> valueFor(const TFieldsData* field, bool dateColumn, const QString& cell,
                                QString* reason)
{
    const QString text = cell.trimmed();
    const bool listedDate = field && field->DataType == QLatin1String("D");
    if (dateColumn || listedDate)
        return dateFor(text, !listedDate, reason);
    if (!field)
        return text;
    if (field->DataType == QLatin1String("N")) {
        // Plain digits only: "NaN", "inf" or "1,000" would be stored as
        // something else than they say.
        static const QRegularExpression number(
            QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d{1,3})?$"));
        bool ok = false;
        const double value = number.match(text).hasMatch() ? text.toDouble(&ok) : 0;
        if (!ok || !std::isfinite(value)) {
            *reason = field->DisplayLabel + QStringLiteral("是错误的数据");
            return std::nullopt;
        }
    }
    return text;
}

// "快递记录:" with the row's second cell, or its row number when that
// cell is empty; then the column that failed and its value.
QString failureText(const Sheet& sheet, int index, const CellFailure& failure)
{
    const int excelRow = index + 2; // the first row holds the column names
    const QString rowName = QStringLiteral("第%1行").arg(excelRow);
    const QString second = sheet.rows.at(index).value(1).trimmed();
    QString text = QStringLiteral("快递记录:") + (second.isEmpty() ? rowName : second) +
                   QStringLiteral("\r\n该快递记录导入过程发生错误，没能导入到数据库中");
    if (failure.column >= 0) {
        text += QStringLiteral("\r\n") + rowName + u' ' + sheet.columns.value(failure.column) +
                QStringLiteral(": ") + failure.reason;
        if (failure.showValue) {
            QString value = sheet.rows.at(index).value(failure.column).trimmed();
            if (value.size() > 40)
                value = value.left(40) + QStringLiteral("…");
            text += QStringLiteral(" (内容: ") + value + u')';
        }
    } else if (!failure.reason.isEmpty()) {
        text += QStringLiteral("\r\n") + rowName + QStringLiteral(": ") + failure.reason;
    }
    return text + QStringLiteral("\r\n") + QString(50, QLatin1Char('-'));
}

const TFieldsData* fieldData(const TFieldsDataArray& fields, const QString& name)
{
    for (const TFieldsData& d : fields)
        if (d.FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// The address cell of the new record read as a pasted block (see
// RecordImport::SplitAddresses). Nothing changes when a part would replace
// what the row's own columns gave, or when some of the cell fits no part,
// so no value is lost.
void SplitAddressCell(TKWQuery& record)
{
    const QString address = QStringLiteral("CLIENT_ADD");
    if (!record.HasField(address) || record.FieldText(address).trimmed().isEmpty())
        return;
    const AddressBlock block = ReadAddressBlock(record.FieldText(address));
    if (!block.unused.isEmpty())
        return;
    QList<std::pair<QString, QString>> parts;
    for (const auto& [field, value] : RecordFieldsOf(block)) {
        if (field == address)
            continue;
        if (!record.HasField(field))
            return;
        const QString own = record.FieldText(field).trimmed();
        if (!own.isEmpty() && own != value)
            return;
        parts << std::pair{field, value};
    }
    parts << std::pair{address, AddressLine(block.parts)};
    for (const auto& [field, value] : parts)
        record.SetFieldText(field, value);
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
    // A refusal names its field: the row's message names the column it came from.
    QString refusedField;
    QObject::connect(&records, &TKWQuery::fieldRefused, &records,
                     [&refusedField](const QString& field) { refusedField = field; });
    const TFieldsDataArray& fields = m_list.FieldsData();
    records.SetFieldsData(fields);
    ConfigureShipmentRules(records, SessionShipmentRuleOptions(),
                           std::make_shared<ShipmentSaveRun>());
    PrepareQuery(records);
    records.OpenData();

    const QStringList targets = fieldsOfColumns(sheet.columns, mapping);
    QSet<QString> dateColumns; // by the table, whatever the window's fields say
    for (const TKWField& f : records.Fields())
        if (f.type == ColumnType::Date)
            dateColumns.insert(f.name.toUpper());
    // The column a refused field was filled from, in the row at hand.
    auto columnOf = [&targets](const SheetRow& row, const QString& field) {
        for (const auto& [c, text] : row.cells())
            if (targets.value(c).compare(field, Qt::CaseInsensitive) == 0 &&
                !text.trimmed().isEmpty())
                return c;
        return -1;
    };
    const bool batched = records.CanBatch();
    KeptMessages kept;
    ImportOutcome outcome;
    QMap<int, QString> failures; // by row, listed in sheet order
    // The rows of one batch are written under one lock: one commit for many
    // rows instead of one each. A failed row is undone alone.
    std::optional<InsertLock> batch;
    QList<int> stored; // rows of the open batch written so far
    struct Saved
    {
        int index;
        int suffix;
    };
    QList<Saved> saved; // rows of the open batch waiting in the record set

    // Fills a new record from a row and saves it; lists the row when that
    // fails. `reachedSave`: the row got as far as saving (its key suffix is used).
    auto saveRow = [&](int index, int suffix, bool* reachedSave = nullptr) {
        const SheetRow& row = sheet.rows.at(index);
        CellFailure failure;
        refusedField.clear();
        try {
            if (!records.Active())
                records.OpenData();
            if (!batch)
                batch.emplace(QSqlDatabase::database(records.DatabaseName), records.TableName());
            records.AppendData();
            const QString key = QStringLiteral("CLIENT_RECORD_ID");
            records.SetFieldText(key, records.FieldText(key) + QString::number(suffix));
            for (const auto& [c, cell] : row.cells()) {
                // An empty cell leaves the new record's default (date, status …).
                if (targets.value(c).isEmpty() || cell.trimmed().isEmpty())
                    continue;
                failure.column = c;
                if (sheet.longNumbers.contains({index, c})) {
                    failure.reason = QStringLiteral("数字超过15位，请在Excel中设为文本格式");
                    failure.showValue = false;
                    break;
                }
                const std::optional<QString> value =
                    valueFor(fieldData(fields, targets[c]),
                             dateColumns.contains(targets[c].toUpper()), cell, &failure.reason);
                if (!value)
                    break;
                records.SetFieldText(targets[c], *value);
            }
            if (failure.reason.isEmpty()) {
                failure.column = -1;
                if (SplitAddresses)
                    SplitAddressCell(records);
                if (reachedSave)
                    *reachedSave = true;
                records.SaveData();
                return true;
            }
        } catch (const SilentAbort&) {
            failure.reason = kept.take();
        } catch (const KWError& e) {
            failure.reason = e.message();
        }
        // A refusal that names a field names the column it came from.
        if (!refusedField.isEmpty())
            failure.column = columnOf(row, refusedField);
        if (records.Editing())
            records.CancelData();
        failures.insert(index, failureText(sheet, index, failure));
        return false;
    };
    // Writes the batch's waiting rows; a row the batch cannot take is saved
    // alone, which tells why it fails if it does.
    auto writeSaved = [&] {
        if (saved.isEmpty())
            return;
        const QList<int> left = records.WriteBatch();
        for (int i = 0; i < saved.size(); ++i)
            if (!left.contains(i))
                stored << saved[i].index;
        records.Batched = false;
        for (int i : left)
            if (saveRow(saved[i].index, saved[i].suffix))
                stored << saved[i].index;
        records.Batched = true;
        saved.clear();
    };
    auto finishBatch = [&] {
        writeSaved();
        if (!batch)
            return;
        try {
            batch->commit();
            outcome.imported += int(stored.size());
        } catch (const KWError& e) {
            for (int index : std::as_const(stored))
                failures.insert(index, failureText(sheet, index, {-1, e.message()}));
        }
        batch.reset();
        stored.clear();
        records.CloseData();
    };
    records.Batched = batched;
    int suffix = 0;
    int handled = 0;
    for (int index = 0; index < sheet.rows.size(); ++index) {
        if (OnProgress)
            OnProgress(handled);
        ++handled;
        if (emptyRow(sheet.rows.at(index))) {
            ++outcome.emptyRows;
            continue;
        }
        if (stored.size() + saved.size() >= kRowsPerBatch)
            finishBatch();
        const int rowSuffix = suffix;
        bool reachedSave = false;
        const bool ok = saveRow(index, rowSuffix, &reachedSave);
        if (reachedSave)
            suffix = suffix >= kLastKeySuffix ? 0 : suffix + 1;
        if (ok && batched)
            saved << Saved{index, rowSuffix};
        else if (ok)
            stored << index;
    }
    finishBatch();
    outcome.failed = int(failures.size());
    outcome.failures = failures.values();
    if (OnProgress)
        OnProgress(handled);
    return outcome;
}
