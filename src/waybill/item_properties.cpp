/*
 * Edits one layout item in a form of labelled rows, working on a copy of the item. Show loads the
 * copy into every editor with m_filling set, so the editors' change signals do nothing during the
 * fill, and it hides rows that do not apply to the kind. Any edit reads all editors back into the
 * copy, shows it again and emits changed with the whole item; updating the layout is left to the
 * listener. Each editor's caption is also its accessible name, which Edit looks it up by.
 */
#include "waybill/item_properties.h"

#include "controls/slot_guard.h"
#include "model/waybill_units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// Sets the order and data values of the symbology combo; Show selects the entry by its data, not
// by index.
const std::pair<Symbology, const char*> kSymbologies[] = {
    {Symbology::Code128, "Code 128"},
    {Symbology::QrCode, "QR 码"},
    {Symbology::DataMatrix, "Data Matrix"},
    {Symbology::Pdf417, "PDF417"},
};

} // namespace

ItemPropertyPanel::ItemPropertyPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("项目属性"), parent), m_form(new QFormLayout(this))
{
    // Positions step by 0.1 mm; once their minimum is lowered below, they range from -999 to 999.
    m_left = addRow(QStringLiteral("左"), millimetres(999, 0.1));
    m_top = addRow(QStringLiteral("上"), millimetres(999, 0.1));
    // An item dragged off the form is stored left of or above it: shown as stored.
    m_left->setMinimum(-999);
    m_top->setMinimum(-999);
    m_width = addRow(QStringLiteral("宽"), millimetres(999, 0.5));
    m_height = addRow(QStringLiteral("高"), millimetres(999, 0.5));
    m_rotation = addRow(QStringLiteral("旋转"), new QComboBox(this));
    // The data holds degrees, and Show picks the entry by rotation/90, so this order must stay 0,
    // 90, 180, 270.
    for (int degrees : {0, 90, 180, 270})
        m_rotation->addItem(QStringLiteral("%1°").arg(degrees), degrees);
    m_fontSize = addRow(QStringLiteral("字号"), new QSpinBox(this));
    m_fontSize->setRange(5, 72);
    // A typed size is one change (one step back), not one per digit.
    m_fontSize->setKeyboardTracking(false);
    m_bold = addRow(QStringLiteral("粗体"), new QCheckBox(this));
    m_text = addRow(QStringLiteral("文字"), new QLineEdit(this));
    m_text->setMaxLength(60); // 120 GBK bytes of Chinese
    m_line = addRow(QStringLiteral("线宽"), millimetres(10, 0.1));
    m_symbology = addRow(QStringLiteral("条码类型"), new QComboBox(this));
    for (const auto& [symbology, caption] : kSymbologies)
        m_symbology->addItem(QString::fromUtf8(caption), int(symbology));
    // Runs from 0 to 5 mm; at 0 the box shows 适应宽度 instead of a number.
    m_module = addRow(QStringLiteral("模块宽"), millimetres(5, 0.01));
    m_module->setDecimals(2);
    m_module->setSpecialValueText(QStringLiteral("适应宽度"));
    m_humanReadable = addRow(QStringLiteral("显示号码"), new QCheckBox(this));

    // Every editor's change goes through Guarded to emitChanged. The text box reports only on
    // editingFinished, so typing a text makes one change.
    for (QDoubleSpinBox* edit : {m_left, m_top, m_width, m_height, m_line, m_module})
        connect(edit, &QDoubleSpinBox::valueChanged, this,
                Guarded(this, [this] { emitChanged(); }));
    for (QComboBox* edit : {m_rotation, m_symbology})
        connect(edit, &QComboBox::currentIndexChanged, this,
                Guarded(this, [this] { emitChanged(); }));
    connect(m_fontSize, &QSpinBox::valueChanged, this, Guarded(this, [this] { emitChanged(); }));
    for (QCheckBox* edit : {m_bold, m_humanReadable})
        connect(edit, &QCheckBox::toggled, this, Guarded(this, [this] { emitChanged(); }));
    connect(m_text, &QLineEdit::editingFinished, this, Guarded(this, [this] { emitChanged(); }));
    // With no item, the panel starts disabled with every optional row hidden.
    Show(nullptr);
}

