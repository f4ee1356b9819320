/*
 * Shows one layout item as a label that the designer places over the form picture. An upright,
 * non-bold field is plain QLabel text in its font. Other kinds, and turned or bold text, are drawn
 * as runs made by the same code that prints them, moved to the widget's corner. The colour follows
 * the state through the palette's WindowText: red while selected, otherwise blue under the mouse,
 * otherwise green. A non-empty problem adds a dashed orange frame on top. Presses, drags and left
 * releases are passed on in parent coordinates, and arrow keys emit nudges in millimetres; whoever
 * listens does the moving.
 */
#include "waybill/field_caption.h"

#include "model/barcode.h"
#include "waybill/waybill_view.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

const QColor kGreen(0, 128, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kOrange(255, 140, 0); // does not fit: apart from the three states

} // namespace

FieldCaption::FieldCaption(QWidget* parent) : QLabel(parent)
{
    // Moving over a drawn item shows where it is sized.
    setMouseTracking(true);
    setAutoFillBackground(false);
    setCursor(Qt::SizeAllCursor);
    // Clicked, it takes the arrow keys for nudging.
    setFocusPolicy(Qt::ClickFocus);
    // Starts hidden, as Clear leaves it; ShowItem does not call show itself.
    hide();
}

void FieldCaption::setColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
    update();
}

QColor FieldCaption::color() const
{
    return palette().color(QPalette::WindowText);
}

void FieldCaption::SetSelected(bool selected)
{
    m_selected = selected;
    // Selection wins over hover. When deselected, the caption goes back to blue if the mouse is
    // still over it, so it agrees with the enter and leave handlers.
    setColor(selected ? kRed : (m_hover ? kBlue : kGreen));
}

void FieldCaption::Clear()
{
    m_id.clear();
    m_kind = ItemKind::Field;
    m_runs.clear();
    clear();
    // An empty problem removes both the tooltip and the orange frame.
    SetProblem({});
    m_selected = false;
    hide();
}

void FieldCaption::ShowItem(const WaybillField& item)
{
    m_id = item.recordId;
    m_kind = item.kind;
    m_runs.clear();
    // Only here do runs stay empty, so Drawn() is false and paintEvent falls back to QLabel.
    if (item.kind == ItemKind::Field && item.rotation == 0 && !item.bold) {
        QFont font(item.fontName);
        font.setPointSize(CaptionPointSize(item.fontSize));
        setFont(font);
        setText(item.displayName);
        // Fits the label to its text, so the box the user grabs is the caption itself.
        adjustSize();
        return;
    }
    // Drops any caption text left over from an item shown before.
    clear();
    // Drawn at the widget's corner, by the code that prints it.
    WaybillField here = item;
    // The runs start at the widget's origin; the widget's own position puts the item on the form.
    here.leftMm = here.topMm = 0;
    // A barcode's bars are of a value its symbology takes; the text under
    // them names the field, as a field's caption does, never a made-up value.
    const QString sample =
        item.kind == ItemKind::Barcode ? BarcodeSampleValue(item.symbology) : item.displayName;
    // One item only, and the value callback always returns the sample. The runs use screen scale
    // and preview mode.
    m_runs = ComputeWaybillRuns(
        {}, {here}, [sample](const WaybillField&) { return sample; }, ScreenWaybillScale(),
        WaybillMode::Preview, this);
    // The bars still encode the sample, but the text under them is swapped for the field name,
    // centred where the sample's text was centred. For example, sample text at x=10 with advance
    // 60 has its centre at 40: a name with advance 30 starts at 25, and one with advance 100 would
    // start at -10, which is clamped to 0.
    if (item.kind == ItemKind::Barcode)
        for (WaybillRun& run : m_runs) {
            if (run.kind != RunKind::Text)
                continue;
            QFont font(run.fontName);
            font.setPointSize(run.pointSize);
            font.setBold(run.bold);
            const QFontMetrics fm(font, this);
            const int centre = run.topLeft.x() + fm.horizontalAdvance(run.text) / 2;
            run.text = item.displayName;
            run.topLeft.setX(qMax(0, centre - fm.horizontalAdvance(run.text) / 2));
        }
    // Starting at 8×8 keeps the origin inside and gives even an empty drawing a box that can be
    // grabbed.
    QRectF covered(0, 0, 8, 8);
    for (const WaybillRun& run : m_runs) {
        QRectF own;
        switch (run.kind) {
        case RunKind::Text: {
            QFont font(run.fontName);
            font.setPointSize(run.pointSize);
            font.setBold(run.bold);
            const QFontMetrics fm(font, this);
            own = QRectF(run.topLeft, QSizeF(fm.horizontalAdvance(run.text), fm.height()));
            break;
        }
        case RunKind::Bars:
            for (const QRectF& bar : run.bars)
                own |= bar;
            break;
        case RunKind::Line:
            own = QRectF(run.line.p1(), run.line.p2()).normalized();
            // Widened by the pen width on every side, so thick strokes are not clipped.
            own.adjust(-run.penWidth, -run.penWidth, run.penWidth, run.penWidth);
            break;
        case RunKind::Box:
        case RunKind::Picture:
            own = run.box.adjusted(0, 0, run.penWidth, run.penWidth);
            break;
        }
        // Each run's own box is mapped through its transform, so turned runs count with their
        // rotated extent.
        covered |= run.transform.mapRect(own);
    }
    // Rounds right and bottom up and adds one pixel: a right edge at 40.2 gives a width of 42.
    resize(int(std::ceil(covered.right())) + 1, int(std::ceil(covered.bottom())) + 1);
    update();
}

