#pragma once

#include "data/errors.h"
#include "data/rules.h"
#include "data/schema.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThread;
class RowWindow;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// One column of an open record set.
struct TKWField
{
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0; // GBK bytes of a text column; 0 when unknown
    QString caption;
    int displayWidth = 10; // characters
    bool visible = true;
    int tag = 0;
    bool stored = false; // a column of TableName, written on save
};

// The record set behind every list and editing window: the rows of one
// table held in memory with a cursor, edited in place, checked by the rule
// tables and written straight to the table on save. GUI thread only; it
// reaches the database through the named connection DatabaseName.
//
// Refusals show their message, say which field they were about
// (fieldRefused) and then throw SilentAbort, which the application's
// handler ignores. It knows no window: whoever shows it follows its signals.
class TKWQuery : public QObject
{
    Q_OBJECT
public:
    explicit TKWQuery(QObject* parent = nullptr);
    ~TKWQuery() override;

    // Published properties.
    QString DatabaseName;
    QString SQL;
    const QString& TableName() const { return m_tableName; }
    // Also makes the statement "SELECT  *  FROM  " + name.
    void SetTableName(const QString& name);
    bool ActiveStatus = false;
    void AddStatusEditValue(const QString& status) { m_allowed << status; }
    void AddStatusEditEndValue(const QString& status) { m_forbidden << status; }
    TKWQuery* QyMaster = nullptr;
    QString KeyValue;
    QString DetailTable;
    QString StatusMsg;
    TUpdateSQL UpdateObject;

    // Run-time state, set by the windows.
    QString YearMonth; // "YYYYMM"
    QString Day;       // "YYYYMMDD"
    QString VerifyName;
    QString VerifyDate;
    bool Quiet = false;
    bool NoConfirm = false;
    bool CacheOnly = false;
    // New rows stay in memory when saved, their uniqueness rules and key
    // left to WriteBatch, which checks and stores many rows in a few
    // statements; serial numbers go on from the batch's own rows. Only
    // where CanBatch(), and under an InsertLock held from the first row
    // saved to WriteBatch, so no other desk takes a number meanwhile.
    bool Batched = false;
    bool NotEdit = false;

    // The owner's own check of a row about to be written, after the rules;
    // it refuses by throwing.
    std::function<void()> BeforePost;

    void SetFieldsData(const TFieldsDataArray& fields);
    void SetCheckData(const TCheckDataArray& checks);
    void SetInsertData(const TInsertDataArray& values);
    void SetEditData(const TEditDataArray& values);
    const TFieldsDataArray& FieldsData() const { return m_fieldsData; }
    TFieldsDataArray& FieldsData() { return m_fieldsData; }
    const TCheckDataArray& CheckData() const { return m_checks; }
    const TInsertDataArray& InsertData() const { return m_insertData; }

    // A user's stored layout, applied before opening (or at once to an open
    // set): widths in characters (pixels × 0.16), narrow columns hidden
    // unless they carry a footer sum or count (those come back at their
    // default width), missing columns hidden, and the stored order. An
    // empty layout leaves the order to the field definitions.
    void ApplyStoredLayout(QList<TStoredColumn> layout);
    // Fields in the order the grid shows them (stored order first).
    const QStringList& DisplayOrder() const { return m_displayOrder; }

    // Rows read in segments as they are shown instead of all at opening:
    // the rows of TableName matching `condition` (empty: every row) in the
    // order of `orderKey`, the table's key or SQLite's rowid (by a column
    // rows may share, the rows are read whole). The row count and the sums
    // come from the database. Takes effect at the next OpenData;
    // SetTableName ends it.
    void SetWindow(const QString& condition, const QString& orderKey);
    bool Windowed() const;
    // Counts and reads a windowed list again, the cursor kept at its place:
    // rows another desk added or deleted since the count come and go. Done
    // by itself (queued) when a segment read shows they did.
    void RereadWindow();
    // A number column's total over the whole set, computed by the database
    // (exact to 8 decimals); only for a windowed set.
    QString StoredSum(const QString& fieldName) const;
    // The same on a connection of its own on a worker thread, so a million
    // rows are added up while the list is already in use. `done` runs on
    // `receiver`'s thread with the text (nothing on a failure); the caller
    // waits for the returned thread before `receiver` goes.
    QThread* StoredSumInBackground(const QString& fieldName, QObject* receiver,
                                   std::function<void(const QString&)> done) const;
    // The totals being summed are no longer wanted (the rows changed): the
    // server stops their statements, and their `done` is not called.
    void CancelStoredSums() const;

