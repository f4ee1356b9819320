/*
 * Decides whether a row may be edited, deleted or added from the STATUS of this record set and of
 * its master, fills the fields of new rows from their insert rules, and checks a row before it is
 * saved. The insert rules and the key helpers work as a chain. applyInsertRule sets each value.
 * freeTimeKey and serialKey derive keys from the table's current contents. setGeneratedKey records
 * each key in m_generated, so later checks can tell a generated key from one the operator typed.
 * validate runs the per-field checks first and then the SQL checks, and it stops at the first
 * failure.
 */
#include "data/record_set.h"

#include "data/dates.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_rows.h"
#include "platform/clock.h"
#include "platform/gbk.h"

#include <QSqlRecord>
#include <cmath>

// The record set's rules: status locks, values of new rows with their
// generated keys, and the checks before a row is saved.
using namespace record_rows;

namespace {

// Status texts in the messages are set between Chinese quotes, with the
// blanks exactly as the program has always shown them.
QString quoted(const char* before, const QString& status, const char* after)
{
    return QString::fromUtf8(before) + status + QString::fromUtf8(after);
}

// Free lets the action go ahead. Forbidden means the status is in the forbidden list. NotAllowed
// means an allowed list exists and does not name the status. The callers give the last two
// different message texts.
enum class Verdict { Free, Forbidden, NotAllowed };

// Whether a record set's current row is locked by its status lists.
Verdict statusVerdict(const TKWQuery& q, const QStringList& forbidden, const QStringList& allowed,
                      QString& status)
{
    // The status is trimmed, so a value that is only blanks counts as empty and never locks the
    // row.
    status = q.FieldText(QStringLiteral("STATUS")).trimmed();
    if (!q.ActiveStatus || status.isEmpty())
        return Verdict::Free;
    // A non-empty forbidden list decides alone and the allowed list is then ignored. With
    // forbidden {A} and allowed {B}, status C is Free.
    if (!forbidden.isEmpty())
        return forbidden.contains(status) ? Verdict::Forbidden : Verdict::Free;
    if (!allowed.isEmpty() && !allowed.contains(status))
        return Verdict::NotAllowed;
    return Verdict::Free;
}

} // namespace

void TKWQuery::checkOwnStatusForEdit() const
{
    QString s;
    if (statusVerdict(*this, m_forbidden, m_allowed, s) != Verdict::Free)
        refuse(quoted("状态为： “ ", s, " ”  的记录不能编辑"));
}

void TKWQuery::checkMasterStatusForEdit() const
{
    // A detail with no master, or whose master has no rows, is not locked by a master status.
    if (!QyMaster || QyMaster->IsEmpty())
        return;
    QString s;
    const Verdict v = statusVerdict(*QyMaster, QyMaster->m_forbidden, QyMaster->m_allowed, s);
    // When StatusMsg is set, it is put in front of the status text in place of the standard
    // message.
    if (v == Verdict::Forbidden)
        refuse(StatusMsg.isEmpty() ? quoted("主档纪录状态为：  “", s, " ”  的记录不能编辑")
                                   : StatusMsg + quoted("的状态是 “", s, " ” , 不能修改记录"));
    if (v == Verdict::NotAllowed)
        refuse(StatusMsg.isEmpty() ? quoted("主档纪录状态为： “ ", s, " ”的记录不能编辑")
                                   : StatusMsg + quoted("的状态是 “ ", s, " ” , 不能修改记录"));
}

void TKWQuery::checkOwnStatusForDelete() const
{
    QString s;
    const Verdict v = statusVerdict(*this, m_forbidden, m_allowed, s);
    if (v == Verdict::Forbidden)
        refuse(quoted("状态为：  “ ", s, " ”   的记录不能删除"));
    if (v == Verdict::NotAllowed)
        refuse(quoted("状态为： “ ", s, " ”   的记录不能删除"));
}

void TKWQuery::checkMasterStatusForDelete() const
{
    if (!QyMaster || QyMaster->IsEmpty())
        return;
    QString s;
    if (statusVerdict(*QyMaster, QyMaster->m_forbidden, QyMaster->m_allowed, s) != Verdict::Free)
        refuse(StatusMsg.isEmpty() ? quoted("主档纪录状态为： “ ", s, " ”   的记录不能删除")
                                   : StatusMsg + quoted("的状态是 “ ", s, " ” , 该记录不能删除"));
}

