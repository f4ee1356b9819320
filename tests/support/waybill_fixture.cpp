#include "waybill_fixture.h"

#include "data/record_set.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

WaybillCourier ShunfengCourier(const QString& fastId)
{
    WaybillCourier courier;
    courier.fastId = fastId;
    courier.name = QStringLiteral("顺丰速运");
    courier.widthMm = 230;
    courier.heightMm = 127;
    return courier;
}

void InsertRow(const QString& table, const QVariantMap& columns)
{
    const QStringList marks(columns.size(), QStringLiteral("?"));
    QSqlQuery q(QSqlDatabase::database(kDatabaseName));
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                          .arg(table, columns.keys().join(u','), marks.join(u','))));
    for (const QVariant& value : columns)
        q.addBindValue(value);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

void AddLayoutRow(const QString& fastId, const QString& id, QVariantMap columns)
{
    columns.insert(QStringLiteral("FIELD_RECORD_ID"), id);
    columns.insert(QStringLiteral("FAST_ID"), fastId);
    if (!columns.contains(QStringLiteral("FIELD_TABLE_NAME")))
        columns.insert(QStringLiteral("FIELD_TABLE_NAME"),
                       QStringLiteral("SYS_CLIENT_FIELD_TABLE"));
    InsertRow(QStringLiteral("KW_FAST_NAME_PRINT_TABLE"), columns);
}

void AddRecord(const QString& key, QVariantMap columns)
{
    columns.insert(QStringLiteral("CLIENT_RECORD_ID"), key);
    if (!columns.contains(QStringLiteral("STATUS")))
        columns.insert(QStringLiteral("STATUS"), QStringLiteral("未打单"));
    InsertRow(QStringLiteral("KW_CLIENT_TABLE"), columns);
}

void GrantRights(const QString& user, int program, const QStringList& rights)
{
    QVariantMap columns{{QStringLiteral("USE_ID"), user},
                        {QStringLiteral("COMPOSE_ID"), 1},
                        {QStringLiteral("PROGRAM_ID"), program}};
    for (const QString& right : rights)
        columns.insert(right, QStringLiteral("是"));
    InsertRow(QStringLiteral("SYS_RIGHT_TABLE"), columns);
}

void OpenRecords(TKWQuery& records, const QString& verifier, const QString& date,
                 const QString& connection)
{
    records.DatabaseName = connection;
    records.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    records.SQL = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE ORDER BY CLIENT_RECORD_ID");
    records.VerifyName = verifier;
    records.VerifyDate = date;
    records.OpenData();
}
