#pragma once

#include "model/courier.h"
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

// "快递单据打印设置窗口": a courier's fields placed with the mouse over the
// picture of its blank form; every change is stored at once.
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

    // "→": adds the catalogue's selected field at the next free point.
    void AddField();
    // "←": removes the selected (red) field.
    void RemoveField();
    // Adds a barcode of the catalogue's selected field, static text, a
    // line, a box or a picture at the next free point.
    void AddItem(ItemKind kind);
    // Puts the last moved item back where it was (Ctrl+Z).
    void UndoMove();
    ItemPropertyPanel* Properties() const { return m_properties; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setUpFieldRules();
    QList<QPushButton*> buildFieldPicker(TKWQuery* couriers);
    void buildLayoutView(TKWQuery* couriers);
    QWidget* layOutLeftPanel(const QList<QPushButton*>& arrows);
    void layOut(const QList<QPushButton*>& arrows);
    void followCourier(TKWQuery* couriers);
    void showLayout();
    // At `at` (picture pixels), else where the field's millimetres put it.
    void placeField(const WaybillField& field, std::optional<QPoint> at);
    void select(FieldCaption* caption);
    void saveCaption(FieldCaption* caption);
    void captionPressed(FieldCaption* caption, Qt::MouseButton button, QPoint point);
    void captionDragged(FieldCaption* caption, QPoint point);
    void captionReleased(FieldCaption* caption, QPoint point);
    void chooseForCaption(FieldCaption* caption);
    QString insertRow(const WaybillField& item);
    // Writes every setting of the item to its row and shows it again.
    void saveItem(FieldCaption* caption, const WaybillField& item);
    void moveBy(FieldCaption* caption, QPointF byMm);
    // Dragged by its bottom-right corner: the item's box grows or shrinks.
    void resizeBy(FieldCaption* caption, QPoint byPixels);
    void rememberMove(const FieldCaption* caption);
    // Marks the caption when its item cannot print whole on the form shown.
    void markFit(FieldCaption* caption);
    FieldCaption* selected() const;
    QWidget* buildItemButtons();
    void openPreview();
    void loadPicture();
    void editCouriers();

    TKWQuery* m_records;
    TKWQuery* m_couriers;
    TKWQuery* m_fields;
    QList<PrintableField> m_catalogueFields;
    TKWNDBGrid* m_courierList = nullptr;
    QListWidget* m_catalogue = nullptr;
    CourierSizeBox* m_sizes = nullptr;
    LayoutWaybillView* m_view = nullptr;
    std::array<FieldCaption*, kSlots + kItemSlots> m_slots{};
    ItemPropertyPanel* m_properties = nullptr;
    struct Move
    {
        QString key;
        double leftMm = 0;
        double topMm = 0;
    };
    std::optional<Move> m_lastMove;
    QRubberBand* m_outline = nullptr;
    QSizeF m_labelMm; // the size the size box shows
    QPoint m_placement{20, 20};
    int m_addCounter = 0;
    bool m_dragging = false;
    bool m_resizing = false;
    QPoint m_dragStart;
    QPoint m_dragCurrent;
    bool m_shown = false;
};
