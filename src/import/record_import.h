#pragma once

#include "sheets/sheet_reader.h"

#include <QList>
#include <QString>
#include <functional>

class TKWQuery;

// One stored pair of the column mapping: the record column that receives
// the cells of the sheet column with this header.
struct ImportPair
{
    QString field;  // TABLE_FIELD_NAME
    QString column; // EXCEL_FIELD_NAME
};

// The mapping in its stored order.
QList<ImportPair> ReadImportMapping();
// Replaces the whole stored mapping, or leaves the old one when any of it
// cannot be written (the message is shown). False then.
bool StoreImportMapping(const QList<ImportPair>& pairs);

struct ImportOutcome
{
    int imported = 0;
    int failed = 0;
    int emptyRows = 0;
    // For each failed row: what the message window lists.
    QStringList failures;
};

// Adds one shipment record per non-empty sheet row, read by the field
// definitions of `list`, under the shipment record's rules of this desk's
// session (keys, defaults, uniqueness and waybill number checks). A row
// that fails is listed and leaves nothing behind; the rows around it go on.
class RecordImport
{
public:
    explicit RecordImport(const TKWQuery& list);

    // Called after each row with the rows handled so far.
    std::function<void(int handled)> OnProgress;
    // The address column holds whole pasted blocks ("张三 138… 广东省…"): its
    // name, phone and postcode go to those fields where the row has none,
    // the address keeps the address alone. A row whose block names another
    // person or number than its own columns keeps its address cell as it is.
    bool SplitAddresses = false;

    ImportOutcome Run(const Sheet& sheet, const QList<ImportPair>& mapping);

private:
    const TKWQuery& m_list;
};
