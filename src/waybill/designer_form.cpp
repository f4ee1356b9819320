/*
 * Edits the waybill print layout of the courier that is current in the shared couriers query. A
 * WaybillLayout holds that courier's items and has its own undo stack. The form changes only the
 * layout, and the layout's signals (loaded, itemAdded, itemChanged, itemRemoved, labelSizeChanged)
 * move a fixed pool of FieldCaption slots on the view's panel. The size box writes width and
 * height to the layout through a SizeKeeper, and offsets straight to the courier row. Moving the
 * courier list reloads the layout, but a modified layout is first offered for saving. If that is
 * refused, the list is put back on the layout's courier by a queued call. Mouse drags show only a
 * rubber-band outline, and the layout changes once, on release.
 */
#include "waybill/designer_form.h"

#include "controls/choice_dialogs.h"
#include "controls/edits.h"
#include "controls/grid.h"
#include "controls/slot_guard.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "model/barcode.h"
#include "platform/fonts.h"
#include "platform/prompts.h"
#include "session/app_globals.h"
#include "waybill/calibration_form.h"
#include "waybill/courier_forms.h"
#include "waybill/courier_widgets.h"
#include "waybill/item_properties.h"
#include "waybill/waybill_preview_form.h"
#include "waybill/waybill_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRubberBand>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSqlDatabase>
#include <QVBoxLayout>

namespace {

// The byte limit of the stored font name, passed to StorableFontFamily.
constexpr int kFontNameBytes = 10;

const char* const kHelpLines[] = {
    "按住鼠标左键可以移动字段的位置，按→按钮增加字段，用鼠标点下要删除的字段,然后按←按钮可以删除红"
    "色的字段,点鼠标右键可以设置字体大小和每行打印字符数",
    "当整体打印位置与快第单上的位置对不上，就是打印位置有偏移时可以通过改变上边距和左边距来修正，上"
    "边"
    "距和左边距可以是负数，当连续批量打印快递单时，如果",
    "下一单的走纸量小可以通过加大下边距来修正，如果下一单的走纸量大可以通过减小下边距来修正，下边距"
    "可"
    "以是负数",
    "当各行之间的打印错位，可以通过改变快递单高度来调整",
    "当各列之间的打印错位，可以通过改变快递单宽度来调整",
};

// Asked by mayLeaveLayout before the dialog closes, before the courier list moves on, and before
// the courier editor opens.
const QString kChangedQuestion = QStringLiteral("快递单格式已修改，是否保存？");

} // namespace

TSetFastNamePrintForm::TSetFastNamePrintForm(TKWQuery* records, TKWQuery* couriers, QWidget* parent)
    : QDialog(parent), m_records(records), m_couriers(couriers), m_layout(new WaybillLayout(this)),
      m_catalogueFields(PrintableFieldCatalogue())
{
    setWindowTitle(QStringLiteral("快递单据打印设置窗口"));
    resize(1056, 668);
    // The order matters. The picker makes the list and catalogue that layOut places.
    // buildLayoutView makes the size box, view and slots that connectLayout wires. followCourier
    // comes last, so no reload runs on a half-built form.
    const QList<QPushButton*> arrows = buildFieldPicker(couriers);
    buildLayoutView(couriers);
    connectLayout();
    layOut(arrows);
    followCourier(couriers);
}

// The courier list and the field catalogue with its add and remove arrows.
QList<QPushButton*> TSetFastNamePrintForm::buildFieldPicker(TKWQuery* couriers)
{
    // The list shares the couriers query, so clicking a name triggers followCourier's
    // currentChanged handler.
    m_courierList = MakeCourierNameList(couriers, this);
    m_catalogue = new QListWidget(this);
    m_catalogue->setAccessibleName(QStringLiteral("快递单打印字段选择"));
    // A catalogue row's index is its index in m_catalogueFields. AddField and AddItem look fields
    // up by currentRow on that basis.
    for (const PrintableField& f : m_catalogueFields)
        m_catalogue->addItem(f.displayName);
    auto* add = new QPushButton(QStringLiteral("→"), this);
    add->setToolTip(QStringLiteral("增加字段"));
    auto* remove = new QPushButton(QStringLiteral("←"), this);
    remove->setToolTip(QStringLiteral("删除字段"));
    for (QPushButton* b : {add, remove}) {
        b->setFixedWidth(30);
        b->setAutoDefault(false);
    }
    connect(add, &QPushButton::clicked, this, Guarded(this, &TSetFastNamePrintForm::AddField));
    connect(remove, &QPushButton::clicked, this,
            Guarded(this, &TSetFastNamePrintForm::RemoveField));
    connect(m_catalogue, &QListWidget::itemDoubleClicked, this,
            Guarded(this, &TSetFastNamePrintForm::AddField));
    return {add, remove};
}

