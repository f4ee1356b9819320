/*
 * Builds the courier widgets that several windows share: a one-column courier name list that tints
 * the default courier's row, a centred row of command buttons, red help lines, and a group box of
 * size and offset edits bound to the current courier row. The box shows the row through Fill and
 * writes what is typed through writeBack, which opens the row for editing, saves it, and cancels
 * the edit if the save throws. When a SizeKeeper is set, width and height go to the keeper and not
 * to the row. Every keystroke is checked with problem and written only when it can print. On
 * editingFinished, a refused value is put back from what m_before or m_keptBefore captured at the
 * first keystroke.
 */
#include "waybill/courier_widgets.h"

#include "controls/edits.h"
#include "controls/grid.h"
#include "controls/slot_guard.h"
#include "data/helpers.h"
#include "data/record_model.h"
#include "data/record_set.h"
#include "model/courier.h"
#include "platform/prompts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>

TKWNDBGrid* MakeCourierNameList(TKWQuery* couriers, QWidget* parent)
{
    // The grid is built on the couriers query itself, so picking a row in it moves that query's
    // current courier.
    auto* list = new TKWNDBGrid(couriers, parent);
    TFieldsData name{.FieldName = QStringLiteral("FAST_NAME"),
                     .DisplayLabel = QStringLiteral("快递名称"),
                     .DisplayWidth = 20};
    name.DataType = QStringLiteral("C");
    list->SetFieldsData({name});
    // The courier editor borrows the list and shows more of it meanwhile.
    list->model()->pinColumns({name.FieldName});
    list->SetFooterVisible(false);
    list->view()->horizontalHeader()->setStretchLastSection(true);
    // The highlight is installed last, after the single column is set.
    HighlightDefaultCourier(list, couriers);
    return list;
}

void HighlightDefaultCourier(TKWNDBGrid* grid, TKWQuery* couriers)
{
    // This runs at paint time and reads each row's FAST_DEFAULT cell, so a flag changed in the row
    // shows on the next repaint. Rows that are not the default keep the colours they were given.
    // The default row's text is pink only while it is the current row (RecNo), and black
    // otherwise.
    grid->OnApplyCellAttr = [couriers](int row, const QString&, QColor& background, QColor& text) {
        if (couriers->CellText(row, couriers->FieldIndex(QStringLiteral("FAST_DEFAULT"))) ==
            QStringLiteral("是")) {
            background = kDefaultCourierBackground;
            text = row == couriers->RecNo() ? kDefaultCourierSelectedText : QColor(Qt::black);
        }
    };
}

QList<QPushButton*> AddCommandRow(QBoxLayout* layout, const QList<Command>& commands)
{
    auto* row = new QHBoxLayout;
    // Stretches on both sides centre the buttons. Buttons appear in the order of `commands`, and
    // callers index the returned list by that order.
    row->addStretch();
    QList<QPushButton*> buttons;
    for (const auto& [caption, action] : commands) {
        auto* button = new QPushButton(QString::fromUtf8(caption), layout->parentWidget());
        // Without this, a QDialog would make the focused button its default, and Enter would click
        // it.
        button->setAutoDefault(false);
        // Guarded wraps the action. With the button as its context, the connection ends when the
        // button is destroyed.
        QObject::connect(button, &QPushButton::clicked, button, Guarded(button, action));
        row->addWidget(button);
        buttons << button;
    }
    row->addStretch();
    layout->addLayout(row);
    return buttons;
}

void AddHelpLines(QBoxLayout* layout, const QStringList& lines)
{
    for (const QString& line : lines) {
        auto* help = new QLabel(line, layout->parentWidget());
        help->setWordWrap(true);
        help->setStyleSheet(QStringLiteral("color: red"));
        layout->addWidget(help);
    }
}

