#pragma once

#include "model/courier.h"
#include "model/waybill_layout.h"
#include "waybill/field_caption.h"

#include <QDialog>
#include <QLabel>
#include <array>
#include <optional>

class CourierSizeBox;
class ItemPropertyPanel;
class LayoutWaybillView;
class QListWidget;
class QPushButton;
class QRubberBand;
class TKWNDBGrid;
class TKWQuery;

// "快递单据打印设置窗口": a courier's layout items placed with the mouse over
// the picture of its blank form. The window edits a WaybillLayout in
// memory, with undo and redo of every change; "保存" writes it, and
// closing or choosing another courier asks first when it changed. The
// print offsets are calibration, shared with the print window and the
// preview, and are written at once as there.
class TSetFastNamePrintForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSlots = kMaxPrintFields;     // print fields
    static constexpr int kItemSlots = kMaxLayoutItems; // the other items, after them

    // `couriers` is configured and open; `records` serves the preview.
    TSetFastNamePrintForm(TKWQuery* records, TKWQuery* couriers, QWidget* parent = nullptr);

    TKWNDBGrid* CourierList() const { return m_courierList; }
    QListWidget* Catalogue() const { return m_catalogue; }
    LayoutWaybillView* View() const { return m_view; }
    CourierSizeBox* Sizes() const { return m_sizes; }
    FieldCaption* Slot(int index) const { return m_slots[size_t(index)]; }
    WaybillLayout* Layout() const { return m_layout; }
    ItemPropertyPanel* Properties() const { return m_properties; }

    // "→": adds the catalogue's selected field at the next free point.
    void AddField();
    // "←": removes the selected (red) field.
    void RemoveField();
    // Adds a barcode of the catalogue's selected field, static text, a
    // line, a box or a picture at the next free point.
    void AddItem(ItemKind kind);
    // "保存": writes the layout; false when it was refused.
    bool Save();
    // Closing ("关闭", Esc, the close box) asks to save what changed.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<QPushButton*> buildFieldPicker(TKWQuery* couriers);
    void buildLayoutView(TKWQuery* couriers);
    void connectLayout();
    QWidget* layOutLeftPanel(const QList<QPushButton*>& arrows);
    void layOut(const QList<QPushButton*>& arrows);
    void followCourier(TKWQuery* couriers);
    // Reads the selected courier's layout afresh.
    void showLayout();
    void showItems();
    // At `at` (picture pixels), else where the field's millimetres put it.
    void placeField(const WaybillField& field, std::optional<QPoint> at);
    void itemChanged(const QString& id);
    FieldCaption* slotOf(const QString& id) const;
    // Asks whether to save a changed layout; false to stay.
    bool mayLeaveLayout();
    void returnToLayoutCourier();
    // The courier list's row of the layout's courier; -1 when gone.
    int layoutCourierRow() const;
    // Reads the layout's courier row again (its size was written), the
    // list staying where it is.
    void rereadLayoutCourierRow();
    void select(FieldCaption* caption);
    void captionPressed(FieldCaption* caption, Qt::MouseButton button, QPoint point);
    void captionDragged(FieldCaption* caption, QPoint point);
    void captionReleased(FieldCaption* caption, QPoint point);
    void chooseForCaption(FieldCaption* caption);
    // Dragged by its bottom-right corner: the item's box grows or shrinks.
    void resizeBy(FieldCaption* caption, QPoint byPixels);
    // Marks the caption when its item cannot print whole on the form shown.
    void markFit(FieldCaption* caption);
    FieldCaption* selected() const;
    QWidget* buildItemButtons();
    void openPreview();
    void printCalibration();
    void loadPicture();
    void showPicture();
    void editCouriers();

    TKWQuery* m_records;
    TKWQuery* m_couriers;
    WaybillLayout* m_layout;
    QList<PrintableField> m_catalogueFields;
    TKWNDBGrid* m_courierList = nullptr;
    QListWidget* m_catalogue = nullptr;
    CourierSizeBox* m_sizes = nullptr;
    LayoutWaybillView* m_view = nullptr;
    std::array<FieldCaption*, kSlots + kItemSlots> m_slots{};
    ItemPropertyPanel* m_properties = nullptr;
    QRubberBand* m_outline = nullptr;
    QSizeF m_labelMm; // the size the size box shows
    QPoint m_placement{20, 20};
    std::optional<QPoint> m_placeAt; // where the item being added goes, in pixels
    bool m_dragging = false;
    bool m_resizing = false;
    QPoint m_dragStart;
    QPoint m_dragCurrent;
    bool m_shown = false;
    bool m_returning = false; // the courier list is being put back
};