QWidget* TSetFastNamePrintForm::buildItemButtons()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    // Five buttons on a three-column grid, placed at row at/3 and column at%3. For example, "方框"
    // (at 3) lands in row 1, column 0.
    const std::pair<const char*, ItemKind> buttons[] = {
        {"条码", ItemKind::Barcode}, {"文字", ItemKind::StaticText}, {"线条", ItemKind::Line},
        {"方框", ItemKind::Box},     {"图片", ItemKind::Picture},
    };
    int at = 0;
    for (const auto& [caption, kind] : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(caption), box);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                Guarded(this, [this, kind = kind] { AddItem(kind); }));
        grid->addWidget(button, at / 3, at % 3);
        ++at;
    }
    return box;
}

void TSetFastNamePrintForm::buildLayoutView(TKWQuery* couriers)
{
    m_sizes = new CourierSizeBox(couriers, CourierSizeBox::Kind::SizeAndOffsets, this);
    // The size edits show and set the layout's label size, not the row's. A size change is
    // therefore one more layout change, saved with the layout and undone with it.
    m_sizes->KeepSizeIn({[this] { return m_layout->labelSize(); },
                         [this](QSizeF size, bool preset) {
                             if (preset)
                                 m_layout->applyLabelPreset(size);
                             else
                                 m_layout->setLabelSize(size);
                         }});
    m_view = new LayoutWaybillView(this);
    connect(m_sizes, &CourierSizeBox::sizeChanged, this,
            Guarded(this, [this](double width, double height) {
                // This fires for typing and for Fill alike. The panel is resized, and m_labelMm
                // records the shown size, which markFit, openPreview and showPicture use.
                m_view->ResizePanel(width, height, true);
                m_labelMm = QSizeF(width, height);
                // Every slot is checked again, because a smaller label can make an item stop
                // fitting. Empty slots return early in markFit.
                for (FieldCaption* slot : m_slots)
                    markFit(slot);
            }));
    m_properties = new ItemPropertyPanel(this);
    m_properties->setFixedWidth(220);
    m_sizes->setFixedWidth(220);
    connect(m_properties, &ItemPropertyPanel::changed, this,
            Guarded(this, [this](const WaybillField& item) { m_layout->changeItem(item); }));
    // The pool is made once for the whole dialog. placeField fills empty slots and Clear empties
    // them; no caption is created or deleted later.
    for (FieldCaption*& slot : m_slots) {
        slot = new FieldCaption(m_view->panel());
        connect(slot, &FieldCaption::nudged, this,
                Guarded(this, [this](FieldCaption* caption, QPointF byMm) {
                    // The caption moves only when itemChanged comes back from the layout.
                    m_layout->nudgeItem(caption->Id(), byMm);
                }));
        connect(slot, &FieldCaption::pressed, this,
                Guarded(this, &TSetFastNamePrintForm::captionPressed));
        connect(slot, &FieldCaption::dragged, this,
                Guarded(this, &TSetFastNamePrintForm::captionDragged));
        connect(slot, &FieldCaption::released, this,
                Guarded(this, &TSetFastNamePrintForm::captionReleased));
    }
    // The outline lives on the panel, in the same coordinates as the captions.
    m_outline = new QRubberBand(QRubberBand::Rectangle, m_view->panel());
}

