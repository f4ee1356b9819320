/*
 * Edits the print layout of one courier's waybill: the item rows of KW_FAST_NAME_PRINT_TABLE under
 * the courier's FAST_ID, plus the label size in KW_FAST_NAME_TABLE. load reads both and clears the
 * undo stack. Every edit is a QUndoCommand pushed on m_stack; its redo and undo call put or
 * putSize, which change m_items or m_courier and emit the matching signal. save compares m_items
 * with m_stored, the state as read, and writes only the differences. It stops if another desk
 * changed the rows this desk edited. Picture files met in the session are tracked in m_pictures.
 */
#include "model/waybill_layout.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/schema.h"
#include "data/write_lock.h"
#include "model/waybill_units.h"
#include "platform/clock.h"
#include "platform/gbk.h"
#include "session/app_globals.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <tuple>

namespace {

const QString kTable = QStringLiteral("KW_FAST_NAME_PRINT_TABLE");

double tenths(double mm)
{
    // Rounds to a tenth of a millimetre: 12.34 gives 12.3, and 12.36 gives 12.4.
    return std::round(mm * 10) / 10;
}

// The two sides the mouse or a preset may change; which one a typed step changed.
enum CommandId { kNudge = 1, kTypedWidth, kTypedHeight };

} // namespace

// Compares every property in the tie, the record id included. replace, save and the undo merges
// rely on it, so a property left out of the tie is never seen as a change.
bool SameItem(const WaybillField& a, const WaybillField& b)
{
    auto tie = [](const WaybillField& f) {
        return std::tie(f.recordId, f.fieldName, f.displayName, f.tableName, f.fontName, f.fontSize,
                        f.leftMm, f.topMm, f.fontNumber, f.kind, f.rotation, f.bold, f.text,
                        f.widthMm, f.heightMm, f.lineMm, f.symbology, f.moduleMm, f.humanReadable,
                        f.pictureFile);
    };
    return tie(a) == tie(b);
}

// One item before and after; nothing stands for "not there", so the same
// command adds, removes and changes.
class ItemCommand : public QUndoCommand
{
public:
    // index is where an added item is inserted on redo, or a removed one restored on undo. For a
    // change, the item is found by key and index goes unused.
    ItemCommand(WaybillLayout* layout, std::optional<WaybillField> before,
                std::optional<WaybillField> after, int index, bool nudge,
                QUndoCommand* parent = nullptr)
        : QUndoCommand(parent), m_layout(layout), m_before(std::move(before)),
          m_after(std::move(after)), m_index(index), m_nudge(nudge)
    {
    }
    // Whichever side exists gives the key; for a change, both sides carry the same recordId.
    QString key() const { return m_after ? m_after->recordId : m_before->recordId; }
    void redo() override { m_layout->put(key(), m_after, m_index); }
    void undo() override { m_layout->put(key(), m_before, m_index); }
    // Only nudges carry an id, so QUndoStack merges consecutive nudges, while -1 keeps every other
    // item command separate.
    int id() const override { return m_nudge ? kNudge : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const ItemCommand*>(other);
        // A nudge of a different item starts a new undo step instead of merging.
        if (next->key() != key())
            return false;
        m_after = next->m_after;
        // A series of nudges that brings the item back to where it started is marked obsolete, and
        // the stack drops it.
        setObsolete(m_before && m_after && SameItem(*m_before, *m_after));
        return true;
    }

private:
    WaybillLayout* m_layout;
    std::optional<WaybillField> m_before;
    std::optional<WaybillField> m_after;
    int m_index;
    bool m_nudge;
};

