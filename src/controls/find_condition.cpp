/*
 * Turns one find-window entry into an SQL WHERE fragment and the value to display, or into a
 * refusal message. The shape depends on the field's FindKind and DataType. BuildFindCondition
 * first checks the field and relation, then dispatches. Plain comparisons go through general and
 * comparison, year-month and date kinds through EXTRACT arithmetic or quoted text, and "DS"
 * through a sub-select. Kinds filled from a pop-up use the id it returned. CleanFindText reduces
 * pasted list text to its value part within 200 GBK bytes, and FindOperator maps relation captions
 * to operators.
 */
#include "controls/find_condition.h"

#include "data/helpers.h"
#include "platform/gbk.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool isDigits(const QString& text)
{
    // Only ASCII 0–9 count; QChar::isDigit would also take digits of other scripts.
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// A number as it goes into a statement: sign, digits and one point only
// ("1,000", "1e3", "nan" and "inf" are refused, every engine reads the
// rest alike), without leading or trailing zeros. Empty when it is no number.
QString canonicalNumber(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    // At least one digit is needed in the whole or fraction part, so "." and "-" alone are
    // refused.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return {};
    QString whole = m.captured(2);
    // For example, "-007.50" becomes whole part "7" and fraction "5", then "-7.5". ".5" gets the
    // whole part "0" and becomes "0.5". "+5" loses its plus.
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString fraction = m.captured(3);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString number = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    // Only a minus is kept, and not on zero: "-0.0" becomes "0".
    if (m.captured(1) == QLatin1String("-") && number != QLatin1String("0"))
        number.prepend(QLatin1Char('-'));
    return number;
}

enum class Match { Anywhere, Prefix };

// '%v%' (or 'v%') with the pattern characters taken as they are.
QString likePattern(QString value, Match match = Match::Anywhere)
{
    // The backslash is doubled first, so the escapes added next for % and _ are not doubled again.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    value.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    const QString lead = match == Match::Anywhere ? QStringLiteral("%") : QString();
    // For example, "5%_a" with Anywhere gives '%5\%\_a%' ESCAPE '\', and with Prefix gives
    // '5\%\_a%' ESCAPE '\'.
    return QuotedStr(lead + value + QLatin1Char('%')) + QStringLiteral(" ESCAPE '\\'");
}

bool isLike(const QString& op)
{
    return op.compare(QLatin1String("Like"), Qt::CaseInsensitive) == 0;
}

// op v: Like '%v%', quoted for text and dates, a checked number otherwise.
FindPiece comparison(const FindInput& in, const QString& op, const QString& value,
                     Match match = Match::Anywhere)
{
    // Like ignores the data type, so a numeric field also gets a text pattern.
    if (isLike(op))
        return {QStringLiteral("Like ") + likePattern(value, match), value, {}};
    const QString& type = in.field.DataType;
    // Text ("C"), date ("D") and fields without a type are quoted; every other type must pass
    // canonicalNumber.
    if (type == QLatin1String("C") || type == QLatin1String("D") || type.isEmpty())
        return {op + QLatin1Char(' ') + QuotedStr(value), value, {}};
    const QString number = canonicalNumber(value);
    if (number.isEmpty())
        return {{}, {}, in.field.DisplayLabel + QStringLiteral("是错误的数据")};
    return {op + QLatin1Char(' ') + number, value, {}};
}

// col op v.
FindPiece general(const FindInput& in, const QString& column, const QString& value,
                  Match match = Match::Anywhere, const QString& op = {})
{
    // A non-empty op overrides the chosen relation; the "BF" kind uses it to force "=".
    FindPiece piece = comparison(in, op.isEmpty() ? in.op : op, value, match);
    if (piece.failure.isEmpty())
        piece.sql = column + QLatin1Char(' ') + piece.sql;
    return piece;
}

QString withAlias(const TFieldsData& d, const QString& column)
{
    return d.TableAlias.isEmpty() ? column : d.TableAlias + QLatin1Char('.') + column;
}

// The kinds whose value comes from the owning window's pop-up.
FindPiece pickedCondition(const FindInput& in, const QString& column, const QString& close)
{
    const QString& kind = in.field.FindKind;
    // Each pop-up kind needs a pick, whatever was typed.
    if (in.pickedId.isEmpty())
        return {{}, {}, QStringLiteral("必须从弹出的窗口里选择一个值")};
    // For "BS" the picked id is the whole fragment as it stands.
    if (kind == QLatin1String("BS"))
        return {in.pickedId, in.value, {}};
    // For "LBS" the field name, then the picked id, then a closing parenthesis.
    if (kind == QLatin1String("LBS"))
        return {in.field.FieldName + in.pickedId + QStringLiteral(")"), in.value, {}};
    if (kind == QLatin1String("BF")) {
        if (in.value.isEmpty())
            return {{}, {}, QStringLiteral("必须有一个查找的值")};
        QString id = in.pickedId;
        QString op = in.op;
        // An '@' in the id cuts it there and forces "=" on the comparison.
        const qsizetype at = id.indexOf(QLatin1Char('@'));
        if (at >= 0) {
            id = id.left(at);
            op = QStringLiteral("=");
        }
        FindPiece piece = general(in, column, in.value, Match::Anywhere, op);
        if (!piece.failure.isEmpty())
            return piece;
        const qsizetype star = id.indexOf(QLatin1Char('*'));
        // A '*' in the id marks where the column comparison goes: id "A*B" with "col = '5'" gives
        // "Acol = '5'B". Without a '*' the id replaces the comparison entirely, although the value
        // was still checked.
        piece.sql = star < 0 ? id : (id.left(star) + piece.sql + id.mid(star + 1)).trimmed();
        return piece;
    }
    // "ES", "ESB", "ELS": the picked ID against the column in Choices.
    if (in.value != in.pickedText)
        return {{}, {}, QStringLiteral("选择出来的值不能改变")};
    // The picked id is compared with a Prefix match on the Choices column, so Like gives 'id%'.
    // The readable value is shown instead of the id.
    FindPiece piece =
        general(in, withAlias(in.field, in.field.Choices), in.pickedId, Match::Prefix);
    piece.shownValue = in.value;
    if (piece.failure.isEmpty())
        piece.sql += close;
    return piece;
}

// "DS": col IN (SELECT SubField FROM SubTable WHERE SubKey op v).
FindPiece subSelectCondition(const FindInput& in)
{
    const TFieldsData& d = in.field;
    if (in.value.isEmpty())
        return {{}, {}, QStringLiteral("必须有一个查找的值")};
    FindPiece piece = comparison(in, in.op, in.value);
    // For example, "t.Choices IN (SELECT SubField FROM SubTable WHERE SubKey = '5') ", with a
    // trailing blank.
    if (piece.failure.isEmpty())
        piece.sql = QStringLiteral("%1 IN (SELECT %2 FROM %3 WHERE %4 %5) ")
                        .arg(withAlias(d, d.Choices), d.SubField, d.SubTable, d.SubKey, piece.sql);
    return piece;
}

FindPiece dateCondition(const FindInput& in, const QString& column)
{
    if (in.value.isEmpty())
        return {{}, {}, QStringLiteral("必须有一个查找的日期")};
    const QDate date = QDate::fromString(in.value, QStringLiteral("yyyy-MM-dd"));
    // Both tests must pass: exactly ten characters and a real calendar date, so "2000-02-30" is
    // refused.
    if (in.value.size() != 10 || !date.isValid())
        return {
            {}, {}, QStringLiteral("错误的日期格式,正确的日期格式如2000年8月8日是:“2000-08-08”")};
    // A text column holding "YYYY-MM-DD" is compared as a quoted string, and its character order
    // matches date order.
    if (in.field.DataType == QLatin1String("C"))
        return {column + QLatin1Char(' ') + in.op + QLatin1Char(' ') + QuotedStr(in.value),
                in.value,
                {}};
    // A date column is reduced to the number YYYYMMDD: 2000-08-08 becomes 20000808 and is compared
    // with the relation.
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
    const QString column = withAlias(in.field, in.field.FieldName);
    auto is = [&kind](std::initializer_list<const char*> kinds) {
        for (const char* k : kinds)
            if (kind == QLatin1String(k))
                return true;
        return false;
    };
    // Kinds whose fragment opens a parenthesis elsewhere close it here.
    const QString close =
        is({"LS", "BLS", "LT", "LDT", "ELS", "DLS"}) ? QStringLiteral(") ") : QString();
    // These kinds need a typed value and take the plain column comparison, closed when the kind
    // asks for it.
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
        // The year must be four ASCII digits and, below, the month two, so "8" must be typed as
        // "08".
        if (in.year.size() != 4 || !isDigits(in.year))
            return {{}, {}, QStringLiteral("错误的年份,正确的年份如2000年是:“2000”")};
        if (in.month.isEmpty())
            return {{}, {}, QStringLiteral("必须有一个查找的月份")};
        if (in.month.size() != 2 || !isDigits(in.month))
            return {{}, {}, QStringLiteral("错误的月份,正确的月份如8月是:“08”")};
        const QString shown = in.year + QStringLiteral("年") + in.month + QStringLiteral("月");
        // A text column is compared with the displayed form quoted, such as '2000年08月'.
        if (in.field.DataType == QLatin1String("C"))
            return {
                column + QLatin1Char(' ') + in.op + QLatin1Char(' ') + QuotedStr(shown), shown, {}};
        // Year 2000 and month 08 give 100 * year + month, that is 200008.
        return {QStringLiteral("100 * EXTRACT(YEAR FROM %1) + EXTRACT(MONTH FROM %1) %2 %3")
                    .arg(column, in.op)
                    .arg(in.year.toInt() * 100 + in.month.toInt()),
                shown,
                {}};
    }
    if (kind == QLatin1String("D"))
        return dateCondition(in, column);
    if (kind == QLatin1String("DLS")) {
        // The date test applies to the Choices column. The field's own name goes in front and the
        // parenthesis is closed.
        FindPiece piece = dateCondition(in, in.field.Choices);
        if (piece.failure.isEmpty())
            piece.sql = column + QLatin1Char(' ') + piece.sql + close;
        return piece;
    }
    if (kind == QLatin1String("BT")) {
        if (in.value.isEmpty())
            return {{}, {}, QStringLiteral("必须有一个查找的值")};
        // "BT" always uses LIKE, whatever relation was chosen.
        return {column + QStringLiteral(" LIKE ") + likePattern(in.value), in.value, {}};
    }
    if (kind == QLatin1String("DS"))
        return subSelectCondition(in);
    if (is({"ES", "ESB", "ELS", "BS", "LBS", "BF"}))
        return pickedCondition(in, column, close);
    // A kind not listed here cannot be searched.
    return {{}, {}, in.field.DisplayLabel + QStringLiteral("不能用来查找")};
}