// The captions follow the layout: whatever changed it (the mouse, a key,
// the panel, undo or redo), they show what it holds.
void TSetFastNamePrintForm::connectLayout()
{
    connect(m_layout, &WaybillLayout::loaded, this, Guarded(this, [this] { showItems(); }));
    connect(m_layout, &WaybillLayout::itemAdded, this, Guarded(this, [this](const QString& id) {
                // m_placeAt is set only around addItem in AddField and AddItem. An item re-added
                // by redo finds it empty and goes where its stored millimetres say.
                const std::optional<QPoint> at = std::exchange(m_placeAt, std::nullopt);
                if (const WaybillField* item = m_layout->item(id))
                    placeField(*item, at);
            }));
    connect(m_layout, &WaybillLayout::itemChanged, this,
            Guarded(this, &TSetFastNamePrintForm::itemChanged));
    connect(m_layout, &WaybillLayout::itemRemoved, this, Guarded(this, [this](const QString& id) {
                if (FieldCaption* slot = slotOf(id)) {
                    // Removing the selected item also empties the property panel.
                    if (slot->Selected())
                        m_properties->Show(nullptr);
                    slot->Clear();
                }
            }));
    connect(m_layout, &WaybillLayout::labelSizeChanged, this,
            Guarded(this, [this] { m_sizes->Fill(); }));
    QUndoStack* stack = m_layout->undoStack();
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    // Ctrl+Z through the platform's standard undo keys.
    connect(undo, &QShortcut::activated, stack, &QUndoStack::undo);
    // Ctrl+Y as on the desktops most operators know, Ctrl+Shift+Z as on this one.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}) {
        auto* redo = new QShortcut(keys, this);
        connect(redo, &QShortcut::activated, stack, &QUndoStack::redo);
    }
}

QWidget* TSetFastNamePrintForm::layOutLeftPanel(const QList<QPushButton*>& arrows)
{
    auto* catalogueRow = new QHBoxLayout;
    catalogueRow->addWidget(m_catalogue, 1);
    auto* arrowColumn = new QVBoxLayout;
    arrowColumn->addStretch();
    for (QPushButton* arrow : arrows)
        arrowColumn->addWidget(arrow);
    arrowColumn->addStretch();
    catalogueRow->addLayout(arrowColumn);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(new QLabel(QStringLiteral("快递名称"), this));
    left->addWidget(m_courierList, 1);
    left->addWidget(new QLabel(QStringLiteral("快递单打印字段选择"), this));
    // The field catalogue gets twice the height of the courier list.
    left->addLayout(catalogueRow, 2);
    left->addWidget(buildItemButtons());
    auto* leftPanel = new QWidget(this);
    leftPanel->setLayout(left);
    leftPanel->setFixedWidth(210);
    return leftPanel;
}

void TSetFastNamePrintForm::layOut(const QList<QPushButton*>& arrows)
{
    auto* top = new QHBoxLayout;
    top->addWidget(layOutLeftPanel(arrows));
    top->addWidget(m_view, 1);
    // The item's properties over the form's own: the left column keeps its
    // height for the courier and field lists.
    auto* right = new QVBoxLayout;
    right->addWidget(m_properties);
    right->addWidget(m_sizes);
    right->addStretch();
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    QStringList help;
    for (const char* line : kHelpLines)
        help << QString::fromUtf8(line);
    AddHelpLines(layout, help);
    QUndoStack* stack = m_layout->undoStack();
    const QList<QPushButton*> buttons =
        AddCommandRow(layout, {
                                  {"加载快递单图片", [this] { loadPicture(); }},
                                  {"增加新快递名称", [this] { editCouriers(); }},
                                  {"打印预览", [this] { openPreview(); }},
                                  {"打印校准页", [this] { printCalibration(); }},
                                  {"撤销", [stack] { stack->undo(); }},
                                  {"重做", [stack] { stack->redo(); }},
                                  {"保存", [this] { Save(); }},
                                  {"关闭", [this] { reject(); }},
                              });
    // These indices follow the order of the list above: undo at 4, redo at 5, save at 6.
    // Reordering the buttons means updating them.
    QPushButton* undo = buttons.at(4);
    QPushButton* redo = buttons.at(5);
    QPushButton* save = buttons.at(6);
    undo->setToolTip(QStringLiteral("Ctrl+Z"));
    redo->setToolTip(QStringLiteral("Ctrl+Y"));
    // The buttons start disabled. The stack's signals only report changes and set them from then
    // on.
    undo->setEnabled(false);
    redo->setEnabled(false);
    save->setEnabled(false);
    connect(stack, &QUndoStack::canUndoChanged, undo, &QPushButton::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, redo, &QPushButton::setEnabled);
    connect(stack, &QUndoStack::cleanChanged, save,
            [save](bool clean) { save->setEnabled(!clean); });
}