// The label size; a preset's cropped items are its children.
class SizeCommand : public QUndoCommand
{
public:
    // Only typed sizes get an id, chosen by which side changed, so successive typed widths merge
    // into one step. A preset passes typed as false, keeps -1 and never merges.
    SizeCommand(WaybillLayout* layout, QSizeF before, QSizeF after, bool typed)
        : m_layout(layout), m_before(before), m_after(after)
    {
        if (typed)
            m_id = before.width() != after.width() ? kTypedWidth : kTypedHeight;
    }
    void redo() override
    {
        // Child commands (the items a preset crops) are redone before the new size is set, and
        // undone after the old size is back.
        QUndoCommand::redo();
        m_layout->putSize(m_after);
    }
    void undo() override
    {
        m_layout->putSize(m_before);
        QUndoCommand::undo();
    }
    int id() const override { return m_id; }
    bool mergeWith(const QUndoCommand* other) override
    {
        m_after = static_cast<const SizeCommand*>(other)->m_after;
        // Typing back to the starting size leaves nothing to undo, so the merged command is
        // dropped.
        setObsolete(m_after == m_before);
        return true;
    }

private:
    WaybillLayout* m_layout;
    QSizeF m_before;
    QSizeF m_after;
    int m_id = -1;
};

WaybillLayout::WaybillLayout(QObject* parent) : QObject(parent) {}

WaybillLayout::~WaybillLayout()
{
    removeUnusedPictures();
}

void WaybillLayout::load(const WaybillCourier& courier)
{
    // Pictures added under the previous layout and never saved are removed before the state is
    // replaced. The history is cleared because its commands refer to the old items.
    removeUnusedPictures();
    m_stack.clear();
    m_courier = m_storedCourier = courier;
    m_items = m_stored =
        courier.fastId.isEmpty() ? QList<WaybillField>{} : ReadPrintFields(courier.fastId);
    m_usedKeys.clear();
    m_pictures.clear();
    for (const WaybillField& f : std::as_const(m_items)) {
        // Seeding the used keys with the loaded ids keeps newKey from handing one out again in
        // this session.
        m_usedKeys.insert(f.recordId);
        if (!f.pictureFile.isEmpty())
            m_pictures.insert(f.pictureFile);
    }
    m_addCounter = 0;
    Q_EMIT loaded();
}

const WaybillField* WaybillLayout::item(const QString& id) const
{
    // The pointer points into m_items, and any change to the list can invalidate it. replace and
    // removeItem copy from it before pushing.
    for (const WaybillField& f : m_items)
        if (f.recordId == id)
            return &f;
    return nullptr;
}

bool WaybillLayout::canAdd(ItemKind kind) const
{
    const bool field = kind == ItemKind::Field;
    // Fields and all other kinds count against separate limits, so a full set of fields does not
    // block adding a box.
    const auto same = std::count_if(m_items.begin(), m_items.end(), [field](const WaybillField& f) {
        return (f.kind == ItemKind::Field) == field;
    });
    return same < (field ? kMaxPrintFields : kMaxLayoutItems);
}

// The time to the second and the add counter (1 … 99, then 0), as the rows
// added before these layouts were kept; moved on past any key in use.
QString WaybillLayout::newKey()
{
    // The second is fixed before the loop. The 100 tries walk every counter value 0 to 99 once,
    // each appended as digits: counter 7 gives the twelve time digits then "7".
    const QString second = CurrentDateTime().toString(QStringLiteral("yyMMddHHmmss"));
    for (int tries = 0; tries < 100; ++tries) {
        m_addCounter = (m_addCounter + 1) % 100;
        const QString key = second + QString::number(m_addCounter);
        // A key is skipped if this session used it or if any row of the table already holds it.
        if (m_usedKeys.contains(key) ||
            !GetSQLValue(kDatabaseName,
                         QStringLiteral("SELECT FIELD_RECORD_ID FROM KW_FAST_NAME_PRINT_TABLE "
                                        "WHERE FIELD_RECORD_ID = ") +
                             QuotedStr(key))
                 .isEmpty())
            continue;
        m_usedKeys.insert(key);
        return key;
    }
    throw KWError(QStringLiteral("纪录编号重复"));
}