template <class W> W* ItemPropertyPanel::addRow(const QString& caption, W* edit)
{
    // The accessible name doubles as the key that Edit searches by.
    edit->setAccessibleName(caption);
    m_form->addRow(caption, edit);
    return edit;
}

QDoubleSpinBox* ItemPropertyPanel::millimetres(double maximum, double step)
{
    auto* edit = new QDoubleSpinBox(this);
    edit->setRange(0, maximum);
    edit->setDecimals(1);
    edit->setSingleStep(step);
    edit->setSuffix(QStringLiteral(" mm"));
    // valueChanged fires when an entry is committed, not once per keystroke.
    edit->setKeyboardTracking(false);
    return edit;
}

QWidget* ItemPropertyPanel::Edit(const QString& caption) const
{
    // Returns the first child whose accessible name matches the caption, or nullptr when none
    // does.
    for (QWidget* edit : findChildren<QWidget*>())
        if (edit->accessibleName() == caption)
            return edit;
    return nullptr;
}

void ItemPropertyPanel::Show(const WaybillField* item)
{
    m_filling = true;
    setEnabled(item != nullptr);
    // A null item loads a default WaybillField, so the editors still get values to show.
    m_item = item ? *item : WaybillField{};
    const ItemKind kind = m_item.kind;
    const bool text = kind == ItemKind::Field || kind == ItemKind::StaticText;
    const bool sized = !text;
    const bool barcode = kind == ItemKind::Barcode;
    // Width and height apply to sized kinds, and to text only when it is turned. Font size applies
    // to barcodes as well as text.
    const std::pair<QWidget*, bool> rows[] = {
        {m_width, sized || (text && m_item.rotation != 0)},
        {m_height, sized || (text && m_item.rotation != 0)},
        {m_fontSize, text || barcode},
        {m_bold, text},
        {m_text, kind == ItemKind::StaticText},
        {m_line, kind == ItemKind::Line || kind == ItemKind::Box},
        {m_symbology, barcode},
        {m_module, barcode},
        {m_humanReadable, barcode},
    };
    for (const auto& [edit, shown] : rows)
        m_form->setRowVisible(edit, item && shown);
    m_left->setValue(m_item.leftMm);
    m_top->setValue(m_item.topMm);
    m_width->setValue(m_item.widthMm);
    m_height->setValue(m_item.heightMm);
    // The index is degrees/90; for example, 270 selects entry 3.
    m_rotation->setCurrentIndex(m_item.rotation / 90);
    m_fontSize->setValue(PrinterFontSize(m_item.fontSize));
    m_bold->setChecked(m_item.bold);
    m_text->setText(m_item.text);
    m_line->setValue(m_item.lineMm);
    // findData gives -1 for an unlisted symbology, which leaves the combo with no selection.
    m_symbology->setCurrentIndex(m_symbology->findData(int(m_item.symbology)));
    m_module->setValue(m_item.moduleMm);
    m_humanReadable->setChecked(m_item.humanReadable);
    m_filling = false;
}

void ItemPropertyPanel::emitChanged()
{
    // Signals raised while Show is filling the editors are not edits.
    if (m_filling)
        return;
    m_item.leftMm = m_left->value();
    m_item.topMm = m_top->value();
    m_item.widthMm = m_width->value();
    m_item.heightMm = m_height->value();
    m_item.rotation = m_rotation->currentData().toInt();
    m_item.fontSize = m_fontSize->value();
    m_item.bold = m_bold->isChecked();
    m_item.text = m_text->text();
    m_item.lineMm = m_line->value();
    m_item.symbology = Symbology(m_symbology->currentData().toInt());
    m_item.moduleMm = m_module->value();
    m_item.humanReadable = m_humanReadable->isChecked();
    // The same copy is passed to Show and emitted, so the listener gets exactly what is shown.
    const WaybillField item = m_item;
    // Changing a text item between upright and turned shows or hides the width and height rows
    // here.
    Show(&item); // rows that depend on the rotation
    Q_EMIT changed(item);
}