void TSetFastNamePrintForm::followCourier(TKWQuery* couriers)
{
    connect(couriers, &TKWQuery::currentChanged, this, Guarded(this, [this] {
                // Nothing is loaded before the first show, since showEvent does it. During a move
                // made by the form itself, m_returning silences the handler.
                if (!m_shown || m_returning)
                    return;
                const bool sameCourier =
                    !m_couriers->IsEmpty() &&
                    m_couriers->FieldText(QStringLiteral("FAST_ID")) == m_layout->courier().fastId;
                // The list moved on with the layout changed: nothing is lost silently.
                if (m_layout->isModified() && (sameCourier || !mayLeaveLayout())) {
                    if (!sameCourier)
                        QMetaObject::invokeMethod(
                            this, [this] { RunGuarded(this, [this] { returnToLayoutCourier(); }); },
                            Qt::QueuedConnection);
                    return;
                }
                // Otherwise, the layout and the size box follow the newly current courier.
                showLayout();
                m_sizes->Fill();
            }));
}

int TSetFastNamePrintForm::layoutCourierRow() const
{
    const int column = m_couriers->FieldIndex(QStringLiteral("FAST_ID"));
    // A linear search by FAST_ID. It returns -1 when the layout's courier is no longer in the
    // list.
    for (int row = 0; row < m_couriers->RecordCount(); ++row)
        if (m_couriers->CellText(row, column) == m_layout->courier().fastId)
            return row;
    return -1;
}

void TSetFastNamePrintForm::returnToLayoutCourier()
{
    if (const int row = layoutCourierRow(); row >= 0) {
        // The rollback resets m_returning when the scope ends. The currentChanged that SetRecNo
        // fires in between is ignored.
        const QScopedValueRollback returning(m_returning, true);
        m_couriers->SetRecNo(row);
    }
}

void TSetFastNamePrintForm::rereadLayoutCourierRow()
{
    const int row = layoutCourierRow();
    if (row < 0)
        return;
    // Saved on the way to another courier, the list stands on that one.
    const int at = m_couriers->RecNo();
    const QScopedValueRollback returning(m_returning, true);
    m_couriers->SetRecNo(row);
    m_couriers->RefreshRow();
    m_couriers->SetRecNo(at);
}

bool TSetFastNamePrintForm::mayLeaveLayout()
{
    if (!m_layout->isModified())
        return true;
    // Yes leaves only if the save succeeds. No drops the changes and leaves. Cancel stays.
    switch (AskYesNoCancel(kChangedQuestion)) {
    case Prompter::Answer::Yes:
        return Save();
    case Prompter::Answer::No:
        return true;
    case Prompter::Answer::Cancel:
        break;
    }
    return false;
}

bool TSetFastNamePrintForm::Save()
{
    // With nothing modified, there is nothing to save, and leaving is allowed.
    if (!m_layout->isModified())
        return true;
    // A refusal is said, and the layout stays as edited.
    return RunGuarded(this, [this] {
        m_layout->save(QSqlDatabase::database(kDatabaseName));
        // The size went to the courier's row: the list reads it again, so
        // it shows the size and its own next write (an offset) finds the
        // row as stored.
        rereadLayoutCourierRow();
    });
}

void TSetFastNamePrintForm::reject()
{
    // An error while asking counts as staying, through the false default.
    if (RunGuarded(this, false, [this] { return mayLeaveLayout(); }))
        QDialog::reject();
}

void TSetFastNamePrintForm::showEvent(QShowEvent* event)
{
    RunGuarded(this, [&] {
        QDialog::showEvent(event);
        // showEvent runs on every show, but the layout loads only the first time. Later shows keep
        // the edits.
        if (m_shown)
            return;
        m_shown = true;
        // The auto-placement point restarts at (20, 20) on the first show.
        m_placement = QPoint(20, 20);
        showLayout();
        m_sizes->Fill();
        m_courierList->setFocus();
    });
}

