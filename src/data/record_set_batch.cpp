/*
 * Stores the new rows a record set saved while Batched, in a few statements instead of one per
 * row. WriteBatch takes the cached inserts and puts each row into canonical form while holding an
 * InsertLock. It then uses clashes to find rows whose key, or whose value under a simple
 * uniqueness rule, is already stored or repeats an earlier row. insertRows writes the remaining
 * rows as literal values, up to 500 per statement, and the lock is committed only after they went
 * in. CanBatch decides beforehand whether the set qualifies, and batchMaximum lets serial-number
 * rules count the batch's unstored rows along with the table's maximum, which m_storedMaxima
 * caches until WriteBatch clears it.
 */
#include "data/record_set.h"

#include "data/helpers.h"
#include "data/record_rows.h"
#include "data/write_lock.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <algorithm>
#include <numeric>

// How the record set stores many new rows at once (see WriteBatch).
using namespace record_rows;

namespace {

// Rows or values per statement: few round trips, statements of a modest size.
constexpr int kPerStatement = 500;

// Two values the engine might take for one: trailing blanks do not count.
QString compared(const QString& value)
{
    // Only trailing whitespace is dropped: "AB  " and "AB" count as one value, while " AB" stays
    // distinct.
    qsizetype end = value.size();
    while (end > 0 && value.at(end - 1).isSpace())
        --end;
    return value.left(end);
}

// A value written into the statement as the driver quotes it: a statement
// of many rows runs far faster than the same with thousands of bound values.
QString literal(const QSqlDriver& driver, const QVariant& value)
{
    // The field needs no name: formatValue only uses its type and value to quote and escape it for
    // this driver.
    QSqlField field(QString(), value.metaType());
    field.setValue(value);
    return driver.formatValue(field);
}

} // namespace

bool TKWQuery::CanBatch() const
{
    // A set that only caches never writes to the table, and the batched lookups work on one text
    // key column only.
    const QStringList keys = keyColumns();
    if (m_tableName.isEmpty() || CacheOnly || keys.size() != 1)
        return false;
    const TKWField* key = field(keys.first());
    if (!key || !key->stored || key->type != ColumnType::Text)
        return false;
    // A serial number's extra condition can only be asked of the table.
    static const QString serialKinds = QStringLiteral("CYMD");
    // Kinds are compared in upper case, and rules for fields this set does not have are ignored.
    return std::none_of(m_insertData.begin(), m_insertData.end(), [this](const TInsertData& rule) {
        return serialKinds.contains(rule.Kind.toUpper()) && HasField(rule.FieldName) &&
               !rule.Condition.isEmpty();
    });
}

// The rows of the batch are not stored yet: their serial parts count as the
// stored ones would, matched and cut as the statement does.
QString TKWQuery::batchMaximum(const TInsertData& rule, const QString& datePart, const QString& sql)
{
    // The table's maximum is read once per distinct statement within a batch.
    auto stored = m_storedMaxima.constFind(sql);
    if (stored == m_storedMaxima.cend())
        stored = m_storedMaxima.insert(sql, GetSQLValue(DatabaseName, sql));
    QString maximum = *stored;
    const bool counter = rule.Kind.toUpper() == QLatin1String("C");
    // Example of a dated rule: prefix "A", datePart "202405", Width 4. The value "A2024050012"
    // gives from = 1 + 6 = 7 and the part "0012". The parts are compared as text, so equal widths
    // compare like numbers.
    const bool wholeValue = counter && rule.Width == 0;
    const qsizetype prefix = rule.Prefix.size();
    const qsizetype from = counter ? prefix : prefix + datePart.size();
    const int index = FieldIndex(rule.FieldName);
    for (const CachedChange& change : std::as_const(m_cache)) {
        const QString& value = change.values.value(index);
        // Cached modifications and deletions are skipped, and so are rows whose prefix or date
        // part differ (unless whole values are compared).
        if (change.kind != 'I' || (!wholeValue && (!value.startsWith(rule.Prefix) ||
                                                   value.mid(prefix, datePart.size()) != datePart)))
            continue;
        const QString part = wholeValue ? value : value.mid(from, rule.Width);
        if (part > maximum)
            maximum = part;
    }
    return maximum;
}