void TKWQuery::checkMasterStatusForInsert() const
{
    // Unlike editing and deleting, adding is refused when the master exists but is empty, because
    // a detail row needs a master row to belong to.
    if (!QyMaster)
        return;
    if (QyMaster->IsEmpty())
        refuse(QStringLiteral("主数据库页面没有数据纪录，从数据页面不能有新的纪录"));
    QString s;
    const Verdict v = statusVerdict(*QyMaster, QyMaster->m_forbidden, QyMaster->m_allowed, s);
    if (v == Verdict::Forbidden)
        refuse(StatusMsg.isEmpty() ? quoted("主档纪录状态为：  “", s, " ”  的从档不能增加新记录")
                                   : StatusMsg + quoted("的状态是 “", s, " ” , 不能增加新的记录"));
    if (v == Verdict::NotAllowed)
        refuse(StatusMsg.isEmpty() ? quoted("主档纪录状态为： “ ", s, " ”的从档不能增加新记录")
                                   : StatusMsg + quoted("的状态是 “ ", s, " ” , 不能增加新的记录"));
}

bool TKWQuery::FillInsertValues()
{
    // Rules are applied in list order. The first failing rule stops the fill and shows one general
    // error after whatever message the rule gave.
    for (const TInsertData& rule : m_insertData) {
        if (!applyInsertRule(rule)) {
            ShowErrorMsg(QStringLiteral("数据插入错误"));
            return false;
        }
    }
    return true;
}

bool TKWQuery::FillInsertValue(const QString& fieldName)
{
    // Only the kinds that generate keys can be produced again for one field. The A, L and B kinds
    // are left as they are.
    static const QString keyKinds = QStringLiteral("TCYMD");
    // The field name is matched without regard to case, and the first rule with a key kind wins.
    // The result is false when no such rule exists, so the caller knows no new key was made.
    for (const TInsertData& rule : m_insertData) {
        if (rule.FieldName.compare(fieldName, Qt::CaseInsensitive) != 0)
            continue;
        if (!keyKinds.contains(rule.Kind.toUpper()))
            continue;
        return applyInsertRule(rule);
    }
    return false;
}

bool TKWQuery::applyInsertRule(const TInsertData& rule)
{
    const QString kind = rule.Kind.toUpper();
    if (kind == QLatin1String("A") || kind == QLatin1String("L")) {
        // An empty value is refused before the field is looked up, so the rule fails even when
        // this record set lacks the field.
        if (rule.Value.isEmpty()) {
            ShowMsg(rule.Caption + QStringLiteral("字段需插入的值是空的"));
            return false;
        }
        // A field this record set lacks is skipped as a success, so one rule list can serve record
        // sets with different columns.
        if (!HasField(rule.FieldName))
            return true;
        // A logical column holds 是/否 like every yes/no column here.
        SetFieldText(rule.FieldName, kind == QLatin1String("A")           ? rule.Value
                                     : rule.Value == QStringLiteral("是") ? QStringLiteral("是")
                                                                          : QStringLiteral("否"));
        return true;
    }
    if (kind == QLatin1String("B")) {
        // The B kind copies the field named by Value from the source record set. It does nothing
        // when the source or the target field is missing.
        if (HasField(rule.FieldName) && rule.SourceData)
            SetFieldText(rule.FieldName, rule.SourceData->FieldText(rule.Value));
        return true;
    }
    if (kind == QLatin1String("T")) {
        if (HasField(rule.FieldName))
            setGeneratedKey(rule.FieldName, freeTimeKey(rule));
        return true;
    }
    if (kind == QLatin1String("C") || kind == QLatin1String("Y") || kind == QLatin1String("M") ||
        kind == QLatin1String("D")) {
        if (!HasField(rule.FieldName))
            return true;
        QString value;
        if (!serialKey(rule, value))
            return false;
        setGeneratedKey(rule.FieldName, value);
        return true;
    }
    return true;
}

void TKWQuery::setGeneratedKey(const QString& fieldName, const QString& value)
{
    SetFieldText(fieldName, value);
    // The key is stored under the upper-cased field name. holdsGeneratedKey looks it up the same
    // way, so the case of the name in a rule does not matter.
    m_generated.insert(fieldName.toUpper(), value);
}

// A key the operator typed or changed is the operator's: a clash is refused,
// never answered with another number.
bool TKWQuery::holdsGeneratedKey(const QString& fieldName) const
{
    const auto it = m_generated.constFind(fieldName.toUpper());
    // The key only counts as generated while the row is being added and the field still holds
    // exactly the generated text. Any edit by the operator turns it back into the operator's key.
    return m_state == TDataSetState::dsInsert && it != m_generated.cend() &&
           FieldText(fieldName) == *it;
}