void TSetFastNamePrintForm::showLayout()
{
    WaybillCourier courier;
    // With no courier, the layout loads an empty courier, and m_labelMm and the view keep what
    // they had.
    if (!m_couriers->IsEmpty()) {
        courier = CourierFromRow(*m_couriers);
        m_labelMm = QSizeF(courier.widthMm, courier.heightMm);
        m_view->ShowCourier(courier);
    }
    // load emits loaded, and showItems rebuilds the captions from it.
    m_layout->load(courier);
}

void TSetFastNamePrintForm::showItems()
{
    // All slots are emptied, then each item is placed anew. An item that finds no free slot of its
    // kind is not shown.
    for (FieldCaption* slot : m_slots)
        slot->Clear();
    m_properties->Show(nullptr);
    for (const WaybillField& field : m_layout->items())
        placeField(field, std::nullopt);
}

void TSetFastNamePrintForm::placeField(const WaybillField& field, std::optional<QPoint> at)
{
    // The designer places whole millimetres, as it stores them.
    QPoint p = at.value_or(ScreenWaybillScale().toDevice(field.leftMm, field.topMm));
    // A field dragged off the picture comes back at the placement point.
    if (p.y() < 0) {
        // Each caption that comes back off the picture lands 20 pixels further down than the
        // previous one. Past 300 it wraps to 20, so from (20, 20) the first lands at y 40, the
        // next at 60.
        m_placement.ry() += 20;
        if (m_placement.y() > 300)
            m_placement.setY(20);
        p.setY(m_placement.y());
    }
    if (p.x() < 0) {
        m_placement.rx() += 20;
        if (m_placement.x() > 300)
            m_placement.setX(20);
        p.setX(m_placement.x());
    }
    // Fields take the first slots, the other items those after them.
    const bool isField = field.kind == ItemKind::Field;
    // Fields use slots 0 to kSlots-1. Other items use the kItemSlots slots after them. The first
    // slot with an empty Id is taken.
    for (int i = isField ? 0 : kSlots; i < (isField ? kSlots : kSlots + kItemSlots); ++i) {
        FieldCaption* slot = m_slots[size_t(i)];
        if (!slot->Id().isEmpty())
            continue;
        slot->ShowItem(field);
        markFit(slot);
        // Captions are placed relative to the picture's origin on the panel.
        slot->move(LayoutWaybillView::PictureOrigin() + p);
        slot->SetSelected(false);
        slot->show();
        slot->raise();
        return;
    }
}

void TSetFastNamePrintForm::itemChanged(const QString& id)
{
    FieldCaption* caption = slotOf(id);
    const WaybillField* item = m_layout->item(id);
    // An item without a caption, or a caption whose item is gone, is left alone.
    if (!caption || !item)
        return;
    caption->ShowItem(*item);
    markFit(caption);
    caption->move(LayoutWaybillView::PictureOrigin() +
                  ScreenWaybillScale().toDevice(item->leftMm, item->topMm));
    // The property panel is refreshed only when it shows this item.
    if (caption->Selected())
        m_properties->Show(item);
}

FieldCaption* TSetFastNamePrintForm::slotOf(const QString& id) const
{
    for (FieldCaption* slot : m_slots)
        if (!id.isEmpty() && slot->Id() == id)
            return slot;
    return nullptr;
}

void TSetFastNamePrintForm::AddField()
{
    const int index = m_catalogue->currentRow();
    // A catalogue row must be selected, and a courier must exist to own the layout.
    if (index < 0 || m_couriers->IsEmpty())
        return;
    if (!m_layout->canAdd(ItemKind::Field)) {
        ShowMsg(QStringLiteral("最多打印20个字段"));
        return;
    }
    const QPoint point = NextAutoPlacement(m_placement);
    // The screen point places the caption exactly. Its whole-millimetre value is what is stored.
    const QPoint mm = ScreenWaybillScale().toWholeMm(point);
    const PrintableField& chosen = m_catalogueFields.at(index);
    WaybillField field;
    field.fieldName = chosen.fieldName;
    field.displayName = chosen.displayName;
    field.tableName = chosen.tableName;
    field.fontName = kNewFieldFontName;
    field.fontSize = kNewFieldFontSize;
    field.topMm = mm.y();
    field.leftMm = mm.x();
    field.fontNumber = kNewFieldFontNumber;
    m_placeAt = point;
    m_layout->addItem(field);
    // Cleared after addItem, even if the layout emitted no itemAdded, so a later add or redo is
    // not placed here.
    m_placeAt.reset();
}