namespace {

// One edit of the box: its caption, the courier column it edits, and whether it is part of the
// label size. Size edits take integers and are left out of the OffsetsOnly kind. The other edits
// are offsets and take floats.
struct EditSpec
{
    const char* caption;
    const char* field;
    bool size;
};
// This order is the order of the edits in the box: height, width, then the top, left and bottom
// offsets.
const EditSpec kEdits[] = {{"高", "FAST_NAME_HEIGHT", true},
                           {"宽", "FAST_NAME_WIDTH", true},
                           {"上边距", "FAST_TOP", false},
                           {"左边距", "FAST_LEFT", false},
                           {"下边距", "FAST_BOTTOM", false}};

} // namespace

CourierSizeBox::CourierSizeBox(TKWQuery* couriers, Kind kind, QWidget* parent)
    : QGroupBox(parent), m_couriers(couriers)
{
    const bool offsetsOnly = kind == Kind::OffsetsOnly;
    // OffsetsOnly lays its edits out in one row, with a flat frame, no title and no preset combo.
    // SizeAndOffsets stacks them in a column.
    QBoxLayout* layout = offsetsOnly ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                                     : static_cast<QBoxLayout*>(new QVBoxLayout(this));
    if (offsetsOnly)
        setFlat(true);
    else
        setTitle(QStringLiteral("快递单大小及打印边距"));
    if (!offsetsOnly) {
        m_presets = new QComboBox(this);
        // Index 0 is "自定义", so preset i of kLabelSizes sits at index i+1. choosePreset and
        // showPreset both rely on this offset.
        m_presets->addItem(QStringLiteral("自定义"));
        for (const LabelSize& size : kLabelSizes)
            // In millimetres as every box here; "毫米" would not fit the box.
            m_presets->addItem(QStringLiteral("%1×%2").arg(size.widthMm).arg(size.heightMm));
        auto* label = new QLabel(QStringLiteral("标签尺寸"), this);
        label->setBuddy(m_presets);
        m_presets->setAccessibleName(label->text());
        auto* row = new QHBoxLayout;
        row->addWidget(label);
        row->addWidget(m_presets, 1);
        layout->addLayout(row);
        connect(m_presets, &QComboBox::activated, this,
                Guarded(this, &CourierSizeBox::choosePreset));
    }
    for (const EditSpec& entry : kEdits) {
        if (offsetsOnly && entry.size)
            continue;
        const QString caption = QString::fromUtf8(entry.caption);
        const QString field = QString::fromLatin1(entry.field);
        auto* edit = new TKWLComboEdit(QStringLiteral("毫米"), this);
        edit->SetEditType(entry.size ? TEditTypes::etInteger : TEditTypes::etFloat);
        // No more than four characters, such as "-1.5" or "1200".
        edit->setMaxLength(4);
        auto* label = new QLabel(offsetsOnly ? QStringLiteral("打印") + caption : caption, this);
        label->setBuddy(edit);
        edit->setAccessibleName(label->text());
        auto* row = new QHBoxLayout;
        row->addWidget(label);
        row->addWidget(edit, 1);
        if (offsetsOnly)
            edit->setFixedWidth(90);
        else
            label->setMinimumWidth(44);
        layout->addLayout(row);
        // The key is the bare caption, so Edit("宽") works in either kind. In OffsetsOnly the size
        // captions are absent, and Edit returns null for them.
        m_edits.insert(caption, edit);
        const bool size = entry.size;
        if (size)
            connect(edit, &QLineEdit::textChanged, this, Guarded(this, [this] {
                        showPreset();
                        Q_EMIT sizeChanged(ParseNumber(Edit(QStringLiteral("宽"))->text()),
                                           ParseNumber(Edit(QStringLiteral("高"))->text()));
                    }));
        // Only what can print is written; a lone minus sign is a negative
        // number being typed, and a number on its way ("1" of "100") waits.
        connect(edit, &QLineEdit::textEdited, this,
                Guarded(this, [this, field, size](const QString& text) {
                    // Only the first keystroke of an edit captures the stored text. It stays in
                    // m_before until editingFinished takes it, or until Fill clears it.
                    if (!m_couriers->IsEmpty() && !m_before.contains(field))
                        m_before.insert(field, m_couriers->FieldText(field));
                    // The keeper's size is captured in the same way, once per edit.
                    if (size && m_keeper.shown && !m_keptBefore)
                        m_keptBefore = m_keeper.shown();
                    // A refused value is not written, so the row or the keeper keeps its last
                    // printable value while the operator types.
                    if (text == QLatin1String("-") || !problem(size).isEmpty())
                        return;
                    // With a keeper, the width and height as shown both go to it, marked as not a
                    // preset.
                    if (size && m_keeper.set)
                        m_keeper.set(shownSize(), false);
                    else
                        writeBack(field, size ? text : QString::number(ParseNumber(text)));
                }));
        // What cannot print is refused once the operator is done with it,
        // and the value from before the edit comes back.
        connect(edit, &QLineEdit::editingFinished, this, Guarded(this, [this, field, size] {
                    // Both captures are consumed here even when the value is accepted, so the next
                    // edit starts a fresh capture.
                    const std::optional<QString> before = m_before.contains(field)
                                                              ? std::optional(m_before.take(field))
                                                              : std::nullopt;
                    const std::optional<QSizeF> keptBefore = std::exchange(m_keptBefore, {});
                    const QString refused = problem(size);
                    if (refused.isEmpty())
                        return;
                    // For a kept size, the size from the first keystroke is restored. If the edit
                    // was left without typing, there is nothing captured and nothing is restored.
                    if (size && m_keeper.set) {
                        if (keptBefore)
                            m_keeper.set(*keptBefore, false);
                    } else if (before && *before != m_couriers->FieldText(field)) {
                        writeBack(field, *before);
                    }
                    // Fill shows the stored values over the refused text before the reason
                    // appears.
                    Fill();
                    ShowMsg(refused);
                }));
    }
}