QString WaybillLayout::addItem(WaybillField item)
{
    // Returns an empty key when no courier is loaded or the kind has reached its limit.
    if (m_courier.fastId.isEmpty() || !canAdd(item.kind))
        return {};
    // A missing recordId, or one already in the list, gets a fresh key, so adding a copy of an
    // existing item gives it its own key.
    if (item.recordId.isEmpty() || this->item(item.recordId))
        item.recordId = newKey();
    m_usedKeys.insert(item.recordId);
    if (!item.pictureFile.isEmpty())
        m_pictures.insert(item.pictureFile);
    // Appended at the end. Pushing runs redo, which inserts the item and emits itemAdded.
    m_stack.push(new ItemCommand(this, std::nullopt, item, int(m_items.size()), false));
    return item.recordId;
}

void WaybillLayout::removeItem(const QString& id)
{
    const WaybillField* found = item(id);
    if (!found)
        return;
    // The position is kept so undo puts the item back where it was.
    const int index = int(found - m_items.constData());
    m_stack.push(new ItemCommand(this, *found, std::nullopt, index, false));
}

void WaybillLayout::replace(const WaybillField& after, bool nudge)
{
    const WaybillField* found = item(after.recordId);
    // Unknown ids and edits that change nothing push no command, so the history holds no empty
    // steps.
    if (!found || SameItem(*found, after))
        return;
    const int index = int(found - m_items.constData());
    m_stack.push(new ItemCommand(this, *found, after, index, nudge));
}

void WaybillLayout::moveItem(const QString& id, QPointF toMm)
{
    if (const WaybillField* found = item(id)) {
        WaybillField moved = *found;
        moved.leftMm = toMm.x();
        moved.topMm = toMm.y();
        replace(moved);
    }
}

void WaybillLayout::nudgeItem(const QString& id, QPointF byMm)
{
    if (const WaybillField* found = item(id)) {
        WaybillField moved = *found;
        // Unlike moveItem, a nudge is rounded to tenths and kept at or above zero: left 0.3 nudged
        // by -0.5 gives 0.
        moved.leftMm = qMax(0.0, tenths(moved.leftMm + byMm.x()));
        moved.topMm = qMax(0.0, tenths(moved.topMm + byMm.y()));
        replace(moved, true);
    }
}

void WaybillLayout::resizeItem(const QString& id, QSizeF sizeMm)
{
    if (const WaybillField* found = item(id)) {
        WaybillField sized = *found;
        sized.widthMm = qMax(0.0, sizeMm.width());
        sized.heightMm = qMax(0.0, sizeMm.height());
        replace(sized);
    }
}

void WaybillLayout::rotateItem(const QString& id, int degrees)
{
    if (const WaybillField* found = item(id)) {
        WaybillField turned = *found;
        turned.rotation = NormalRotation(degrees);
        replace(turned);
    }
}

void WaybillLayout::changeItem(const WaybillField& item)
{
    replace(item);
}

void WaybillLayout::setLabelSize(QSizeF sizeMm)
{
    if (sizeMm != labelSize())
        m_stack.push(new SizeCommand(this, labelSize(), sizeMm, true));
}

void WaybillLayout::applyLabelPreset(QSizeF sizeMm)
{
    // Builds one undo step: the size, plus a child command for each item the new size crops.
    // Undoing a preset restores the size and those items together.
    auto* command = new SizeCommand(this, labelSize(), sizeMm, false);
    for (int i = 0; i < m_items.size(); ++i) {
        const WaybillField cropped = croppedTo(m_items.at(i), sizeMm);
        if (!SameItem(cropped, m_items.at(i)))
            new ItemCommand(this, m_items.at(i), cropped, i, false, command);
    }
    // Same size and nothing to crop: the command is discarded instead of adding an empty step.
    if (sizeMm == labelSize() && command->childCount() == 0) {
        delete command;
        return;
    }
    m_stack.push(command);
}