namespace {

const QString kTimeFormat = QStringLiteral("yyMMddHHmmss");

// The time of a key made of prefix + yyMMddHHmmss; invalid for another shape.
QDateTime keyTime(const QString& key, qsizetype prefixLength)
{
    // Everything after the prefix must be exactly 12 characters, otherwise the result is an
    // invalid QDateTime.
    const QString t = key.mid(prefixLength);
    if (t.size() != kTimeFormat.size())
        return {};
    // Two-digit years are read as 2000 onward. Non-digit parts read as 0, which gives an invalid
    // date or time, so the whole result is invalid.
    const QDate date(2000 + t.left(2).toInt(), t.mid(2, 2).toInt(), t.mid(4, 2).toInt());
    const QTime time(t.mid(6, 2).toInt(), t.mid(8, 2).toInt(), t.mid(10, 2).toInt());
    return QDateTime(date, time);
}

} // namespace

// Prefix + the time to the second. When other rows (of this desk or others)
// took this second already, the second after the newest such key: desks
// adding several rows a second move ahead of the clock, never onto a key.
QString TKWQuery::freeTimeKey(const TInsertData& rule) const
{
    const QString key = rule.Prefix + CurrentDateTime().toString(kTimeFormat);
    if (!keyTaken(rule.FieldName, key))
        return key;
    // The lookup is limited to keys of the same length that sort at or after this second's key.
    // For keys that are prefix plus digits, that gives the newest key of this shape.
    const QString newest = GetSQLValue(
        DatabaseName, QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %1 >= %3 AND LENGTH(%1) = %4")
                          .arg(rule.FieldName, m_tableName, QuotedStr(key))
                          .arg(key.size()));
    const QDateTime after = keyTime(newest, rule.Prefix.size());
    if (!newest.startsWith(rule.Prefix) || !after.isValid())
        return key; // a key of another shape: the uniqueness check says so
    // QDateTime handles the roll-over. A newest key ending at second 59 gives a key one minute
    // later ending at 00.
    return rule.Prefix + after.addSecs(1).toString(kTimeFormat);
}

bool TKWQuery::keyTaken(const QString& fieldName, const QString& value) const
{
    const TKWField* f = field(fieldName);
    // Batched rows have their keys looked up together when written.
    if (m_tableName.isEmpty() || !f || !f->stored || Batched)
        return false;
    return GetSQLNumber(DatabaseName, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3")
                                          .arg(m_tableName, f->name, QuotedStr(value))) > 0;
}