QString CleanFindText(const QString& text, bool oneCondition)
{
    QString s = text;
    auto keepAfter = [&s](const QString& mark, int times) {
        for (int i = 0; i < times; ++i) {
            const qsizetype at = s.indexOf(mark);
            if (at < 0)
                return;
            // Stops early once no further mark is found, keeping what is left.
            s = s.mid(at + mark.size());
        }
    };
    auto keepBefore = [&s](const QString& mark) {
        const qsizetype at = s.indexOf(mark);
        if (at >= 0)
            s = s.left(at);
    };
    // Each step works on what the previous one left; for example, "a;b;c;d;e" keeps "d;e" after
    // the three semicolon cuts.
    keepAfter(QStringLiteral("；"), 2);
    if (oneCondition)
        keepBefore(QStringLiteral("？"));
    keepBefore(QStringLiteral("?"));
    keepAfter(QStringLiteral(";"), 3);
    // At most 200 bytes, never half a character.
    int bytes = 0;
    qsizetype kept = 0;
    while (kept < s.size()) {
        // A surrogate pair is measured as one unit, so the cut never splits it.
        const qsizetype width = s.at(kept).isHighSurrogate() && kept + 1 < s.size() ? 2 : 1;
        bytes += GbkByteLength(QStringView(s).mid(kept, width));
        // The character that would pass 200 bytes is dropped with all that follow: at 199 bytes, a
        // two-byte Chinese character stops the loop.
        if (bytes > 200)
            break;
        kept += width;
    }
    return s.left(kept);
}

const QList<FindRelation>& FindRelations()
{
    static const QList<FindRelation> relations{
        {"Like", "相似"}, {"=", "等于"}, {"<>", "不等于"}, {"<=", "小于等于"}, {">=", "大于等于"}};
    return relations;
}

QString FindOperator(const QString& caption)
{
    // The caption must match exactly, case included, once decoded from UTF-8.
    for (const FindRelation& r : FindRelations())
        if (caption == QString::fromUtf8(r.caption))
            return QString::fromLatin1(r.op);
    return {};
}