QString CourierSizeBox::problem(bool size) const
{
    if (m_couriers->IsEmpty())
        return {};
    WaybillCourier courier = CourierFromRow(*m_couriers);
    // A caption without an edit in this kind falls back to the row's stored value. In OffsetsOnly,
    // the offsets are therefore checked against the stored size.
    auto shown = [this](const char* caption, double stored) {
        const TKWLComboEdit* edit = m_edits.value(QString::fromUtf8(caption));
        return edit ? ParseNumber(edit->text()) : stored;
    };
    // The offsets are judged against the size as shown. Typing a smaller width can make an offset
    // that was fine refuse.
    courier.widthMm = shown("宽", courier.widthMm);
    courier.heightMm = shown("高", courier.heightMm);
    if (size)
        return LabelSizeProblem(courier.widthMm, courier.heightMm);
    return OffsetsProblem(courier, shown("左边距", courier.leftMm), shown("上边距", courier.topMm),
                          shown("下边距", courier.bottomMm));
}

TKWLComboEdit* CourierSizeBox::Edit(const QString& caption) const
{
    return m_edits.value(caption);
}

void CourierSizeBox::Fill()
{
    // After a refill, a pending editingFinished has no captured text to restore.
    m_before.clear();
    if (m_couriers->IsEmpty())
        return;
    auto set = [this](const char* caption, const QString& text) {
        if (TKWLComboEdit* edit = m_edits.value(QString::fromUtf8(caption)))
            edit->setText(text);
    };
    set("上边距", m_couriers->FieldText(QStringLiteral("FAST_TOP")));
    set("左边距", m_couriers->FieldText(QStringLiteral("FAST_LEFT")));
    set("下边距", m_couriers->FieldText(QStringLiteral("FAST_BOTTOM")));
    const WaybillCourier courier = CourierFromRow(*m_couriers);
    // A size that cannot print shows as stored, so that what printing
    // refuses is what the operator sees; only a courier without one shows
    // the new-courier size.
    auto size = [this](const char* field, double mm, const char* fallback) {
        // An empty column shows the fallback. Any other value is rounded, so a stored 99.6 shows
        // as "100".
        return m_couriers->FieldText(QString::fromLatin1(field)).trimmed().isEmpty()
                   ? QString::fromLatin1(fallback)
                   : QString::number(std::lround(mm));
    };
    // With a keeper, the size comes from the keeper. A zero only shows the fallback when the row's
    // column is also empty.
    if (m_keeper.shown) {
        // Set only when it differs: the edit being typed in keeps its cursor.
        const QSizeF kept = m_keeper.shown();
        auto show = [this](const char* caption, const char* field, double mm,
                           const char* fallback) {
            const bool unset =
                mm == 0 && m_couriers->FieldText(QString::fromLatin1(field)).trimmed().isEmpty();
            const QString text =
                unset ? QString::fromLatin1(fallback) : QString::number(std::lround(mm));
            TKWLComboEdit* edit = m_edits.value(QString::fromUtf8(caption));
            if (edit && edit->text() != text)
                edit->setText(text);
        };
        show("高", "FAST_NAME_HEIGHT", kept.height(), "120");
        show("宽", "FAST_NAME_WIDTH", kept.width(), "220");
        // The row's own size is not shown while a keeper holds it.
        return;
    }
    set("高", size("FAST_NAME_HEIGHT", courier.heightMm, "120"));
    set("宽", size("FAST_NAME_WIDTH", courier.widthMm, "220"));
}