bool TKWQuery::serialKey(const TInsertData& rule, QString& value)
{
    if (m_tableName.isEmpty()) {
        ShowMsg(objectName() + QStringLiteral("必须有一个表名"));
        return false;
    }
    const QString kind = rule.Kind.toUpper();
    QString datePart;
    // The Y kind uses the first 4 characters of YearMonth and the M kind uses all of it. The D
    // kind needs Day and fails when Day is empty. The C kind has no date part.
    if (kind == QLatin1String("Y"))
        datePart = YearMonth.left(4);
    else if (kind == QLatin1String("M"))
        datePart = YearMonth;
    else if (kind == QLatin1String("D")) {
        if (Day.isEmpty()) {
            ShowMsg(QStringLiteral("没有Day值"));
            return false;
        }
        datePart = Day;
    }
    const QString& P = rule.Prefix;
    const QString& F = rule.FieldName;
    const QString& T = m_tableName;
    const int L = int(P.size());
    const int K = int(datePart.size());
    const int W = rule.Width;
    // N is the width of the running number that follows the date part. Width 10 with a 6-character
    // date part gives a 4-digit number.
    const int N = W - K;
    const QString n = QString::number(W);
    QString sql;
    if (kind == QLatin1String("C")) {
        if (W == 0)
            sql = QStringLiteral("SELECT MAX(") + F + QStringLiteral(") From ") + T;
        else if (P.isEmpty())
            sql = QStringLiteral("SELECT MAX(SubString(%1 FROM 1 FOR %2)) From %3").arg(F, n, T);
        else
            sql = QStringLiteral("SELECT MAX(SubString(%1 FROM %2 FOR %3)) From %4 WHERE "
                                 "SubString(%1 FROM 1 FOR %5) = %6")
                      .arg(F, QString::number(L + 1), n, T, QString::number(L), QuotedStr(P));
    } else if (P.isEmpty()) {
        // The number is read from the characters after the date part, where the date part starts
        // the key.
        sql = QStringLiteral("SELECT MAX(SubString(%1 FROM %2 FOR %3)) From %4 WHERE "
                             "SubString(%1 FROM 1 FOR %5)= %6")
                  .arg(F, QString::number(K + 1), n, T, QString::number(K), QuotedStr(datePart));
    } else {
        // Example with prefix "A", a 6-character date part and width 10: the query takes MAX of
        // the characters from position 8, over keys whose characters 2 to 7 equal the date part
        // and whose first character is "A".
        sql = QStringLiteral("SELECT MAX(SubString(%1 FROM %2 FOR %3)) From %4 WHERE "
                             "SubString(%1 FROM %5 FOR %6)= %7 AND  SubString(%1 FROM 1 FOR %8) "
                             "= %9")
                  .arg(F, QString::number(L + K + 1), n, T, QString::number(L + 1),
                       QString::number(K), QuotedStr(datePart), QString::number(L), QuotedStr(P));
    }
    // The rule's own condition is added with AND when the statement already filters, and with
    // WHERE when it does not.
    if (!rule.Condition.isEmpty())
        sql += (sql.contains(QLatin1String("WHERE")) ? QStringLiteral(" AND ")
                                                     : QStringLiteral(" WHERE ")) +
               rule.Condition;

    QString maximum;
    try {
        // In batched mode the maximum also has to account for keys of rows not yet written, so
        // batchMaximum answers instead of the database alone.
        maximum = Batched ? batchMaximum(rule, datePart, sql) : GetSQLValue(DatabaseName, sql);
    } catch (const DatabaseError&) {
        ShowMsg(QStringLiteral("数据库操作过程发生错误"));
        return false;
    }
    if (kind == QLatin1String("C") && W == 0) {
        value = P + QString::number(qint64(ParseNumber(maximum)) + 1);
        return true;
    }
    // An empty maximum pads to "0000" for N = 4 and gives 1, so the key becomes "0001". A maximum
    // of "0042" gives 43, which is written as "0043" after the prefix and date part.
    const qint64 next = qint64(ParseNumber((maximum + QStringLiteral("000000000")).left(N))) + 1;
    value = P + datePart + (QStringLiteral("000000000") + QString::number(next)).right(N);
    return true;
}

bool TKWQuery::validate()
{
    // Rules for fields this record set lacks are skipped. Text made only of blanks passes the
    // number and date checks but not the required check.
    for (const TFieldsData& d : m_fieldsData) {
        if (!HasField(d.FieldName))
            continue;
        const QString text = FieldText(d.FieldName);
        QString failure;
        if (d.Required && text.isEmpty())
            failure = d.DisplayLabel + QStringLiteral("必须有一个值");
        else if (d.DataType == QLatin1String("N") && !text.trimmed().isEmpty() && !isNumber(text))
            failure = d.DisplayLabel + QStringLiteral("是错误的数据");
        else if (d.DataType == QLatin1String("D") && !text.trimmed().isEmpty()) {
            // A date the parser accepts is written back in the standard text form, so later
            // comparisons and writes see one shape.
            const QDate date = ParseUserDate(text);
            if (date.isValid())
                SetFieldText(d.FieldName, DateText(date));
            else
                failure = InvalidDateMessage();
        }
        if (!failure.isEmpty()) {
            refuseField(d.FieldName, failure);
            return false;
        }
    }
    // The SQL checks run only after every field has passed, in list order, and a check with no
    // BaseSQL is skipped.
    for (const TCheckData& check : m_checks)
        if (!check.BaseSQL.isEmpty() && !runCheck(check))
            return false;
    return true;
}

QString TKWQuery::checkStatement(const TCheckData& check, bool& skip) const
{
    QStringList parts;
    skip = false;
    for (const TCheckCondition& c : check.Conditions) {
        // Conditions missing a field or a column are left out of the statement, so they do not
        // trigger the empty-value skip either.
        if (c.FieldName.isEmpty() || c.ColumnName.isEmpty())
            continue;
        const QString value = c.FixedValue.isEmpty() ? FieldText(c.FieldName) : c.FixedValue;
        if (value.isEmpty() && check.SkipIfEmpty) {
            skip = true;
            return {};
        }
        QString literal;
        // A numeric condition whose value is not a number is quoted instead of written bare, so
        // the statement stays well formed.
        if (c.DataType == QLatin1String("N"))
            literal = isNumber(value) ? value.trimmed() : QuotedStr(value);
        else if (c.DataType == QLatin1String("D"))
            literal = SqlDate(DateText(ParseUserDate(value)));
        else
            literal = QuotedStr(value);
        parts << c.ColumnName + QLatin1Char('=') + literal;
    }
    // BaseSQL must end where the conditions can follow, for example with a WHERE. The conditions
    // are joined by "and", and ExtraSQL is appended after them.
    return check.BaseSQL + parts.join(QStringLiteral(" and ")) + check.ExtraSQL;
}