// Shrinks an item to the label and moves it inside. Example: a 60 x 20 box at left 50 on a 100 x
// 150 label moves to left 40. Turned 90, its room is 150 x 100 and its footprint on the page 20 x
// 60, so it stays at 50 (bound 80).
WaybillField WaybillLayout::croppedTo(const WaybillField& item, QSizeF sizeMm)
{
    WaybillField f = item;
    const bool turned = f.rotation == 90 || f.rotation == 270;
    // The label's sides in the item's own (unturned) directions.
    const QSizeF room = turned ? sizeMm.transposed() : sizeMm;
    QSizeF own;
    switch (f.kind) {
    case ItemKind::Barcode:
    case ItemKind::Box:
    case ItemKind::Picture:
        f.widthMm = qMin(f.widthMm, room.width());
        f.heightMm = qMin(f.heightMm, room.height());
        own = QSizeF(f.widthMm, f.heightMm);
        break;
    case ItemKind::Line:
        // A rule keeps its direction: only its length shrinks.
        if (f.widthMm > 0)
            f.widthMm = qMin(f.widthMm, room.width());
        else
            f.heightMm = qMin(f.heightMm, room.height());
        own = QSizeF(f.widthMm, f.heightMm);
        break;
    case ItemKind::Field:
    case ItemKind::StaticText:
        // Text wraps where it starts: its corner stays a millimetre inside.
        own = QSizeF(1, 1);
        break;
    }
    if (turned)
        own.transpose();
    // The qMax handles an item larger than the label: the bound becomes zero and the item sits at
    // the edge.
    f.leftMm = tenths(qBound(0.0, f.leftMm, qMax(0.0, sizeMm.width() - own.width())));
    f.topMm = tenths(qBound(0.0, f.topMm, qMax(0.0, sizeMm.height() - own.height())));
    if (SameItem(f, item))
        return item;
    return f;
}

// Where the item list changes. An existing id is replaced, or removed when there is no value. A
// new id with a value is inserted at index clamped to the list, so an index past the end appends.
void WaybillLayout::put(const QString& id, const std::optional<WaybillField>& value, int index)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).recordId != id)
            continue;
        if (value) {
            m_items[i] = *value;
            Q_EMIT itemChanged(id);
        } else {
            m_items.removeAt(i);
            Q_EMIT itemRemoved(id);
        }
        return;
    }
    // Removing an item that is already gone does nothing.
    if (!value)
        return;
    m_items.insert(qBound(0, index, int(m_items.size())), *value);
    Q_EMIT itemAdded(id);
}

void WaybillLayout::putSize(QSizeF sizeMm)
{
    // Only the working courier changes; m_storedCourier keeps the read size until a save succeeds.
    m_courier.widthMm = sizeMm.width();
    m_courier.heightMm = sizeMm.height();
    Q_EMIT labelSizeChanged(sizeMm);
}