void TSetFastNamePrintForm::AddItem(ItemKind kind)
{
    // Fields come only through AddField.
    if (m_couriers->IsEmpty() || kind == ItemKind::Field)
        return;
    if (!m_layout->canAdd(kind)) {
        ShowMsg(QStringLiteral("最多设置%1个条码、文字、线条、方框或图片").arg(kItemSlots));
        return;
    }
    WaybillField item;
    item.kind = kind;
    item.fontName = kNewFieldFontName;
    item.fontSize = kNewFieldFontSize;
    item.fontNumber = kNewFieldFontNumber;
    switch (kind) {
    case ItemKind::Barcode: {
        // A barcode prints the field selected in the catalogue.
        const int index = m_catalogue->currentRow();
        if (index < 0) {
            ShowMsg(QStringLiteral("请先在快递单打印字段选择中选择条码的字段"));
            return;
        }
        const PrintableField& chosen = m_catalogueFields.at(index);
        item.fieldName = chosen.fieldName;
        item.displayName = chosen.displayName;
        item.tableName = chosen.tableName;
        item.widthMm = 60;
        item.heightMm = 15;
        item.fontSize = 9;
        break;
    }
    case ItemKind::StaticText:
        item.displayName = item.text = QStringLiteral("文字");
        break;
    case ItemKind::Line:
        item.displayName = QStringLiteral("线条");
        item.widthMm = 60;
        break;
    case ItemKind::Box:
        item.displayName = QStringLiteral("方框");
        item.widthMm = 60;
        item.heightMm = 30;
        break;
    case ItemKind::Picture:
        item.displayName = QStringLiteral("图片");
        item.widthMm = 30;
        item.heightMm = 15;
        break;
    case ItemKind::Field:
        return;
    }
    const QPoint point = NextAutoPlacement(m_placement);
    const QPoint mm = ScreenWaybillScale().toWholeMm(point);
    item.leftMm = mm.x();
    item.topMm = mm.y();
    if (kind == ItemKind::Picture) {
        // The file is named after the item's key; no picture, no item.
        item.recordId = m_layout->newKey();
        item.pictureFile = LoadItemPicture(AppGlobals.DBPath, m_layout->courier().fastId,
                                           item.recordId, QSizeF(item.widthMm, item.heightMm));
        if (item.pictureFile.isEmpty())
            return;
    }
    m_placeAt = point;
    const QString id = m_layout->addItem(item);
    m_placeAt.reset();
    // The new item is selected, so the property panel shows it. If it found no slot, slotOf
    // returns null, and the selection is cleared.
    select(slotOf(id));
}

void TSetFastNamePrintForm::resizeBy(FieldCaption* caption, QPoint byPixels)
{
    const WaybillField* item = m_layout->item(caption->Id());
    if (byPixels.isNull() || !item)
        return;
    const WaybillScale scale = ScreenWaybillScale();
    // Pixels become millimetres through the screen scale of each axis.
    QPointF byMm(byPixels.x() / scale.x, byPixels.y() / scale.y);
    // The box is the item's own: a quarter turn swaps what the mouse widens.
    if (item->rotation == 90 || item->rotation == 270)
        byMm = QPointF(byMm.y(), byMm.x());
    // Whole millimetres by the mouse, as moves are; tenths in the property panel.
    auto whole = [](double mm) { return qMax(0.0, double(RoundEven(mm))); };
    // A line with no width counts as vertical. Only its height changes. A horizontal line changes
    // only its width.
    const bool vertical = item->widthMm <= 0;
    QSizeF size(item->widthMm, item->heightMm);
    // A rule keeps its direction: only its length changes.
    if (item->kind != ItemKind::Line || !vertical)
        size.setWidth(whole(item->widthMm + byMm.x()));
    if (item->kind != ItemKind::Line || vertical)
        size.setHeight(whole(item->heightMm + byMm.y()));
    // resizeItem goes through the layout, so the resize can be undone, and itemChanged redraws the
    // caption.
    m_layout->resizeItem(caption->Id(), size);
}