bool TKWQuery::runCheck(const TCheckData& check)
{
    // A check tied to a field this record set lacks always passes.
    if (!check.KeyField.isEmpty() && !HasField(check.KeyField))
        return true;
    // A key generated for a new row written straight to its table is made
    // unique under the insert lock, where no other desk can come between.
    if (check.MustBeUnique && holdsGeneratedKey(check.KeyField) && writesDirectly())
        return true;
    if (Batched && m_state == TDataSetState::dsInsert && batchedCondition(check))
        return true;
    // For a row that is being edited, a uniqueness check is only worth running when some condition
    // field differs from its OldValue.
    if (check.MustBeUnique && m_state != TDataSetState::dsInsert) {
        bool changed = false;
        for (const TCheckCondition& c : check.Conditions)
            if (!c.FieldName.isEmpty() && !c.ColumnName.isEmpty() &&
                FieldText(c.FieldName) != c.OldValue)
                changed = true;
        if (!changed)
            return true;
    }
    bool skip = false;
    QString sql = checkStatement(check, skip);
    if (skip)
        return true;
    try {
        auto found = OpenSQL(DatabaseName, sql);
        bool exists = found->next();
        // A clash on a generated key is answered once with a fresh key and a second lookup. If the
        // fresh key also clashes, the check fails as usual.
        if (check.MustBeUnique && exists && !check.NoRegenerate &&
            holdsGeneratedKey(check.KeyField) && FillInsertValue(check.KeyField)) {
            sql = checkStatement(check, skip);
            found = OpenSQL(DatabaseName, sql);
            exists = found->next();
        }
        const bool failed = check.MustBeUnique ? exists : !exists;
        if (failed) {
            // Once a question is answered yes, the statement text is remembered, so the same
            // question is not asked again while the values stay the same.
            if (check.AskOnly && (m_acceptedQuestions.contains(sql) || AskYesNo(check.Message))) {
                m_acceptedQuestions.insert(sql);
                return true;
            }
            if (check.AskOnly)
                Q_EMIT fieldRefused(check.KeyField, check.Message);
            else
                refuseField(check.KeyField, check.Message);
            return false;
        }
        // The columns of the first found row are copied by position into the comma-separated
        // fields. The copy stops at whichever list is shorter, and targets the record set lacks
        // are skipped.
        if (!check.MustBeUnique && !check.FillFields.isEmpty()) {
            const QStringList targets = check.FillFields.split(QLatin1Char(','));
            for (int i = 0; i < targets.size() && i < found->record().count(); ++i)
                if (HasField(targets[i].trimmed()))
                    SetFieldText(targets[i].trimmed(), valueText(found->value(i)));
        }
        return true;
    } catch (const DatabaseError&) {
        ShowMsg(QStringLiteral("数据库操作过程发生错误"));
        return false;
    }
}

// A value wider than its column is refused, never cut; the message names the
// field by the caption the window gave it, else by its name.
bool TKWQuery::checkWidths()
{
    for (int i = 0; i < m_fields.size(); ++i) {
        const TKWField& f = m_fields[i];
        // Width is counted in GBK bytes, so a text of three Chinese characters is 6 bytes and is
        // refused by a column of size 5.
        if (f.type != ColumnType::Text || f.size <= 0 || GbkByteLength(m_buffer[i]) <= f.size)
            continue;
        QString caption = f.caption.isEmpty() ? f.name : f.caption;
        // When several rules name the field, the last one with a DisplayLabel gives the caption.
        for (const TFieldsData& d : m_fieldsData)
            if (d.FieldName.compare(f.name, Qt::CaseInsensitive) == 0 && !d.DisplayLabel.isEmpty())
                caption = d.DisplayLabel;
        refuseField(f.name, QStringLiteral("数据太大,不能保存数据: ") + caption);
        return false;
    }
    return true;
}
