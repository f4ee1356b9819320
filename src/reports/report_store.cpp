/*
 * Keeps a catalogue of report templates for each window in the SYS_PRINT_NAME_TABLE table, each
 * row pointing by its PRINT_ID to a JSON file of the same name in the database folder. Listing and
 * lookup read only the table, while loading reads the file and parses it through ReportFromJson.
 * Creating, saving and renaming take the catalogue's InsertLock, run their checks and writes under
 * it, and call commit only after the row and any file are written. Each early return or caught
 * DatabaseError therefore ends without commit. Failures are shown to the operator through ShowMsg
 * and returned as nullopt or false.
 */
#include "reports/report_store.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/write_lock.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "session/app_globals.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Table name handed to InsertLock; the SQL texts below spell the same table out by hand.
const QString kCatalogue = QStringLiteral("SYS_PRINT_NAME_TABLE");

// True when a row of any window already uses the id. It keeps new ids unique and decides whether a
// deleted report's file may go.
bool idTaken(const QString& id)
{
    return GetSQLNumber(
               kDatabaseName,
               QStringLiteral("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = ") +
                   QuotedStr(id)) > 0;
}

// "BX" and the time to the second; the next free second when taken.
QString newReportId()
{
    QDateTime moment = CurrentDateTime();
    QString id;
    // Each collision steps forward one second, so two reports made in the same second get
    // consecutive timestamps. Every candidate costs one COUNT query.
    do {
        id = QStringLiteral("BX") + moment.toString(QStringLiteral("yyMMddHHmmss"));
        moment = moment.addSecs(1);
    } while (idTaken(id));
    return id;
}

// Message naming kMostReports, shown when a window already holds that many reports.
QString tooMany()
{
    return QStringLiteral("不能超过%1个报表").arg(kMostReports);
}

// Another report of the window (not `exceptId`) under that title: the list
// could not tell the two apart.
bool titleTaken(const QString& windowKey, const QString& name, const QString& exceptId)
{
    // StoreNewReport passes an empty exceptId. storeEntry passes the entry's own id, so a report
    // never clashes with the title it already has.
    return GetSQLNumber(kDatabaseName,
                        QStringLiteral("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE WHERE "
                                       "PRINT_INDEX = %1 AND PRINT_NAME = %2 AND PRINT_ID <> %3")
                            .arg(QuotedStr(windowKey), QuotedStr(name), QuotedStr(exceptId))) > 0;
}

QString titleTakenMsg(const QString& name)
{
    return QStringLiteral("已经有标题为\"%1\"的报表模板,请输入其它标题").arg(name);
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed open or
// write leaves any earlier file of that id as it was. mkpath first creates the database folder if
// it does not yet exist.
bool writeFile(const QString& id, const ReportTemplate& report)
{
    QDir().mkpath(AppGlobals.DBPath);
    QSaveFile file(ReportFilePath(id));
    return file.open(QIODevice::WriteOnly) && file.write(ReportToJson(report)) >= 0 &&
           file.commit();
}

} // namespace

QList<ReportEntry> ListReports(const QString& windowKey, const QString& type)
{
    QString sql = QStringLiteral("SELECT  *  FROM  SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = ") +
                  QuotedStr(windowKey);
    // An empty type leaves the kind filter out, so every kind of the window is listed.
    if (!type.isEmpty())
        sql += QStringLiteral(" AND PRINT_TYPE = ") + QuotedStr(type);
    // The key is a time: within a kind, the order the reports were made.
    sql += QStringLiteral(" ORDER BY PRINT_TYPE, PRINT_ID");
    QList<ReportEntry> entries;
    const std::unique_ptr<QSqlQuery> rows = OpenSQL(kDatabaseName, sql);
    // Id and type are trimmed of surrounding whitespace. The name is kept as stored, so FindReport
    // compares titles exactly as they are in the table.
    while (rows->next())
        entries << ReportEntry{rows->value(QStringLiteral("PRINT_ID")).toString().trimmed(),
                               rows->value(QStringLiteral("PRINT_NAME")).toString(),
                               rows->value(QStringLiteral("PRINT_TYPE")).toString().trimmed()};
    return entries;
}

std::optional<ReportEntry> FindReport(const QString& windowKey, const QString& name)
{
    // Scans every kind of the window in catalogue order; the first exact, case-sensitive title
    // match wins.
    for (const ReportEntry& entry : ListReports(windowKey))
        if (entry.name == name)
            return entry;
    return std::nullopt;
}

QString ReportFilePath(const QString& id)
{
    return QDir(AppGlobals.DBPath).filePath(id);
}