    void OpenData();
    void CloseData();
    void AppendData();
    void EditData();
    void SaveData();
    void CancelData();
    void DeleteData();
    bool FillInsertValues();
    bool FillInsertValue(const QString& fieldName);
    void SetStatus(const QString& status);

    // How writing the current row went where other desks share the table.
    enum class RowWrite {
        Written,
        Changed,  // another desk or window changed the row since it was read
        Deleted,  // the row is gone
        KeyTaken, // a new row's key is stored already
        NotFound, // a new row cannot be found by its key once written
        Failed,   // the database refused it
    };
    // Writes status, verifier and verifying date to the current row only if
    // the stored row is still the one that was read, and says nothing: a
    // changed row is read again (see RefreshRow), a failure throws
    // DatabaseError. Other outcomes leave the row as it was.
    // `alongside`, when given, writes what belongs with the status (the
    // print log) in the same transaction: it runs only once the row is
    // written, and its DatabaseError rolls both back and is thrown on.
    using Alongside = std::function<void(QSqlDatabase& db)>;
    RowWrite ClaimStatus(const QString& status, const Alongside& alongside = {});
    // The same with the verifier and date given (putting a claim back), and
    // other fields written in the same statement (field, text).
    using FieldTexts = QList<std::pair<QString, QString>>;
    RowWrite ClaimStatus(const QString& status, const QString& verifier, const QString& date,
                         const FieldTexts& alsoWrite = {}, const Alongside& alongside = {});
    // Reads the current row's stored columns again; false when it is gone.
    bool RefreshRow();
    // Writes the cached changes through the update statements (or the key).
    void ApplyUpdates();
    int PendingUpdates() const { return m_cache.size(); }
    // Whether new rows can be batched and keep every rule: not with a key
    // of several columns, nor when a serial number's rule carries a
    // condition only the table can answer.
    bool CanBatch() const;
    // Stores the rows saved while Batched under the insert lock: a value
    // that must be unique (or a key) is looked up once per column for all
    // rows, and the free rows go in one statement. Returns the positions,
    // in saving order, of the rows left out (a value taken or repeated in
    // the batch; all when the statement failed); the caller saves them
    // alone, which says why. The saved rows are forgotten either way.
    QList<int> WriteBatch();

    // State and cursor.
    TDataSetState State() const { return m_state; }
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    bool Editing() const
    {
        return m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert;
    }
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecNo() const { return m_current; } // 0-based, -1 when empty
    void SetRecNo(int row);
    void First() { SetRecNo(0); }
    void Last() { SetRecNo(RecordCount() - 1); }
    void Next() { SetRecNo(m_current + 1); }
    void Prior() { SetRecNo(m_current - 1); }
    bool Bof() const { return m_current <= 0; }
    bool Eof() const { return m_current >= RecordCount() - 1; }

    // Columns, matched without regard to case.
    const QList<TKWField>& Fields() const { return m_fields; }
    QList<TKWField>& Fields() { return m_fields; }
    int FieldIndex(const QString& name) const;
    bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }
    // Text of a field in the current row (the edit buffer while editing).
    QString FieldText(const QString& name) const;
    // The value as the row was read before the edit; empty for a new row.
    QString StoredText(const QString& name) const;
    QString CellText(int row, int column) const;
    // Only while adding or editing; throws KWError otherwise.
    void SetFieldText(const QString& name, const QString& value);
    QStringList CurrentRow() const;

Q_SIGNALS:
    void stateChanged(TDataSetState state);
    void currentChanged(int row);
    void fieldChanged(const QString& fieldName);
    // Rows came or went: open, close, append, delete.
    void rowsReset();
    void rowChanged(int row);
    // Opening: the list grid applies the user's stored layout first.
    void aboutToOpen();
    // The columns came or went (open, close).
    void columnsChanged();
    // A row is being added or edited; grids stop taking the cursor.
    void editingStarted();
    // Adding or editing ended (saved or cancelled).
    void editingEnded();
    // A value of `fieldName` was refused for `reason` (already shown): a
    // window puts the caret there, an import names the column it came from.
    void fieldRefused(const QString& fieldName, const QString& reason);
    // The rows' sums may differ now.
    void totalsChanged();
    // The status of the current row is written behind the controls; they
    // keep their look until statusWriteEnded.
    void statusWriteStarted();
    void statusWriteEnded();