QSizeF CourierSizeBox::shownSize() const
{
    return {ParseNumber(Edit(QStringLiteral("宽"))->text()),
            ParseNumber(Edit(QStringLiteral("高"))->text())};
}

void CourierSizeBox::choosePreset(int index)
{
    // "自定义" (index 0) or an index past the presets changes nothing.
    if (index < 1 || index > int(std::size(kLabelSizes)))
        return;
    const LabelSize& size = kLabelSizes[index - 1];
    if (m_keeper.set) {
        m_keeper.set(QSizeF(size.widthMm, size.heightMm), true);
        Fill();
        return;
    }
    const QString width = QString::number(size.widthMm);
    const QString height = QString::number(size.heightMm);
    // setText fires textChanged but not textEdited. Because of that, the row must be written here
    // explicitly.
    Edit(QStringLiteral("宽"))->setText(width);
    Edit(QStringLiteral("高"))->setText(height);
    writeBack(QStringLiteral("FAST_NAME_WIDTH"), width);
    writeBack(QStringLiteral("FAST_NAME_HEIGHT"), height);
}

void CourierSizeBox::showPreset()
{
    if (!m_presets)
        return;
    const double width = ParseNumber(Edit(QStringLiteral("宽"))->text());
    const double height = ParseNumber(Edit(QStringLiteral("高"))->text());
    int index = 0;
    // Matching uses exact equality, and the last match wins. A size that matches no preset selects
    // index 0, "自定义".
    for (int i = 0; i < int(std::size(kLabelSizes)); ++i)
        if (kLabelSizes[i].widthMm == width && kLabelSizes[i].heightMm == height)
            index = i + 1;
    m_presets->setCurrentIndex(index);
}

void CourierSizeBox::SetOffsets(double leftMm, double topMm)
{
    // Each offset is its own edit-and-save of the row. Fill then shows both stored values.
    writeBack(QStringLiteral("FAST_LEFT"), QString::number(leftMm));
    writeBack(QStringLiteral("FAST_TOP"), QString::number(topMm));
    Fill();
}

void CourierSizeBox::writeBack(const QString& field, const QString& value)
{
    // With no courier row, nothing is written and nothing is raised.
    if (m_couriers->IsEmpty())
        return;
    m_couriers->EditData();
    try {
        m_couriers->SetFieldText(field, value);
        m_couriers->SaveData();
    } catch (...) {
        // The edit keeps the typed text; the row goes back to what is stored.
        m_couriers->CancelData();
        // The exception is rethrown after the cancel, so the Guarded handler that called in still
        // sees the failure.
        throw;
    }
}
