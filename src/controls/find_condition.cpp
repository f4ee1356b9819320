#include "controls/find_condition.h"

#include "data/helpers.h"

#include <QDate>
#include <QLocale>

namespace {

bool isNumberText(const QString& text)
{
    bool ok = false;
    QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

// '%v%' with the pattern characters taken as they are.
QString likePattern(QString value)
{
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    value.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QuotedStr(QLatin1Char('%') + value + QLatin1Char('%')) + QStringLiteral(" ESCAPE '\\'");
}

// col op v: Like '%v%', quoted for text, a checked number otherwise.
FindPiece general(const FindInput& in, const QString& column, const QString& value)
{
    if (in.op.compare(QLatin1String("Like"), Qt::CaseInsensitive) == 0)
        return {column + QStringLiteral(" Like ") + likePattern(value), value, {}};
    if (in.field.DataType == QLatin1String("C") || in.field.DataType.isEmpty())
        return {column + QLatin1Char(' ') + in.op + QLatin1Char(' ') + QuotedStr(value), value, {}};
    if (!isNumberText(value))
        return {{}, {}, in.field.DisplayLabel + QStringLiteral("是错误的数据")};
    return {column + QLatin1Char(' ') + in.op + QLatin1Char(' ') + value.trimmed(), value, {}};
}

FindPiece dateCondition(const FindInput& in, const QString& column)
{
    if (in.value.isEmpty())
        return {{}, {}, QStringLiteral("必须有一个查找的日期")};
    const QDate date = QDate::fromString(in.value, QStringLiteral("yyyy-MM-dd"));
    if (in.value.size() != 10 || !date.isValid())
        return {
            {}, {}, QStringLiteral("错误的日期格式,正确的日期格式如2000年8月8日是:“2000-08-08”")};
    if (in.field.DataType == QLatin1String("C"))
        return {column + QLatin1Char(' ') + in.op + QLatin1Char(' ') + QuotedStr(in.value),
                in.value,
                {}};
    return {QStringLiteral("(10000 * EXTRACT(YEAR FROM %1) +100 * EXTRACT(Month FROM %1)) + "
                           "EXTRACT(DAY FROM %1) %2 %3")
                .arg(column, in.op, date.toString(QStringLiteral("yyyyMMdd"))),
            in.value,
            {}};
}

} // namespace

FindPiece BuildFindCondition(const FindInput& in)
{
    if (in.field.FieldName.isEmpty())
        return {{}, {}, QStringLiteral("必须有一个查找字段")};
    if (in.op.isEmpty())
        return {{}, {}, QStringLiteral("必须有一个查找关系")};
    const QString& kind = in.field.FindKind;
    const QString& column = in.field.FieldName;
    auto is = [&kind](std::initializer_list<const char*> kinds) {
        for (const char* k : kinds)
            if (kind == QLatin1String(k))
                return true;
        return false;
    };
    // Kinds whose fragment opens a parenthesis elsewhere close it here.
    const QString close =
        is({"LS", "BLS", "LT", "LDT", "ELS", "DLS"}) ? QStringLiteral(") ") : QString();
    if (is({"T", "LS", "LT", "B", "BLS", "S", "DT", "DSF", "LDT"})) {
        if (in.value.isEmpty())
            return {{}, {}, QStringLiteral("必须有一个查找的值")};
        FindPiece piece = general(in, column, in.value);
        if (piece.failure.isEmpty())
            piece.sql += close;
        return piece;
    }
    if (kind == QLatin1String("Y")) {
        if (in.year.isEmpty())
            return {{}, {}, QStringLiteral("必须有一个查找的年份")};
        if (in.year.size() != 4 || !isNumberText(in.year))
            return {{}, {}, QStringLiteral("错误的年份,正确的年份如2000年是:“2000”")};
        if (in.month.isEmpty())
            return {{}, {}, QStringLiteral("必须有一个查找的月份")};
        if (in.month.size() != 2 || !isNumberText(in.month))
            return {{}, {}, QStringLiteral("错误的月份,正确的月份如8月是:“08”")};
        const QString shown = in.year + QStringLiteral("年") + in.month + QStringLiteral("月");
        if (in.field.DataType == QLatin1String("C"))
            return {
                column + QLatin1Char(' ') + in.op + QLatin1Char(' ') + QuotedStr(shown), shown, {}};
        return {QStringLiteral("100 * EXTRACT(YEAR FROM %1) + EXTRACT(MONTH FROM %1) %2 %3")
                    .arg(column, in.op)
                    .arg(in.year.toInt() * 100 + in.month.toInt()),
                shown,
                {}};
    }
    if (kind == QLatin1String("D"))
        return dateCondition(in, column);
    if (kind == QLatin1String("DLS")) {
        FindPiece piece = dateCondition(in, in.field.Choices);
        if (piece.failure.isEmpty())
            piece.sql = column + QLatin1Char(' ') + piece.sql + close;
        return piece;
    }
    if (kind == QLatin1String("BT")) {
        if (in.value.isEmpty())
            return {{}, {}, QStringLiteral("必须有一个查找的值")};
        return {column + QStringLiteral(" LIKE ") + likePattern(in.value), in.value, {}};
    }
    if (is({"ES", "ESB", "ELS"})) {
        if (in.pickedId.isEmpty())
            return {{}, {}, QStringLiteral("必须从弹出的窗口里选择一个值")};
        if (in.value != in.pickedText)
            return {{}, {}, QStringLiteral("选择出来的值不能改变")};
        FindPiece piece = general(in, in.field.Choices, in.pickedId);
        piece.shownValue = in.value;
        if (piece.failure.isEmpty())
            piece.sql += close;
        return piece;
    }
    // The pop-up kinds whose window writes the fragment: none of this
    // program's windows has such a pop-up.
    return {{}, {}, QStringLiteral("必须从弹出的窗口里选择一个值")};
}
