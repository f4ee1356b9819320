/*
 * Deletes the current record of a record set together with its attachments. The attachment rows of
 * both kinds, and then the record itself, are deleted inside one InsertLock unit on the record
 * set's database. The stored files named by the removed rows are deleted only after that unit has
 * committed. A refused question, an empty set or a failed attachment delete returns false before
 * the record is touched.
 */
#include "records/record_deletion.h"

#include "data/helpers.h"
#include "data/record_set.h"
#include "data/write_lock.h"
#include "model/attachment_files.h"
#include "platform/prompts.h"
#include "session/app_globals.h"

#include <QScopeGuard>
#include <QSqlDatabase>

namespace {

struct AttachmentTable
{
    const AttachmentKind& kind;
    QString failure;
};

} // namespace

bool DeleteRecordWithAttachments(TKWQuery& records, DeletionQuestion question)
{
    if (!records.Active() || records.IsEmpty())
        return false;
    // Asked before the transaction begins: no other desk waits on the answer.
    const bool single = question == DeletionQuestion::Ask;
    // A batch skips this question, so nothing is asked here.
    if (single && !AskYesNo(QStringLiteral("请确认是否删除")))
        return false;
    const AttachmentTable tables[] = {
        {DocumentAttachments(), QStringLiteral("该快件记录的电子文档记录删除过程发生错误")},
        {PictureAttachments(), QStringLiteral("该快件记录的图片资料删除过程发生错误")}};
    const QString record = QuotedStr(records.FieldText(QStringLiteral("CLIENT_RECORD_ID")));
    QStringList files;
    {
        InsertLock unit(QSqlDatabase::database(records.DatabaseName), records.TableName());
        for (const AttachmentTable& table : tables) {
            const AttachmentKind& kind = table.kind;
            auto rows = OpenSQL(records.DatabaseName,
                                QStringLiteral("SELECT %1,%2 FROM %3 WHERE CLIENT_RECORD_ID = %4")
                                    .arg(kind.keyColumn, kind.titleColumn, kind.table, record));
            // Only rows with a title name a stored file, and their key column value is kept as
            // that file's name.
            while (rows->next())
                if (!rows->value(1).toString().isEmpty())
                    files << rows->value(0).toString();
            if (!RunSQL(records.DatabaseName,
                        QStringLiteral("DELETE FROM %1 WHERE CLIENT_RECORD_ID = %2")
                            .arg(kind.table, record))) {
                // Returning here leaves the unit uncommitted and the record in place.
                ShowMsg(table.failure);
                return false;
            }
        }
        // Asked already; the batch passes over the status rules too, as the
        // operator chose the whole list.
        const bool quiet = records.Quiet;
        // The guard puts Quiet back and clears NoConfirm on every way out of the block.
        const auto restore = qScopeGuard([&] {
            records.Quiet = quiet;
            records.NoConfirm = false;
        });
        records.Quiet = quiet || !single;
        records.NoConfirm = true;
        records.DeleteData();
        unit.commit();
    }
    const AttachmentFiles stored = AttachmentFiles::InDataPath(AppGlobals.DataPath);
    // Runs only after the unit's block has committed, so no file is removed while its rows could
    // still remain.
    for (const QString& file : files)
        stored.remove(file);
    return true;
}
