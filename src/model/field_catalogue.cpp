/*
 * Holds the custom-field catalogue in three forms: a built-in default list of rows, the rows
 * stored in SYS_CLIENT_FIELD_TABLE, and the column descriptions a record list is built from.
 * EnsureDefaultCatalogue writes the default rows into an empty table, and ReadCatalogue reads
 * stored rows back in FIELD_ORDER order. BuildColumnCatalogue takes such rows and places them
 * between a leading STATUS column and six trailing audit columns. FieldChoices is a separate fixed
 * list of the fields a field dialog may offer, each with its default width, display width and find
 * kind. The static lists are built once, on first call, and returned by reference.
 */
#include "model/field_catalogue.h"

#include "data/connection.h"
#include "data/helpers.h"

#include <QSqlQuery>

namespace {

// Builds a CatalogueRow from literals. Field name, type and find kind are ASCII and read as
// Latin-1, while the caption holds Chinese text and is read as UTF-8. orderType is left empty.
CatalogueRow row(int order, const char* field, const char* caption, const char* type,
                 const char* find, int width, int displayWidth)
{
    return {order,
            QString::fromLatin1(field),
            QString::fromUtf8(caption),
            QString::fromLatin1(type),
            QString::fromLatin1(find),
            width,
            displayWidth,
            QString()};
}

// Builds a visible column description for the fixed columns around the catalogue's own. The width
// defaults to 0 for the audit columns, which give none.
TFieldsData element(const char* field, const char* caption, const char* type, const char* find,
                    int width = 0)
{
    TFieldsData d;
    d.FieldName = QString::fromLatin1(field);
    d.DisplayLabel = QString::fromUtf8(caption);
    d.DataType = QString::fromLatin1(type);
    d.FindKind = QString::fromLatin1(find);
    d.DisplayWidth = width;
    d.Visible = true;
    return d;
}

} // namespace

const QList<CatalogueRow>& DefaultCatalogue()
{
    // Orders jump from 12 to 21, so ORDER BY FIELD_ORDER still puts the address and the note last.
    // FAST_MONEY has width 0, which the insert stores as it is.
    static const QList<CatalogueRow> rows{
        row(1, "CLIENT_ORDER_ID", "订单编号", "String", "T", 16, 13),
        row(2, "CLIENT_ORDER_DATE", "订单日期", "Date", "D", 17, 17),
        row(3, "CLIENT_NAME", "收件人", "String", "T", 50, 20),
        row(4, "TEXT_FIELD1", "收件单位", "String", "T", 50, 20),
        row(5, "CLIENT_HANDSET_PHONE", "收件手机", "String", "T", 50, 30),
        row(6, "CLIENT_PHONE", "收件电话", "String", "T", 30, 30),
        row(7, "CLIENT_POSTCODE", "收件邮编", "String", "T", 10, 10),
        row(8, "TEXT_FIELD2", "收件省份", "String", "DT", 50, 20),
        row(9, "TEXT_FIELD3", "收件城市", "String", "T", 50, 20),
        row(10, "FAST_NAME", "快递名称", "String", "DT", 20, 20),
        row(11, "FAST_ID", "快递单号", "String", "T", 30, 20),
        row(12, "FAST_MONEY", "快递费用", "Float", "T", 0, 10),
        row(21, "CLIENT_ADD", "收件地址", "String", "T", 160, 30),
        row(22, "TEXT_NOTE", "备注", "String", "T", 160, 80),
    };
    return rows;
}

const QList<FieldChoice>& FieldChoices()
{
    // The immediately invoked lambda builds the list once, under C++ static initialisation, and
    // every later call shares it.
    static const QList<FieldChoice> choices = [] {
        QList<FieldChoice> c;
        // Adds nine text fields, TEXT_FIELD1 to TEXT_FIELD9, captioned "1字符字段" and so on. Only the
        // ninth is 160 wide: i = 9 gives width 160, while i = 3 gives 50.
        for (int i = 1; i <= 9; ++i)
            c << FieldChoice{QStringLiteral("%1字符字段").arg(i),
                             QStringLiteral("TEXT_FIELD%1").arg(i),
                             QStringLiteral("String"),
                             i == 9 ? 160 : 50,
                             20,
                             QStringLiteral("T")};
        // Adds three date fields with width 0, display width 10 and find kind "D".
        for (int i = 1; i <= 3; ++i)
            c << FieldChoice{QStringLiteral("%1日期字段").arg(i),
                             QStringLiteral("DATE_FIELD%1").arg(i),
                             QStringLiteral("Date"),
                             0,
                             10,
                             QStringLiteral("D")};
        // Adds three numeric Float fields, found by typing ("T").
        for (int i = 1; i <= 3; ++i)
            c << FieldChoice{QStringLiteral("%1数据字段").arg(i),
                             QStringLiteral("NUMBER_FIELD%1").arg(i),
                             QStringLiteral("Float"),
                             0,
                             10,
                             QStringLiteral("T")};
        // The twelve fixed fields follow the numbered ones, so the list holds 9 + 3 + 3 + 12 = 27
        // choices.
        const struct
        {
            const char* caption;
            const char* field;
            const char* type;
            int width;
            int displayWidth;
            const char* find;
        } fixed[] = {
            {"订单编号字段", "CLIENT_ORDER_ID", "String", 20, 13, "T"},
            {"订单日期字段", "CLIENT_ORDER_DATE", "Date", 0, 10, "D"},
            {"收货人字段", "CLIENT_NAME", "String", 50, 13, "T"},
            {"收货地址字段", "CLIENT_ADD", "String", 160, 80, "T"},
            {"手机字段", "CLIENT_HANDSET_PHONE", "String", 30, 13, "T"},
            {"电话字段", "CLIENT_PHONE", "String", 30, 13, "T"},
            {"邮编字段", "CLIENT_POSTCODE", "String", 10, 7, "T"},
            {"快递公司字段", "FAST_NAME", "String", 20, 12, "DT"},
            {"快递单号字段", "FAST_ID", "String", 30, 13, "T"},
            {"快递费用字段", "FAST_MONEY", "Float", 10, 10, "T"},
            {"发货人字段", "CLIENT_EMPLOYEE_NAME", "String", 20, 13, "DT"},
            {"备注字段", "TEXT_NOTE", "String", 160, 80, "T"},
        };
        // Each fixed field is converted the same way as in row(): the caption as UTF-8, the rest
        // as Latin-1.
        for (const auto& f : fixed)
            c << FieldChoice{QString::fromUtf8(f.caption),
                             QString::fromLatin1(f.field),
                             QString::fromLatin1(f.type),
                             f.width,
                             f.displayWidth,
                             QString::fromLatin1(f.find)};
        return c;
    }();
    return choices;
}

