#pragma once

#include "model/courier.h"
#include "model/renderer.h"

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

// One print field on the form in the designer: its caption in the field's
// font, green, blue under the mouse, red when selected.
class FieldCaption : public QLabel
{
    Q_OBJECT
public:
    explicit FieldCaption(QWidget* parent);

    QString Key; // FIELD_RECORD_ID; empty while the slot is free
    QString FieldName;
    WaybillField Item; // the layout row it shows
    bool Selected() const { return m_selected; }
    void SetSelected(bool selected);
    void Clear();
    // Shows the item: a field's name in its font, or, for the other kinds
    // and turned or bold text, the item drawn as it prints (a barcode of a
    // sample value), sized to what it covers.
    void ShowItem(const WaybillField& item);
    // Drawn as it prints, not as a caption.
    bool Drawn() const { return !m_runs.isEmpty(); }

Q_SIGNALS:
    void pressed(FieldCaption* caption, Qt::MouseButton button, QPoint panelPoint);
    void dragged(FieldCaption* caption, QPoint panelPoint);
    void released(FieldCaption* caption, QPoint panelPoint);
    // An arrow key: by 0.1 mm, with Shift by 1 mm.
    void nudged(FieldCaption* caption, QPointF byMm);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setColor(const QColor& color);
    QColor color() const;
    bool m_selected = false;
    bool m_hover = false;
    QList<WaybillRun> m_runs;
};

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
    void rememberMove(const FieldCaption* caption);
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
    QPoint m_placement{20, 20};
    int m_addCounter = 0;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_dragCurrent;
    bool m_shown = false;
};
