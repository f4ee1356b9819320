#pragma once

#include "model/courier.h"

#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QUndoStack>
#include <optional>

class QSqlDatabase;

// One courier's layout as the designer edits it: its items in millimetres
// and its label size, held in memory. Every change is a command on the
// undo stack, so undo and redo cover them all; the stack's clean state is
// "as stored". Items are known by their row key (FIELD_RECORD_ID), which a
// new item gets when it is added. Used from the GUI thread only.
class WaybillLayout : public QObject
{
    Q_OBJECT
public:
    explicit WaybillLayout(QObject* parent = nullptr);
    ~WaybillLayout() override;

    // Reads the courier's items (KW_FAST_NAME_PRINT_TABLE) and takes its
    // size; the undo history starts empty and clean.
    void load(const WaybillCourier& courier);
    // Writes what differs from the stored layout (inserts, updates,
    // deletes, the courier's size) in one transaction on `db`, then marks
    // the stack clean. A row another desk changed since it was read, or a
    // value too long for its column, refuses the whole save (KWError) and
    // leaves both the table and the layout as they were.
    void save(QSqlDatabase db);
    bool isModified() const { return !m_stack.isClean(); }

    const WaybillCourier& courier() const { return m_courier; }
    QSizeF labelSize() const { return {m_courier.widthMm, m_courier.heightMm}; }
    const QList<WaybillField>& items() const { return m_items; }
    const WaybillField* item(const QString& id) const;
    QUndoStack* undoStack() { return &m_stack; }

    // Whether another item of this kind fits the designer's places
    // (kMaxPrintFields fields, kMaxLayoutItems others).
    bool canAdd(ItemKind kind) const;
    // A key no row and no item of this layout has (for a file named after
    // the item before it is added).
    QString newKey();
    // Adds `item` under its key (a new one when it has none or it is in
    // use) and returns the key; empty when it does not fit.
    QString addItem(WaybillField item);
    void removeItem(const QString& id);
    void moveItem(const QString& id, QPointF toMm);
    // By tenths of a millimetre, never left of or above the form. Nudges of
    // one item in a row are one step of the undo history.
    void nudgeItem(const QString& id, QPointF byMm);
    void resizeItem(const QString& id, QSizeF sizeMm);
    void rotateItem(const QString& id, int degrees);
    // Any other setting (font, text, thickness, symbology …), the whole item.
    void changeItem(const WaybillField& item);
    // A typed size: the steps of typing one side are one step of the history.
    void setLabelSize(QSizeF sizeMm);
    // A label preset: the size, and every item brought inside the new edges
    // (boxes larger than the label shrink to it), undone as one.
    void applyLabelPreset(QSizeF sizeMm);

    // `item` as it fits on a label of `sizeMm`.
    static WaybillField croppedTo(const WaybillField& item, QSizeF sizeMm);

Q_SIGNALS:
    void loaded();
    void itemAdded(const QString& id);
    void itemChanged(const QString& id);
    void itemRemoved(const QString& id);
    void labelSizeChanged(QSizeF sizeMm);

private:
    friend class ItemCommand;
    friend class SizeCommand;
    void put(const QString& id, const std::optional<WaybillField>& value, int index);
    void putSize(QSizeF sizeMm);
    void replace(const WaybillField& after, bool nudge = false);
    void removeUnusedPictures();

    WaybillCourier m_courier;
    WaybillCourier m_storedCourier;
    QList<WaybillField> m_items;
    QList<WaybillField> m_stored;
    QSet<QString> m_usedKeys; // keys given or read, so a key never comes back
    QSet<QString> m_pictures; // picture files of every item seen
    int m_addCounter = 0;
    QUndoStack m_stack;
};

// Whether two items draw and store the same.
bool SameItem(const WaybillField& a, const WaybillField& b);