namespace {

// The columns of one row, in the order of the statements below.
QList<std::pair<QString, QVariant>> rowValues(const QString& fastId, const WaybillField& f)
{
    const QString yes = QStringLiteral("是");
    const QString no = QStringLiteral("否");
    const bool barcode = f.kind == ItemKind::Barcode;
    auto text = [](const QString& s) { return QVariant(s); };
    // save builds its column list and its bound values from this one list, so names and values
    // stay paired. Items other than barcodes store an empty type, module 0 and "是".
    return {
        {QStringLiteral("FAST_ID"), text(fastId)},
        {QStringLiteral("FIELD_NAME"), text(f.fieldName)},
        // A static text is listed by its words.
        {QStringLiteral("FIELD_DISPLAY_NAME"),
         text(f.kind == ItemKind::StaticText ? f.text.left(20) : f.displayName)},
        {QStringLiteral("FIELD_TABLE_NAME"), text(f.tableName)},
        {QStringLiteral("FIELD_FONT_NAME"), text(f.fontName)},
        {QStringLiteral("FIELD_FONT_SIZE"), RoundEven(f.fontSize)},
        {QStringLiteral("FIELD_NAME_LEFT"), f.leftMm},
        {QStringLiteral("FIELD_NAME_TOP"), f.topMm},
        {QStringLiteral("FIELD_FONT_NUMBER"), RoundEven(f.fontNumber)},
        {QStringLiteral("ITEM_KIND"), text(ItemKindCode(f.kind))},
        {QStringLiteral("ITEM_ROTATION"), f.rotation},
        {QStringLiteral("FIELD_BOLD"), text(f.bold ? yes : no)},
        {QStringLiteral("ITEM_TEXT"), text(f.text)},
        {QStringLiteral("ITEM_WIDTH"), f.widthMm},
        {QStringLiteral("ITEM_HEIGHT"), f.heightMm},
        {QStringLiteral("LINE_THICKNESS"), f.lineMm},
        {QStringLiteral("BARCODE_TYPE"), text(barcode ? SymbologyCode(f.symbology) : QString())},
        {QStringLiteral("BARCODE_MODULE"), barcode ? QVariant(f.moduleMm) : QVariant(0.0)},
        {QStringLiteral("BARCODE_TEXT"), text(barcode && !f.humanReadable ? no : yes)},
        {QStringLiteral("PICTURE_FILE"), text(f.pictureFile)},
    };
}

void checkWidths(const QList<std::pair<QString, QVariant>>& values, const WaybillField& f)
{
    // Only string values are measured, in GBK bytes, against the column's declared width; columns
    // without a definition or width pass. A 12-character Chinese text is 24 bytes and is refused
    // by a 20-wide column.
    for (const auto& [column, value] : values) {
        const ColumnDef* def = FindColumn(kTable, column);
        if (def && def->width > 0 && value.typeId() == QMetaType::QString &&
            GbkByteLength(value.toString()) > def->width)
            throw KWError(QStringLiteral("数据太大,不能保存数据: ") +
                          (f.displayName.isEmpty() ? f.text : f.displayName));
    }
}

void exec(QSqlQuery& q)
{
    // Turns a failed statement into a DatabaseError, so save stops at the first failure without
    // reaching lock.commit.
    if (!q.exec())
        throw DatabaseError::fromSqlError(q.lastError());
}

const WaybillField* findIn(const QList<WaybillField>& items, const QString& id)
{
    for (const WaybillField& f : items)
        if (f.recordId == id)
            return &f;
    return nullptr;
}

} // namespace

