#pragma once

#include "model/courier.h"
#include "model/renderer.h"

#include <QLabel>

// One layout item on the form in the designer, as the layout holds it: a
// field's caption in the field's font, green, blue under the mouse, red
// when selected. It only shows the item; the layout is the designer's.
class FieldCaption : public QLabel
{
    Q_OBJECT
public:
    explicit FieldCaption(QWidget* parent);

    // The key of the item shown (FIELD_RECORD_ID); empty while the slot is free.
    const QString& Id() const { return m_id; }
    bool Selected() const { return m_selected; }
    void SetSelected(bool selected);
    void Clear();
    // Shows the item: a field's name in its font, or, for the other kinds
    // and turned or bold text, the item drawn as it prints (a barcode of a
    // sample value), sized to what it covers.
    void ShowItem(const WaybillField& item);
    // Drawn as it prints, not as a caption.
    bool Drawn() const { return !m_runs.isEmpty(); }
    // Why the item cannot print whole (a barcode wider than its box, an
    // item past the form's edge), shown as a dashed orange frame and a tip;
    // empty when it fits.
    void SetProblem(const QString& problem);
    QString Problem() const { return m_problem; }
    // The corner a barcode, line, box or picture is sized by (bottom right).
    bool InResizeCorner(QPoint local) const;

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
    QString m_id;
    ItemKind m_kind = ItemKind::Field;
    bool m_selected = false;
    bool m_hover = false;
    QList<WaybillRun> m_runs;
    QString m_problem;
};