void FieldCaption::SetProblem(const QString& problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    setToolTip(problem);
    setAccessibleDescription(problem);
    update();
}

void FieldCaption::paintEvent(QPaintEvent* event)
{
    if (m_runs.isEmpty()) {
        QLabel::paintEvent(event);
    } else {
        QPainter painter(this);
        PaintWaybillRuns(painter, m_runs, color());
    }
    // The frame is drawn over either rendering and inset by one pixel, so the 2-pixel pen stays
    // inside the widget.
    if (m_problem.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(QPen(kOrange, 2, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

void FieldCaption::keyPressEvent(QKeyEvent* event)
{
    const double step = event->modifiers() & Qt::ShiftModifier ? 1 : 0.1;
    QPointF by;
    switch (event->key()) {
    case Qt::Key_Left:
        by = {-step, 0};
        break;
    case Qt::Key_Right:
        by = {step, 0};
        break;
    case Qt::Key_Up:
        by = {0, -step};
        break;
    case Qt::Key_Down:
        by = {0, step};
        break;
    default:
        // Other keys go to QLabel and emit no nudge.
        return QLabel::keyPressEvent(event);
    }
    Q_EMIT nudged(this, by);
}

void FieldCaption::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    m_hover = true;
    if (!m_selected)
        setColor(kBlue);
}

void FieldCaption::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    m_hover = false;
    if (!m_selected)
        setColor(kGreen);
}

void FieldCaption::mousePressEvent(QMouseEvent* event)
{
    // Any button is reported, mapped to the parent, so the designer works in panel coordinates
    // whichever caption was hit.
    Q_EMIT pressed(this, event->button(), mapToParent(event->position().toPoint()));
}

bool FieldCaption::InResizeCorner(QPoint local) const
{
    constexpr int kCorner = 8;
    // Field and static text take their size from the font, not a box, so they have no corner.
    const bool sized = m_kind != ItemKind::Field && m_kind != ItemKind::StaticText;
    // The corner is an 8-pixel square at the bottom right, and only a drawn item has one.
    return Drawn() && sized && local.x() >= width() - kCorner && local.y() >= height() - kCorner;
}

void FieldCaption::mouseMoveEvent(QMouseEvent* event)
{
    // With no button held, a move only updates the hover cursor; with any button held, it is a
    // drag.
    if (event->buttons() == Qt::NoButton) {
        setCursor(InResizeCorner(event->position().toPoint()) ? Qt::SizeFDiagCursor
                                                              : Qt::SizeAllCursor);
        return;
    }
    Q_EMIT dragged(this, mapToParent(event->position().toPoint()));
}

void FieldCaption::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release ends a drag; other buttons emit nothing.
    if (event->button() == Qt::LeftButton)
        Q_EMIT released(this, mapToParent(event->position().toPoint()));
}