const TCheckCondition* TKWQuery::batchedCondition(const TCheckData& check) const
{
    // Rules that only ask, add SQL, or fill fields need the table row by row.
    if (!check.MustBeUnique || check.AskOnly || !check.ExtraSQL.trimmed().isEmpty() ||
        !check.FillFields.isEmpty())
        return nullptr;
    const TCheckCondition* found = nullptr;
    // Exactly one named condition may compare a field as text with no fixed value; a second one
    // disqualifies the rule.
    for (const TCheckCondition& c : check.Conditions) {
        if (c.FieldName.isEmpty() || c.ColumnName.isEmpty())
            continue;
        if (found || !c.FixedValue.isEmpty() || c.DataType != QLatin1String("C"))
            return nullptr;
        found = &c;
    }
    // The base statement must be a bare lookup in this same table, so that it can be rewritten as
    // one IN list.
    static const QRegularExpression base(
        QStringLiteral("^\\s*SELECT\\s+\\w+\\s+FROM\\s+(\\w+)\\s+WHERE\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = base.match(check.BaseSQL);
    if (!found || !m.hasMatch() || m.captured(1).compare(m_tableName, Qt::CaseInsensitive) != 0 ||
        !HasField(found->FieldName))
        return nullptr;
    const ColumnDef* column = FindColumn(m_tableName, found->ColumnName);
    return column && column->type == ColumnType::Text ? found : nullptr;
}

// The rows whose value of `field` is stored in `column` already, or
// repeats the value of an earlier row.
QSet<int> TKWQuery::clashes(const QList<QStringList>& rows, const QString& field,
                            const QString& column, bool skipEmpty) const
{
    // First pass: a value already seen marks the later row. For example, rows 0 and 3 both holding
    // "X" mark row 3, and "X" is asked of the table once.
    const int index = FieldIndex(field);
    QSet<int> clashing;
    QHash<QString, int> first;
    QStringList asked;
    for (int r = 0; r < rows.size(); ++r) {
        const QString& value = rows[r].value(index);
        if (skipEmpty && value.isEmpty())
            continue;
        const QString key = compared(value);
        if (first.contains(key)) {
            clashing.insert(r);
            continue;
        }
        first.insert(key, r);
        asked << value;
    }
    const QSqlDriver& driver = *database().driver();
    // Second pass: asks the table for at most 500 values per statement; each stored match marks
    // the first row that holds the value.
    for (qsizetype from = 0; from < asked.size(); from += kPerStatement) {
        QStringList values;
        for (const QString& value : asked.mid(from, kPerStatement))
            values << literal(driver, value);
        QSqlQuery stored(database());
        stored.setForwardOnly(true);
        if (!stored.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (%3)")
                             .arg(column, m_tableName, values.join(u','))))
            throw DatabaseError::fromSqlError(stored.lastError());
        while (stored.next())
            if (const auto it = first.constFind(compared(valueText(stored.value(0))));
                it != first.cend())
                clashing.insert(*it);
    }
    return clashing;
}

bool TKWQuery::insertRows(const QList<QStringList>& rows)
{
    // Only stored fields are written, in field order, taking each row's value at the same index.
    QList<int> columns;
    QStringList names;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].stored) {
            columns << i;
            names << m_fields[i].name;
        }
    const QSqlDriver& driver = *database().driver();
    const int key = FieldIndex(keyColumns().first());
    QStringList keys;
    for (qsizetype from = 0; from < rows.size(); from += kPerStatement) {
        QStringList tuples;
        for (const QStringList& row : rows.mid(from, kPerStatement)) {
            QStringList values;
            for (int i : std::as_const(columns))
                values << literal(driver, boundValue(m_fields[i].type, row[i]));
            tuples << u'(' + values.join(u',') + u')';
            // The keys are kept as literals for the count that follows.
            keys << literal(driver, row[key]);
        }
        QSqlQuery write(database());
        if (!write.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                            .arg(m_tableName, names.join(u','), tuples.join(u','))))
            throw DatabaseError::fromSqlError(write.lastError());
    }
    if (database().driverName() == QLatin1String("QPSQL"))
        return true;
    // A damaged SQLite index can lose a row it just took; the server's cannot.
    qsizetype found = 0;
    // The keys are unique after clashes, so the count must equal the number of rows written; fewer
    // makes the result false.
    for (qsizetype from = 0; from < keys.size(); from += kPerStatement) {
        QSqlQuery stored(database());
        if (!stored.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN (%3)")
                             .arg(m_tableName, keyColumns().first(),
                                  keys.mid(from, kPerStatement).join(u','))) ||
            !stored.next())
            throw DatabaseError::fromSqlError(stored.lastError());
        found += stored.value(0).toLongLong();
    }
    return found == rows.size();
}

QList<int> TKWQuery::WriteBatch()
{
    QList<QStringList> rows;
    // The inserts leave the cache before anything is tried, so they are forgotten even on failure;
    // modifications and deletions stay.
    for (const CachedChange& change : std::as_const(m_cache))
        if (change.kind == 'I')
            rows << change.values;
    m_cache.removeIf([](const CachedChange& change) { return change.kind == 'I'; });
    m_storedMaxima.clear();
    // all lists positions 0 to n-1; it is returned when the whole batch fails.
    QList<int> all(rows.size());
    std::iota(all.begin(), all.end(), 0);
    if (rows.isEmpty())
        return {};
    try {
        // The lock spans the lookups and the writes; commit is reached only after the free rows
        // are stored.
        InsertLock lock(database(), m_tableName);
        for (QStringList& row : rows)
            canonicalise(row);
        const QString key = keyColumns().first();
        // The key is checked with empty values included, so two empty keys clash.
        QSet<int> clashing = clashes(rows, key, key, false);
        for (const TCheckData& check : std::as_const(m_checks))
            if (const TCheckCondition* c = batchedCondition(check))
                clashing |= clashes(rows, c->FieldName, c->ColumnName, check.SkipIfEmpty);
        QList<int> left;
        QList<QStringList> free;
        // The positions count the saved inserts in saving order, matching what the caller saved.
        for (int r = 0; r < rows.size(); ++r) {
            if (clashing.contains(r))
                left << r;
            else
                free << rows[r];
        }
        // When SQLite misses a row it took, every row is reported as left out, and the caller
        // saves each one alone.
        if (!free.isEmpty() && !insertRows(free))
            return all;
        lock.commit();
        return left;
    } catch (const DatabaseError&) {
        return all;
    }
}
