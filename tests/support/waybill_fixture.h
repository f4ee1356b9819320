#pragma once

#include "data/connection.h"
#include "model/courier.h"
#include "platform/printers.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "test_database.h"

#include <QTemporaryDir>
#include <QVariantMap>

class TKWQuery;

// A desk that prints to PDF files: a fresh database, scripted prompts, and
// the PDF printer (the only one) writing into a folder of its own.
class PrintDesk
{
public:
    TestDatabase db;
    ScriptedPrompter prompts;
    QTemporaryDir out;
    PdfFilePrinters pdf{out.path()};

private:
    PrinterBackendGuard m_printers{&pdf};
};

// 顺丰速运's pre-printed form, 230 × 127 mm, without offsets.
WaybillCourier ShunfengCourier(const QString& fastId = QStringLiteral("240301000000"));

// Inserts one row with its values bound, so no value needs quoting.
void InsertRow(const QString& table, const QVariantMap& columns);

// One row of a courier's layout: a field of the records unless `columns`
// name another table (or another ITEM_KIND).
void AddLayoutRow(const QString& fastId, const QString& id, QVariantMap columns);

// A shipment record, 未打单 unless `columns` give its STATUS.
void AddRecord(const QString& key, QVariantMap columns = {});

// A row of SYS_RIGHT_TABLE (group 1) giving `user` each of `rights` (column
// names, such as ADD_RIGHT) on window `program`.
void GrantRights(const QString& user, int program, const QStringList& rights);

// The shipment records open in `records`, printed as `verifier` on `date`.
void OpenRecords(TKWQuery& records, const QString& verifier = {}, const QString& date = {},
                 const QString& connection = kDatabaseName);