FieldCaption* TSetFastNamePrintForm::selected() const
{
    for (FieldCaption* slot : m_slots)
        if (slot->Selected() && !slot->Id().isEmpty())
            return slot;
    return nullptr;
}

void TSetFastNamePrintForm::RemoveField()
{
    // With nothing selected, ← does nothing.
    if (FieldCaption* caption = selected())
        m_layout->removeItem(caption->Id());
}

void TSetFastNamePrintForm::select(FieldCaption* caption)
{
    for (FieldCaption* slot : m_slots)
        slot->SetSelected(slot == caption);
    m_properties->Show(caption ? m_layout->item(caption->Id()) : nullptr);
}

void TSetFastNamePrintForm::markFit(FieldCaption* caption)
{
    const WaybillField* item = m_layout->item(caption->Id());
    if (!item)
        return;
    // The fit is judged against the size shown (m_labelMm), which may differ from the stored row
    // while it is being edited.
    WaybillCourier label;
    label.widthMm = m_labelMm.width();
    label.heightMm = m_labelMm.height();
    // A barcode is measured with a sample value for its symbology. Other items get an empty value.
    caption->SetProblem(ItemFitProblem(
        label, *item,
        item->kind == ItemKind::Barcode ? BarcodeSampleValue(item->symbology) : QString()));
}

void TSetFastNamePrintForm::captionPressed(FieldCaption* caption, Qt::MouseButton button,
                                           QPoint point)
{
    select(caption);
    // A right click selects first, so the chooser acts on the caption just clicked.
    if (button == Qt::RightButton) {
        chooseForCaption(caption);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    // Only an outline follows the mouse; the caption moves on release.
    m_dragging = true;
    // `point` is in panel coordinates. Subtracting the caption's position gives the corner test
    // the caption's own coordinates.
    m_resizing = caption->InResizeCorner(point - caption->pos());
    m_dragStart = m_dragCurrent = point;
    m_outline->setGeometry(caption->geometry());
    m_outline->show();
    m_outline->raise();
}

void TSetFastNamePrintForm::captionDragged(FieldCaption* caption, QPoint point)
{
    if (!m_dragging)
        return;
    m_dragCurrent = point;
    const QPoint by = m_dragCurrent - m_dragStart;
    // A resize grows the outline from the caption's top-left corner by the drag. A move shifts the
    // whole rectangle.
    m_outline->setGeometry(m_resizing
                               ? QRect(caption->pos(), caption->size() + QSize(by.x(), by.y()))
                               : caption->geometry().translated(by));
}

void TSetFastNamePrintForm::captionReleased(FieldCaption* caption, QPoint point)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    m_dragCurrent = point;
    m_outline->hide();
    if (m_resizing) {
        // The resize flag is cleared before resizeBy runs, so the next press starts fresh.
        m_resizing = false;
        return resizeBy(caption, m_dragCurrent - m_dragStart);
    }
    const WaybillField* shown = m_layout->item(caption->Id());
    if (!shown) {
        ShowMsg(QStringLiteral("没有该字段"));
        return;
    }
    // Whole millimetres where the caption lands.
    const QPoint mm = ScreenWaybillScale().toWholeMm(caption->pos() + m_dragCurrent - m_dragStart -
                                                     LayoutWaybillView::PictureOrigin());
    WaybillField item = *shown;
    item.leftMm = mm.x();
    item.topMm = mm.y();
    // A field's caption is a point smaller than it prints: the size it
    // prints at is what is kept (a size too small to read becomes 9).
    if (!caption->Drawn()) {
        item.fontName = caption->font().family();
        item.fontSize = StoredFontSize(caption->font().pointSize());
    }
    // One changeItem for position and font, so the move is a single undo step.
    m_layout->changeItem(item);
}