private:
    void setState(TDataSetState state);
    void afterEditEnded();
    void applyFieldDefinitions();
    void applyLayout(QList<TStoredColumn> layout);
    void takeSnapshot();
    QSqlDatabase database() const;
    const TKWField* field(const QString& name) const;

    // Windowed reading (record_set_window.cpp).
    const QByteArray& row(int i) const;
    void windowOutOfStep();

    // Rules.
    void checkOwnStatusForEdit() const;
    void checkMasterStatusForEdit() const;
    void checkOwnStatusForDelete() const;
    void checkMasterStatusForDelete() const;
    void checkMasterStatusForInsert() const;
    bool applyInsertRule(const TInsertData& rule);
    void setGeneratedKey(const QString& fieldName, const QString& value);
    bool holdsGeneratedKey(const QString& fieldName) const;
    bool keyTaken(const QString& fieldName, const QString& value) const;
    QString freeTimeKey(const TInsertData& rule) const;
    bool serialKey(const TInsertData& rule, QString& value);
    bool validate();
    bool runCheck(const TCheckData& check);
    QString checkStatement(const TCheckData& check, bool& skip) const;
    bool checkWidths();
    // A uniqueness rule WriteBatch can look up for many rows: one column
    // of this table compared as text; its condition, else nullptr.
    const TCheckCondition* batchedCondition(const TCheckData& check) const;
    QSet<int> clashes(const QList<QStringList>& rows, const QString& field, const QString& column,
                      bool skipEmpty) const;
    // The largest stored serial part the statement `sql` finds, or a larger
    // one among the batch's rows.
    QString batchMaximum(const TInsertData& rule, const QString& datePart, const QString& sql);
    // False when SQLite cannot find every row it just took (a damaged index).
    bool insertRows(const QList<QStringList>& rows);
    // Shows `reason` and says which field it was about.
    void refuseField(const QString& fieldName, const QString& reason);

    // Writing.
    QStringList keyColumns() const;
    QString keyCondition(bool fromSnapshot) const;
    QString keyConditionFor(const QStringList& row) const;
    QString unchangedCondition() const;
    QString sqlValue(const QString& column, const QString& value) const;
    void refreshGeneratedKeys();
    void canonicaliseBuffer();
    void canonicalise(QStringList& row) const;
    bool writesDirectly() const;
    RowWrite storeRow();
    RowWrite insertRow();
    RowWrite updateRow();
    // Deletes the row of the snapshot only while it is stored as read.
    RowWrite deleteRow();
    RowWrite missedRow() const;
    void reportRefusal(RowWrite outcome);
    void finishSave();
    void logChange(char kind);

    QString m_tableName;
    QList<TKWField> m_fields;
    QHash<QString, int> m_fieldIndex;
    // Packed, read whole or windowed.
    std::unique_ptr<RowWindow> m_rows;
    bool m_rereadQueued = false;
    int m_current = -1;
    int m_beforeInsert = -1; // the row to return to when a new row is cancelled
    QStringList m_buffer;    // the row being added or edited
    QStringList m_snapshot;
    TDataSetState m_state = TDataSetState::dsInactive;
    QStringList m_allowed;
    QStringList m_forbidden;
    TFieldsDataArray m_fieldsData;
    TCheckDataArray m_checks;
    TInsertDataArray m_insertData;
    TEditDataArray m_editData;
    QSet<QString> m_acceptedQuestions;
    // Keys the insert rules generated for the row being added, by upper-case
    // field name; only these are regenerated on a clash.
    QHash<QString, QString> m_generated;
    // Why the last write failed, for the message or for ClaimStatus to throw.
    std::optional<DatabaseError> m_writeError;
    QStringList m_displayOrder;
    // Serial maxima read for the batch being saved, by statement.
    QHash<QString, QString> m_storedMaxima;

    struct CachedChange
    {
        char kind; // 'I', 'M', 'D'
        QStringList values;
        QStringList oldValues;
    };
    QList<CachedChange> m_cache;
};