QList<CatalogueRow> ReadCatalogue()
{
    QList<CatalogueRow> rows;
    auto query = OpenSQL(kDatabaseName, QStringLiteral("SELECT  *  FROM  SYS_CLIENT_FIELD_TABLE "
                                                       "ORDER BY FIELD_ORDER"));
    while (query->next()) {
        // Every column is read as text, and the numeric ones are converted with toInt. A NULL or
        // non-numeric width therefore becomes 0.
        auto text = [&query](const char* column) {
            return query->value(QString::fromLatin1(column)).toString();
        };
        rows << CatalogueRow{text("FIELD_ORDER").toInt(),
                             text("FIELD_NAME"),
                             text("FIELD_DISPLAY_NAME"),
                             text("FIELD_TYPE"),
                             text("FIELD_FIND_TYPE"),
                             text("FIELD_WIDTH").toInt(),
                             text("FIELD_DISPLAY_WIDTH").toInt(),
                             text("FIELD_ORDER_TYPE")};
    }
    return rows;
}

bool EnsureDefaultCatalogue()
{
    // A single existing row is enough to leave the table untouched, so the defaults go only into
    // an entirely empty table.
    if (GetSQLNumber(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM SYS_CLIENT_FIELD_TABLE")) >
        0)
        return true;
    // Rows are inserted one at a time. The first RunSQL that fails returns false at once, and the
    // rows after it are not attempted.
    for (const CatalogueRow& r : DefaultCatalogue())
        if (!RunSQL(
                kDatabaseName,
                QStringLiteral("INSERT INTO SYS_CLIENT_FIELD_TABLE(FIELD_NAME,FIELD_DISPLAY_NAME,"
                               "FIELD_TYPE,FIELD_WIDTH,FIELD_DISPLAY_WIDTH,FIELD_FIND_TYPE,"
                               "FIELD_ORDER) VALUES(%1,%2,%3,%4,%5,%6,%7)")
                    .arg(QuotedStr(r.fieldName), QuotedStr(r.displayName), QuotedStr(r.fieldType))
                    .arg(r.width)
                    .arg(r.displayWidth)
                    .arg(QuotedStr(r.findType))
                    .arg(r.order)))
            return false;
    return true;
}

// Any type other than Integer, Float or Date falls to "C", including "String" and an empty type.
QString TypeLetter(const QString& fieldType)
{
    if (fieldType == QLatin1String("Integer") || fieldType == QLatin1String("Float"))
        return QStringLiteral("N");
    if (fieldType == QLatin1String("Date"))
        return QStringLiteral("D");
    return QStringLiteral("C");
}

TFieldsDataArray BuildColumnCatalogue(const QList<CatalogueRow>& rows)
{
    // The print-status column always comes first. It carries its two allowed values separated by
    // ";", a footer caption, and a required mark.
    TFieldsData status = element("STATUS", "打单状态", "C", "B", 8);
    status.Choices = QStringLiteral("未打单;已打单");
    status.FooterKind = QStringLiteral("合计");
    status.Required = true;
    TFieldsDataArray columns{status};
    for (const CatalogueRow& r : rows) {
        TFieldsData d;
        d.FieldName = r.fieldName;
        d.DisplayLabel = r.displayName;
        d.DisplayWidth = r.displayWidth;
        d.DataType = TypeLetter(r.fieldType);
        d.FindKind = r.findType;
        d.Visible = true;
        // Numeric columns get an "@Sum" footer. A non-numeric CLIENT_ORDER_ID gets "@Count"
        // instead, so the footer counts orders.
        if (d.DataType == QLatin1String("N"))
            d.FooterKind = QStringLiteral("@Sum");
        else if (r.fieldName == QLatin1String("CLIENT_ORDER_ID"))
            d.FooterKind = QStringLiteral("@Count");
        columns << d;
    }
    // Six audit columns, holding who and when for printing, creating and editing, always close the
    // list. The result therefore has rows.size() + 7 columns.
    columns << element("VERIFY_NAME", "打单人员", "C", "T")
            << element("VERIFY_DATE", "打单日期", "D", "D")
            << element("CREATE_NAME", "建档人员", "C", "T")
            << element("CREATE_DATE", "建档日期", "D", "D")
            << element("EDIT_NAME", "修改人员", "C", "T")
            << element("EDIT_DATE", "修改日期", "D", "D");
    return columns;
}
