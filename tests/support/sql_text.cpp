#include "sql_text.h"

#include "data/connection.h"
#include "data/helpers.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

QString text(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return v.toDateTime().date().toString(Qt::ISODate);
    default:
        return v.toString();
    }
}

} // namespace

QString RowText(const QString& sql)
{
    auto query = OpenSQL(kDatabaseName, sql);
    if (!query->next())
        return {};
    QStringList columns;
    for (int i = 0; i < query->record().count(); ++i)
        columns << text(query->value(i));
    return columns.join(QLatin1Char('|'));
}

QStringList ColumnText(const QString& sql)
{
    auto query = OpenSQL(kDatabaseName, sql);
    QStringList rows;
    while (query->next())
        rows << text(query->value(0));
    return rows;
}
