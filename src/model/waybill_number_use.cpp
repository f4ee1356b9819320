#include "model/waybill_number_use.h"

#include "data/errors.h"
#include "data/record_set.h"
#include "platform/prompts.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

QString DescribeRecord(const QString& key, const QString& orderId, const QString& consignee)
{
    QStringList record;
    if (!orderId.trimmed().isEmpty())
        record << QStringLiteral("订单编号 ") + orderId.trimmed();
    if (!consignee.trimmed().isEmpty())
        record << QStringLiteral("收件人 ") + consignee.trimmed();
    if (record.isEmpty())
        record << QStringLiteral("纪录编号 ") + key;
    return record.join(QStringLiteral("，"));
}

QString WaybillNumberInUseMessage(const QString& number, const QString& holderKey,
                                  const QString& orderId, const QString& consignee)
{
    QString holder = holderKey;
    if (!orderId.trimmed().isEmpty() || !consignee.trimmed().isEmpty())
        holder += QStringLiteral("（%1）").arg(DescribeRecord(holderKey, orderId, consignee));
    return QStringLiteral("快递单号 %1 已用于快件记录 %2，同一快递的快递单号不能重复")
        .arg(number, holder);
}

QString WaybillNumberHeldElsewhere(QSqlDatabase& db, const QString& courierName,
                                   const QString& number, const QString& key)
{
    const QString wanted = number.trimmed();
    if (wanted.isEmpty())
        return {};
    // By the number first: its index finds the few rows, the courier sorts them.
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT CLIENT_RECORD_ID, CLIENT_ORDER_ID, CLIENT_NAME, FAST_NAME FROM KW_CLIENT_TABLE "
        "WHERE FAST_ID = ? AND CLIENT_RECORD_ID <> ?"));
    query.addBindValue(wanted);
    query.addBindValue(key);
    if (!query.exec())
        throw DatabaseError::fromSqlError(query.lastError());
    while (query.next()) {
        if (query.value(3).toString().trimmed() != courierName.trimmed())
            continue;
        return WaybillNumberInUseMessage(wanted, query.value(0).toString(),
                                         query.value(1).toString(), query.value(2).toString());
    }
    return {};
}

void CheckWaybillNumberFree(const TKWQuery& records, NumbersGiven* given)
{
    const auto text = [&records](const char* field) {
        return records.FieldText(QLatin1String(field)).trimmed();
    };
    const QString number = text("FAST_ID");
    const QString courier = text("FAST_NAME");
    if (number.isEmpty())
        return;
    if (records.State() != TDataSetState::dsInsert &&
        records.StoredText(QStringLiteral("FAST_ID")).trimmed() == number &&
        records.StoredText(QStringLiteral("FAST_NAME")).trimmed() == courier)
        return;
    const QString key = text("CLIENT_RECORD_ID");
    const QString slot = courier + QLatin1Char('\n') + number;
    QString held;
    if (given && given->contains(slot))
        held = given->value(slot);
    if (held.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(records.DatabaseName);
        held = WaybillNumberHeldElsewhere(db, courier, number, key);
    }
    if (!held.isEmpty()) {
        ShowMsg(held);
        Abort();
    }
    if (given)
        given->insert(slot, WaybillNumberInUseMessage(number, key, text("CLIENT_ORDER_ID"),
                                                      text("CLIENT_NAME")));
}