std::optional<ReportTemplate> LoadReport(const QString& id, QString* error)
{
    const QString path = ReportFilePath(id);
    QFile file(path);
    // A file that cannot be opened gets the not-found message. A parse failure instead carries
    // ReportFromJson's reason after the path.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error =
                QStringLiteral("报表模版文件:") + path + QStringLiteral("\r\n没有找到报表模版文件");
        return std::nullopt;
    }
    QString reason;
    std::optional<ReportTemplate> report = ReportFromJson(file.readAll(), &reason);
    if (!report && error)
        *error = QStringLiteral("报表模版文件:") + path + QStringLiteral("\r\n") + reason;
    return report;
}

std::optional<ReportEntry> StoreNewReport(const QString& windowKey, const QString& type,
                                          const QString& name, const ReportTemplate& report)
{
    // A DatabaseError thrown by the lock, a query or commit lands in the outer catch, which shows
    // the title-save message and returns nothing.
    try {
        // The row and its file are kept together or not at all.
        InsertLock together(QSqlDatabase::database(kDatabaseName), kCatalogue);
        // Both the window's report count and the title check run while the lock is held, before
        // the insert, so the checks and the insert happen under the same lock.
        if (GetSQLNumber(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE "
                                                       "WHERE PRINT_INDEX = ") +
                                            QuotedStr(windowKey)) >= kMostReports) {
            ShowMsg(tooMany());
            return std::nullopt;
        }
        if (titleTaken(windowKey, name, QString())) {
            ShowMsg(titleTakenMsg(name));
            return std::nullopt;
        }
        // The id is made only after both checks pass, so a refused report spends no id lookups.
        const ReportEntry entry{newReportId(), name, type};
        if (!RunSQL(kDatabaseName,
                    QStringLiteral("INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX,PRINT_ID,"
                                   "PRINT_NAME,PRINT_TYPE) VALUES(%1,%2,%3,%4)")
                        .arg(QuotedStr(windowKey), QuotedStr(entry.id), QuotedStr(name),
                             QuotedStr(type)))) {
            ShowMsg(QStringLiteral("报表模板标题保存过程发生错误"));
            return std::nullopt;
        }
        // The row is inserted before the file is written. A failed write returns before commit, so
        // the row is never committed.
        if (!writeFile(entry.id, report)) {
            ShowMsg(QStringLiteral("报表模板保存过程发生错误"));
            return std::nullopt;
        }
        // If commit throws, the file just written has no committed row. It is deleted before the
        // error goes on to the outer catch.
        try {
            together.commit();
        } catch (const DatabaseError&) {
            QFile::remove(ReportFilePath(entry.id));
            throw;
        }
        return entry;
    } catch (const DatabaseError&) {
        ShowMsg(QStringLiteral("报表模板标题保存过程发生错误"));
        return std::nullopt;
    }
}

namespace {

// Gives the entry its title, unless another report of its window has it;
// under the catalogue's lock, the file (when given) written with it.
bool storeEntry(const ReportEntry& entry, const ReportTemplate* report)
{
    try {
        // The window is read from the stored row, not from the entry, because callers need not
        // fill it. RenameReport passes only id and name.
        InsertLock together(QSqlDatabase::database(kDatabaseName), kCatalogue);
        const QString windowKey = GetSQLValue(
            kDatabaseName,
            QStringLiteral("SELECT PRINT_INDEX FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = ") +
                QuotedStr(entry.id));
        // Excluding the entry's own id means keeping a report's present title is not a clash.
        if (titleTaken(windowKey, entry.name, entry.id)) {
            ShowMsg(titleTakenMsg(entry.name));
            return false;
        }
        if (!RunSQL(kDatabaseName, QStringLiteral("UPDATE SYS_PRINT_NAME_TABLE SET PRINT_NAME = %1 "
                                                  "WHERE PRINT_ID = %2")
                                       .arg(QuotedStr(entry.name), QuotedStr(entry.id)))) {
            ShowMsg(QStringLiteral("报表模板标题保存过程发生错误"));
            return false;
        }
        // With a null report only the title changes and the file is left untouched.
        if (report && !writeFile(entry.id, *report)) {
            ShowMsg(QStringLiteral("报表模板保存过程发生错误"));
            return false;
        }
        together.commit();
        return true;
    } catch (const DatabaseError&) {
        ShowMsg(QStringLiteral("报表模板标题保存过程发生错误"));
        return false;
    }
}

} // namespace

bool StoreReport(const ReportEntry& entry, const ReportTemplate& report)
{
    return storeEntry(entry, &report);
}

bool RenameReport(const QString& id, const QString& name)
{
    // The type is left empty; storeEntry never reads it.
    return storeEntry(ReportEntry{id, name, {}}, nullptr);
}

bool DeleteReport(const QString& id)
{
    // A failed delete returns false before the file is touched. The file is removed only if no row
    // still carries the id afterwards.
    if (!RunSQL(kDatabaseName,
                QStringLiteral("DELETE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = ") +
                    QuotedStr(id)))
        return false;
    // A file no entry names would only fill the folder.
    if (!idTaken(id))
        QFile::remove(ReportFilePath(id));
    return true;
}
