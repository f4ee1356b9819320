/*
 * Reads and writes KW_PRINT_LOG_TABLE. Insert and removal use the caller's database handle and
 * throw DatabaseError on failure, so they fit inside the caller's write. LastPrintOf and
 * ReprintQuestion turn the newest row into the reprint question. PrintLogStatement builds the
 * listing query from a filter, and the remaining functions supply ids, the host name, column
 * captions and reprint reasons.
 */
#include "model/print_log.h"

#include "data/dates.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>
#include <QVariant>

namespace {

// Turns a failed exec into a thrown DatabaseError that carries the driver's error.
void exec(QSqlQuery& query)
{
    if (!query.exec())
        throw DatabaseError::fromSqlError(query.lastError());
}

} // namespace

QString NewPrintLogId()
{
    // Returns a random UUID without braces, so ids written on different desks do not clash in
    // practice.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString PrintDeskName()
{
    return QSysInfo::machineHostName();
}

void InsertPrintLog(QSqlDatabase& db, const PrintLogEntry& entry)
{
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO KW_PRINT_LOG_TABLE (PRINT_LOG_ID, CLIENT_RECORD_ID, CLIENT_ORDER_ID, "
        "CLIENT_NAME, FAST_ID, FAST_NAME, PRINT_USER, PRINTER_NAME, PRINT_DATE, PRINT_TIME, "
        "PRINT_COPIES, PRINT_KIND, PRINT_REASON, PRINT_JOB, PRINT_DESK) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Values are bound by position, in the exact order of the column list. PRINT_DATE receives the
    // date alone and PRINT_TIME the full timestamp, which is what date filters compare against.
    for (const QVariant& value :
         {QVariant(entry.id), QVariant(entry.recordKey), QVariant(entry.orderId),
          QVariant(entry.clientName), QVariant(entry.fastId), QVariant(entry.fastName),
          QVariant(entry.user), QVariant(entry.printer),
          QVariant(entry.time.toString(QStringLiteral("yyyy-MM-dd"))),
          QVariant(entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
          QVariant(entry.copies), QVariant(entry.kind), QVariant(entry.reason), QVariant(entry.job),
          QVariant(entry.desk)})
        insert.addBindValue(value);
    exec(insert);
}

void RemovePrintLog(QSqlDatabase& db, const QString& id)
{
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM KW_PRINT_LOG_TABLE WHERE PRINT_LOG_ID = ?"));
    remove.addBindValue(id);
    exec(remove);
}

LastPrint LastPrintOf(const QString& connection, const QString& recordKey, const QString& verifier,
                      const QString& verified)
{
    // Rows come newest first by PRINT_TIME. As text in the yyyy-MM-dd HH:mm:ss form, the
    // timestamps sort in time order. Only the first row is read.
    auto newest =
        OpenSQL(connection, QStringLiteral("SELECT PRINT_TIME, PRINT_USER, PRINTER_NAME FROM "
                                           "KW_PRINT_LOG_TABLE WHERE CLIENT_RECORD_ID = %1 "
                                           "ORDER BY PRINT_TIME DESC")
                                .arg(QuotedStr(recordKey)));
    if (newest->next())
        return {newest->value(0).toString().left(16), newest->value(1).toString(),
                newest->value(2).toString()};
    // Without a log row, the record's own verifier and date are used, and the printer stays empty.
    return {verified, verifier, {}};
}

QString ReprintQuestion(const LastPrint& last)
{
    // Only what is known is said: a record an older version printed may
    // carry neither its printer nor its user or date.
    QString question = QStringLiteral("该记录已");
    // Each part is trimmed first, so whitespace-only parts count as unknown. With all three empty,
    // the question is just the opening words plus the closing words.
    if (!last.when.trimmed().isEmpty())
        question += QStringLiteral("于 %1 ").arg(last.when.trimmed());
    if (!last.user.trimmed().isEmpty())
        question += QStringLiteral("由 %1 ").arg(last.user.trimmed());
    if (!last.printer.trimmed().isEmpty())
        question += QStringLiteral("在 %1 ").arg(last.printer.trimmed());
    return question + QStringLiteral("打印过，是否重打？");
}

QString PrintLogStatement(const PrintLogFilter& filter)
{
    QStringList where;
    // An invalid date leaves that end of the range open. Each condition that is set is joined with
    // AND.
    if (filter.from.isValid())
        where << QStringLiteral("PRINT_DATE >= ") + SqlDate(DateText(filter.from));
    if (filter.to.isValid())
        where << QStringLiteral("PRINT_DATE <= ") + SqlDate(DateText(filter.to));
    if (!filter.recordKey.isEmpty())
        where << QStringLiteral("CLIENT_RECORD_ID = ") + QuotedStr(filter.recordKey);
    // The condition is a raw WHERE fragment, wrapped in parentheses so an OR inside it stays
    // within its own AND term.
    if (!filter.condition.isEmpty())
        where << QLatin1Char('(') + filter.condition + QLatin1Char(')');
    QString sql = QStringLiteral("SELECT * FROM KW_PRINT_LOG_TABLE");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // PRINT_LOG_ID breaks ties between rows with the same time, so the order is stable.
    return sql + QStringLiteral(" ORDER BY PRINT_TIME DESC, PRINT_LOG_ID");
}

QList<std::pair<QString, QString>> PrintLogColumns()
{
    const std::pair<const char*, const char*> columns[] = {
        {"PRINT_TIME", "打印时间"},      {"CLIENT_RECORD_ID", "记录编号"},
        {"CLIENT_ORDER_ID", "发件编号"}, {"CLIENT_NAME", "收件人"},
        {"FAST_NAME", "快递名称"},       {"PRINT_KIND", "打印类别"},
        {"PRINT_REASON", "重打原因"},    {"PRINT_USER", "打印人员"},
        {"PRINTER_NAME", "打印机"},      {"PRINT_COPIES", "份数"},
        {"PRINT_DESK", "电脑名称"},      {"PRINT_JOB", "打印任务或文件"},
        {"PRINT_DATE", "打印日期"}};
    QList<std::pair<QString, QString>> out;
    for (const auto& [name, caption] : columns)
        out.append({QString::fromLatin1(name), QString::fromUtf8(caption)});
    return out;
}

int ReprintReasonBytes()
{
    // Dereferences FindColumn's result, so PRINT_REASON must exist in kPrintLogTable's schema.
    return FindColumn(kPrintLogTable, QStringLiteral("PRINT_REASON"))->width;
}

const QStringList& ReprintReasons()
{
    static const QStringList reasons{
        QStringLiteral("卡纸"),
        QStringLiteral("打印位置不对"),
        QStringLiteral("快递单损坏或丢失"),
        QStringLiteral("快递单信息有误已改正"),
        QStringLiteral("换快递公司"),
        QStringLiteral("客户要求补打"),
    };
    return reasons;
}