void TSetFastNamePrintForm::chooseForCaption(FieldCaption* caption)
{
    const WaybillField* shown = m_layout->item(caption->Id());
    if (!shown)
        return;
    WaybillField item = *shown;
    // The chooser counts its items from 0: the font comes first.
    const int choice =
        AskItemPreselected(0, QStringLiteral("设置字体大小"), QStringLiteral("设置字段长度"),
                           QStringLiteral("操作选择"));
    // 1 is the font and 2 the field length. Any other answer changes nothing.
    if (choice == 1) {
        QFont font(item.fontName);
        // A Drawn caption takes its start size from the stored size as the printer would use it.
        // Any other caption takes it from its own font, turned into the stored size.
        font.setPointSize(caption->Drawn() ? PrinterFontSize(item.fontSize)
                                           : StoredFontSize(caption->font().pointSize()));
        font.setBold(item.bold);
        if (!CurrentPrompter().chooseFont(this, font))
            return;
        // The column holds 10 bytes: a long family is kept under a short
        // name that resolves to it.
        const QString family = StorableFontFamily(font.family(), kFontNameBytes);
        if (family.isEmpty()) {
            ShowMsg(QStringLiteral("字体名称太长，不能保存，请选择其他字体"));
            return;
        }
        item.fontName = family;
        item.fontSize = font.pointSize();
        // Bold is kept only for Drawn captions.
        if (caption->Drawn())
            item.bold = font.bold();
        m_layout->changeItem(item);
    } else if (choice == 2) {
        // A length of 0 or less is offered as 30, and one under 3 as 3. Any other length is
        // offered rounded by RoundEven.
        QString number = QString::number(RoundEven(item.fontNumber));
        if (item.fontNumber <= 0)
            number = QStringLiteral("30");
        else if (item.fontNumber < 3)
            number = QStringLiteral("3");
        TSelectFontNumberForm dialog(this);
        dialog.Number()->setText(number);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The dialog's text is stored as ParseNumber reads it.
        item.fontNumber = ParseNumber(dialog.Number()->text());
        m_layout->changeItem(item);
    }
}

// The preview shows the layout as edited, saved or not: what the operator
// checks is what is on the screen. Printing prints what is stored, so it
// waits for "保存".
void TSetFastNamePrintForm::openPreview()
{
    if (m_couriers->IsEmpty()) {
        ShowMsg(QStringLiteral("没有设置快递名称,不能打印预览快递单"));
        return;
    }
    // m_records may be null; the preview needs at least one record to show.
    if (!m_records || m_records->IsEmpty()) {
        ShowMsg(QStringLiteral("没有客户快件记录,不能打印预览快递单"));
        return;
    }
    TFastPrintPreviewForm preview(m_records, m_couriers, this);
    WaybillCourier courier = CourierFromRow(*m_couriers);
    // The preview uses the size being edited, not the row's stored size.
    courier.widthMm = m_labelMm.width();
    courier.heightMm = m_labelMm.height();
    preview.ShowLayout(courier, m_layout->items(), !m_layout->isModified());
    preview.exec();
    // The preview edits the same courier row.
    m_sizes->Fill();
}

void TSetFastNamePrintForm::printCalibration()
{
    if (m_couriers->IsEmpty())
        return;
    // The calibration page prints the stored layout, so unsaved edits would not appear on it.
    if (m_layout->isModified()) {
        ShowMsg(QStringLiteral("快递单格式已修改，请先保存再打印"));
        return;
    }
    PrintCalibrationCommand(CourierFromRow(*m_couriers));
}

void TSetFastNamePrintForm::loadPicture()
{
    // The view is redrawn only when a picture was actually loaded.
    if (!m_couriers->IsEmpty() && LoadCourierPicture(*m_couriers, AppGlobals.DBPath))
        showPicture();
}

// Only the picture changed: the layout stays as edited, at the size shown.
void TSetFastNamePrintForm::showPicture()
{
    if (m_couriers->IsEmpty())
        return;
    m_view->ShowCourier(CourierFromRow(*m_couriers));
    // The panel keeps the size being edited, not the row's size that ShowCourier was given.
    m_view->ResizePanel(m_labelMm.width(), m_labelMm.height(), true);
}

void TSetFastNamePrintForm::editCouriers()
{
    // The editor may delete or rename the courier shown: its layout first.
    if (!mayLeaveLayout())
        return;
    TSelectFastNameEditForm editor(m_couriers, this);
    // A picture loaded in the editor is redrawn here, without touching the layout.
    editor.OnPictureLoaded = [this] { showPicture(); };
    editor.exec();
    // After the editor closes, the layout of whatever courier is now current is loaded, since the
    // one shown before may have been deleted or renamed.
    showLayout();
    m_sizes->Fill();
}
