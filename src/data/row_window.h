#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QSqlQuery;
class QThread;

// The rows a record set holds, packed (record_rows). Read whole, they are
// only kept here. Windowed, the rows of one table matching a condition are
// counted at opening and read in segments where they are first asked for,
// paged by an order key unique per row; the count and the sums come from
// the database. Knows nothing of editing: the record set puts its saved,
// added and removed rows here. Used on its connection's thread; only the
// background sums run on workers with connections of their own.
class RowWindow
{
public:
    // Rows one statement reads (and one more, to see that they join the
    // rows held).
    static constexpr int kSegment = 256;

    RowWindow();
    ~RowWindow();
    RowWindow(const RowWindow&) = delete;
    RowWindow& operator=(const RowWindow&) = delete;

    // What the next begin() pages by: the rows matching `condition` (empty:
    // every row) in the order of the column `orderKey`. An empty key reads
    // the rows whole.
    void setWindow(const QString& condition, const QString& orderKey);
    const QString& orderKey() const { return m_orderKey; }
    // Called each time a read shows that rows were added or deleted since
    // the count (another desk); outOfStep() then says so until the next open.
    void setOutOfStepHandler(std::function<void()> handler) { m_onOutOfStep = std::move(handler); }
    bool outOfStep() const { return m_outOfStep; }

    // Forgets the rows and decides whether `table` on the connection is read
    // windowed: only by a key no two rows share (the table's key, or SQLite's
    // rowid); by any other, rows with equal keys at a segment border would be
    // skipped or repeated, so such a set is read whole.
    bool begin(const QString& connectionName, const QString& table);
    bool windowed() const { return m_windowed; }
    // Windowed: counts the rows and runs the first segment's statement, whose
    // record has the order key first, then the table's columns; read its rows
    // with readFirst(). Nothing when the database refused (the rows kept).
    std::optional<QSqlQuery> open();
    void readFirst(QSqlQuery& query);
    // open() and readFirst() again; false when the database refused.
    bool reread();

    int size() const { return int(m_rows.size()); }
    // Read with its segment first, where windowed. Throws DatabaseError.
    // Inline: a list asks for every cell it paints.
    const QByteArray& row(int i) const
    {
        if (m_rows[i].isEmpty() && m_windowed)
            readSegment(i);
        return m_rows[i];
    }
    void append(const QByteArray& packed);
    void setRow(int i, const QByteArray& packed) { m_rows[i] = packed; }
    // A saved row's order key, so that it joins its neighbours when they are read.
    void setKey(int i, const QVariant& key);
    // A row of its own at `i`, not read from the table, or gone from it.
    void insert(int i, const QByteArray& packed);
    void remove(int i);
    // No rows; windowed() stays as opened.
    void clear();

    // A number column's total over the whole windowed set, computed by the
    // database, exact to 8 decimals; "0" when not windowed.
    QString sum(const QString& column) const;
    // The same on a connection of its own on a worker thread. `done` runs on
    // `receiver`'s thread with the text (nothing on a failure); the caller
    // waits for the returned thread before `receiver` goes. Nullptr when not
    // windowed.
    QThread* sumInBackground(const QString& column, QObject* receiver,
                             std::function<void(const QString&)> done) const;
    // The sums asked for are no longer wanted: the server stops their
    // statements, and their `done` is not called, even where a total is on
    // its way already (cancelled on the receivers' thread).
    void cancelSums() const;

private:
    struct BackgroundSum;

    void readSegment(int i) const;
    int readInto(QSqlQuery& query, int from, int step) const;
    void stepLost() const;
    QString where(const QString& also = {}) const;
    QString statement(const QString& bound, bool descending, int offset) const;
    QString sumStatement(const QString& column) const;
    QString driverName() const;

    QString m_condition;
    QString m_orderKey;
    QString m_connection;
    QString m_table;
    bool m_windowed = false;
    int m_columns = 0;
    // An empty array is a row not read yet.
    mutable QList<QByteArray> m_rows;
    // The order key of each row read (windowed).
    mutable QList<QVariant> m_keys;
    mutable bool m_outOfStep = false;
    std::function<void()> m_onOutOfStep;
    mutable QList<std::weak_ptr<BackgroundSum>> m_backgroundSums;
};