void WaybillLayout::save(QSqlDatabase db)
{
    const QString changedElsewhere =
        QStringLiteral("该快递单格式已被其它用户修改,请重新读取数据后再修改");
    // The lock is held for the whole save and committed only after every write succeeds. Any throw
    // below leaves without the commit.
    InsertLock lock(db, kTable);
    // What this desk read must still be what is stored, wherever it writes.
    const QList<WaybillField> now = ReadPrintFields(m_courier.fastId);
    // Only items this desk changed or removed are checked, and each must still be stored exactly
    // as read. Items left untouched here are not compared, so another desk's edits to them
    // survive.
    for (const WaybillField& read : std::as_const(m_stored)) {
        const WaybillField* mine = item(read.recordId);
        if (mine && SameItem(*mine, read))
            continue;
        const WaybillField* stored = findIn(now, read.recordId);
        if (!stored || !SameItem(*stored, read))
            throw KWError(changedElsewhere);
    }
    // Only new items and items that differ from what was read are written.
    for (const WaybillField& f : std::as_const(m_items)) {
        const WaybillField* read = findIn(m_stored, f.recordId);
        if (read && SameItem(*read, f))
            continue;
        const auto values = rowValues(m_courier.fastId, f);
        checkWidths(values, f);
        QStringList columns;
        for (const auto& value : values)
            columns << value.first;
        QSqlQuery q(db);
        if (read) {
            // Joining gives "FAST_ID = ?, FIELD_NAME = ?, … PICTURE_FILE = ?". The record id and
            // FAST_ID are bound after the values, for the WHERE.
            q.prepare(QStringLiteral("UPDATE KW_FAST_NAME_PRINT_TABLE SET %1 = ? "
                                     "WHERE FIELD_RECORD_ID = ? AND FAST_ID = ?")
                          .arg(columns.join(QStringLiteral(" = ?, "))));
        } else {
            // A new key that another desk stored in the meantime is refused rather than
            // overwritten.
            if (findIn(now, f.recordId))
                throw KWError(QStringLiteral("纪录编号重复"));
            columns << QStringLiteral("FIELD_RECORD_ID");
            // The 20 values get "?," twenty times, then one more placeholder for FIELD_RECORD_ID:
            // 21 in all.
            q.prepare(QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE (%1) VALUES (%2?)")
                          .arg(columns.join(QLatin1Char(',')),
                               QStringLiteral("?,").repeated(values.size())));
        }
        for (const auto& value : values)
            q.addBindValue(value.second);
        q.addBindValue(f.recordId);
        if (read)
            q.addBindValue(m_courier.fastId);
        exec(q);
    }
    // Rows read but no longer in the list are deleted; the check above already confirmed they were
    // unchanged.
    for (const WaybillField& read : std::as_const(m_stored)) {
        if (item(read.recordId))
            continue;
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "DELETE FROM KW_FAST_NAME_PRINT_TABLE WHERE FIELD_RECORD_ID = ? AND FAST_ID = ?"));
        q.addBindValue(read.recordId);
        q.addBindValue(m_courier.fastId);
        exec(q);
    }
    // The size is written only when it differs from the size read, and only if the table still
    // holds the size read.
    if (labelSize() != QSizeF(m_storedCourier.widthMm, m_storedCourier.heightMm)) {
        QSqlQuery read(db);
        read.prepare(QStringLiteral(
            "SELECT FAST_NAME_WIDTH, FAST_NAME_HEIGHT FROM KW_FAST_NAME_TABLE WHERE FAST_ID = ?"));
        read.addBindValue(m_courier.fastId);
        exec(read);
        if (!read.next() || read.value(0).toDouble() != m_storedCourier.widthMm ||
            read.value(1).toDouble() != m_storedCourier.heightMm)
            throw KWError(changedElsewhere);
        // Releases the SELECT's result before the UPDATE on the same connection.
        read.finish();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE KW_FAST_NAME_TABLE SET FAST_NAME_WIDTH = ?, "
                                 "FAST_NAME_HEIGHT = ? WHERE FAST_ID = ?"));
        q.addBindValue(m_courier.widthMm);
        q.addBindValue(m_courier.heightMm);
        q.addBindValue(m_courier.fastId);
        exec(q);
    }
    lock.commit();
    // The baseline moves only after the commit. A throw earlier leaves m_stored and the clean mark
    // as they were, so a retry compares against the same rows.
    m_stored = m_items;
    m_storedCourier.widthMm = m_courier.widthMm;
    m_storedCourier.heightMm = m_courier.heightMm;
    m_stack.setClean();
}

// Files of picture items that no stored row names: added and never saved,
// or removed and saved. Kept while the history could bring them back.
void WaybillLayout::removeUnusedPictures()
{
    // Files named by a stored row are kept; the others are deleted from the database folder. This
    // runs on load and on destruction, when the history goes away.
    for (const QString& file : std::as_const(m_pictures)) {
        const bool stored =
            std::any_of(m_stored.begin(), m_stored.end(),
                        [&file](const WaybillField& f) { return f.pictureFile == file; });
        if (!stored)
            QFile::remove(ItemPicturePath(AppGlobals.DBPath, file));
    }
    m_pictures.clear();
}
