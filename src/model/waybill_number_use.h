#pragma once

#include <QHash>
#include <QString>

class QSqlDatabase;

// A waybill number (快递单号) goes on one parcel: of one courier's records
// only one holds it. Databases that hold duplicates from before keep them;
// a number written new or changed, or a record moved to another courier,
// is checked. The check runs in the transaction that writes the number,
// under the records' write lock, so two desks never both take one number.

// "订单编号 …，收件人 …" of a record, or its key when it has neither.
QString DescribeRecord(const QString& key, const QString& orderId, const QString& consignee);

// The message naming the record that holds `number`: its key, and its
// order number and receiver where it has them.
QString WaybillNumberInUseMessage(const QString& number, const QString& holderKey,
                                  const QString& orderId, const QString& consignee);

// Why `number` cannot go on the record `key` of courier `courierName`: the
// message naming the other record that holds it; empty when none does (or
// the number is empty).
QString WaybillNumberHeldElsewhere(QSqlDatabase& db, const QString& courierName,
                                   const QString& number, const QString& key);

class TKWQuery;

// The numbers an import has given so far, by courier and number: the
// records it describes, so that two rows of one file never share one.
using NumbersGiven = QHash<QString, QString>;

// Refuses (message naming the other record, abort) the current record of
// `records` when its 快递单号 is new or changed, or the record moved to
// another courier, and another record of its courier (FAST_NAME) holds the
// number, in the database or among `given`, which it joins when free.
void CheckWaybillNumberFree(const TKWQuery& records, NumbersGiven* given = nullptr);
