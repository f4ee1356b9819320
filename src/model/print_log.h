#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The print log: one row of KW_PRINT_LOG_TABLE per printed waybill, written
// in the transaction that marks the record printed, so every desk sharing
// the database sees who printed what, when, where and why again.

inline const QString kPrintLogTable = QStringLiteral("KW_PRINT_LOG_TABLE");
inline const QString kFirstPrintKind = QStringLiteral("首次打印");
inline const QString kReprintKind = QStringLiteral("重打");

struct PrintLogEntry
{
    QString id; // PRINT_LOG_ID, unique across desks
    QString recordKey;
    QString orderId;
    QString clientName;
    QString fastId;
    QString fastName;
    QString user;
    QString printer;
    QDateTime time;
    int copies = 1;
    QString kind = kFirstPrintKind;
    QString reason; // why a reprint
    QString job;    // the job's title, or the PDF file written
    QString desk;   // host name
};

// A fresh PRINT_LOG_ID.
QString NewPrintLogId();
// This desk's name in the log.
QString PrintDeskName();

// Run inside the caller's transaction; throw DatabaseError.
void InsertPrintLog(QSqlDatabase& db, const PrintLogEntry& entry);
void RemovePrintLog(QSqlDatabase& db, const QString& id);

// The last print of a record as far as the log or the record knows.
struct LastPrint
{
    QString when; // "yyyy-MM-dd HH:mm", or the record's date alone
    QString user;
    QString printer; // empty when only the record tells
};
// The newest log row of the record; without one (printed by an older
// version) the record's VERIFY_NAME and VERIFY_DATE.
LastPrint LastPrintOf(const QString& connection, const QString& recordKey, const QString& verifier,
                      const QString& verified);
// "该记录已于 … 由 … 在 … 打印过，是否重打？"
QString ReprintQuestion(const LastPrint& last);

// The reasons offered for a reprint; the operator may type another, of at
// most ReprintReasonBytes() GBK bytes (the width of PRINT_REASON).
const QStringList& ReprintReasons();
int ReprintReasonBytes();

// What the 打印记录 window lists: printed from / to (open when invalid),
// one record's history, and a find window's condition.
struct PrintLogFilter
{
    QDate from;
    QDate to;
    QString recordKey;
    QString condition; // a WHERE fragment; empty for all
};
// The log's rows, newest first.
QString PrintLogStatement(const PrintLogFilter& filter);
// The log's columns with their captions, in the window's order.
QList<std::pair<QString, QString>> PrintLogColumns();
