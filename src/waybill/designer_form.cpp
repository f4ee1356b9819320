#include "waybill/designer_form.h"
#include "controls/slot_guard.h"
#include "session/app_globals.h"

#include "controls/choice_dialogs.h"
#include "controls/edits.h"
#include "controls/grid.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "data/rules.h"
#include "model/barcode.h"
#include "platform/fonts.h"
#include "platform/prompts.h"
#include "waybill/calibration_form.h"
#include "waybill/courier_forms.h"
#include "waybill/courier_widgets.h"
#include "waybill/item_properties.h"
#include "waybill/preview_form.h"
#include "waybill/waybill_view.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRubberBand>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>

namespace {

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

// Finds the caption's row in the print fields and leaves the cursor on it.
bool locateRow(TKWQuery& fields, const QString& key)
{
    const int column = fields.FieldIndex(QStringLiteral("FIELD_RECORD_ID"));
    for (int row = 0; row < fields.RecordCount(); ++row)
        if (fields.CellText(row, column) == key) {
            fields.SetRecNo(row);
            return true;
        }
    return false;
}

bool printFieldKeyTaken(const QString& key)
{
    return !GetSQLValue(kDatabaseName, QStringLiteral("SELECT FIELD_RECORD_ID FROM "
                                                      "KW_FAST_NAME_PRINT_TABLE WHERE "
                                                      "FIELD_RECORD_ID = ") +
                                           QuotedStr(key))
                .isEmpty();
}

// The settings of the item kinds; a field's text keeps them empty or as set.
void writeItemColumns(TKWQuery& fields, const WaybillField& item)
{
    const QString yes = QStringLiteral("是");
    const QString no = QStringLiteral("否");
    fields.SetFieldText(QStringLiteral("ITEM_ROTATION"), QString::number(item.rotation));
    fields.SetFieldText(QStringLiteral("FIELD_BOLD"), item.bold ? yes : no);
    fields.SetFieldText(QStringLiteral("ITEM_TEXT"), item.text);
    fields.SetFieldText(QStringLiteral("ITEM_WIDTH"), QString::number(item.widthMm));
    fields.SetFieldText(QStringLiteral("ITEM_HEIGHT"), QString::number(item.heightMm));
    fields.SetFieldText(QStringLiteral("LINE_THICKNESS"), QString::number(item.lineMm));
    if (item.kind == ItemKind::Barcode) {
        fields.SetFieldText(QStringLiteral("BARCODE_TYPE"), SymbologyCode(item.symbology));
        fields.SetFieldText(QStringLiteral("BARCODE_MODULE"), QString::number(item.moduleMm));
        fields.SetFieldText(QStringLiteral("BARCODE_TEXT"), item.humanReadable ? yes : no);
    }
    if (item.kind == ItemKind::StaticText)
        fields.SetFieldText(QStringLiteral("FIELD_DISPLAY_NAME"), item.text.left(20));
}

} // namespace

TSetFastNamePrintForm::TSetFastNamePrintForm(TKWQuery* records, TKWQuery* couriers, QWidget* parent)
    : QDialog(parent), m_records(records), m_couriers(couriers), m_fields(new TKWQuery(this)),
      m_catalogueFields(PrintableFieldCatalogue())
{
    setWindowTitle(QStringLiteral("快递单据打印设置窗口"));
    resize(1056, 668);
    setUpFieldRules();
    const QList<QPushButton*> arrows = buildFieldPicker(couriers);
    buildLayoutView(couriers);
    layOut(arrows);
    followCourier(couriers);
}

void TSetFastNamePrintForm::setUpFieldRules()
{
    const QString printTable = QStringLiteral("KW_FAST_NAME_PRINT_TABLE");
    m_fields->SetTableName(printTable);
    m_fields->SetCheckData({UniqueCheck(printTable, QStringLiteral("FIELD_RECORD_ID"),
                                        QStringLiteral("纪录编号重复"))});
    m_fields->SetInsertData(
        {InsertRule(QStringLiteral("FIELD_RECORD_ID"), QStringLiteral("T"), QString(), 12)});
}

// The courier list and the field catalogue with its add and remove arrows.
QList<QPushButton*> TSetFastNamePrintForm::buildFieldPicker(TKWQuery* couriers)
{
    m_courierList = MakeCourierNameList(couriers, this);
    m_catalogue = new QListWidget(this);
    m_catalogue->setAccessibleName(QStringLiteral("快递单打印字段选择"));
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
    const std::pair<const char*, std::function<void()>> buttons[] = {
        {"条码", [this] { AddItem(ItemKind::Barcode); }},
        {"文字", [this] { AddItem(ItemKind::StaticText); }},
        {"线条", [this] { AddItem(ItemKind::Line); }},
        {"方框", [this] { AddItem(ItemKind::Box); }},
        {"图片", [this] { AddItem(ItemKind::Picture); }},
        {"撤销移动", [this] { UndoMove(); }},
    };
    int at = 0;
    for (const auto& [caption, action] : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(caption), box);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, Guarded(this, action));
        grid->addWidget(button, at / 3, at % 3);
        ++at;
    }
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, this, Guarded(this, [this] { UndoMove(); }));
    return box;
}

void TSetFastNamePrintForm::buildLayoutView(TKWQuery* couriers)
{
    m_sizes = new CourierSizeBox(couriers, CourierSizeBox::Kind::SizeAndOffsets, this);
    m_view = new LayoutWaybillView(this);
    connect(m_sizes, &CourierSizeBox::sizeChanged, this,
            Guarded(this, [this](double width, double height) {
                m_view->ResizePanel(width, height, true);
                m_labelMm = QSizeF(width, height);
                for (FieldCaption* slot : m_slots)
                    markFit(slot);
            }));
    m_properties = new ItemPropertyPanel(this);
    m_properties->setFixedWidth(220);
    m_sizes->setFixedWidth(220);
    connect(m_properties, &ItemPropertyPanel::changed, this,
            Guarded(this, [this](const WaybillField& item) {
                FieldCaption* caption = selected();
                if (!caption)
                    return;
                if (item.leftMm != caption->Item.leftMm || item.topMm != caption->Item.topMm)
                    rememberMove(caption);
                saveItem(caption, item);
            }));
    for (FieldCaption*& slot : m_slots) {
        slot = new FieldCaption(m_view->panel());
        connect(slot, &FieldCaption::nudged, this, Guarded(this, &TSetFastNamePrintForm::moveBy));
        connect(slot, &FieldCaption::pressed, this,
                Guarded(this, &TSetFastNamePrintForm::captionPressed));
        connect(slot, &FieldCaption::dragged, this,
                Guarded(this, &TSetFastNamePrintForm::captionDragged));
        connect(slot, &FieldCaption::released, this,
                Guarded(this, &TSetFastNamePrintForm::captionReleased));
    }
    m_outline = new QRubberBand(QRubberBand::Rectangle, m_view->panel());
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
    AddCommandRow(layout, {
                              {"加载快递单图片", [this] { loadPicture(); }},
                              {"增加新快递名称", [this] { editCouriers(); }},
                              {"打印预览", [this] { openPreview(); }},
                              {"打印校准页",
                               [this] {
                                   if (!m_couriers->IsEmpty())
                                       PrintCalibrationCommand(CourierFromRow(*m_couriers));
                               }},
                              {"关闭", [this] { reject(); }},
                          });
}

void TSetFastNamePrintForm::followCourier(TKWQuery* couriers)
{
    connect(couriers, &TKWQuery::currentChanged, this, Guarded(this, [this] {
                if (m_shown) {
                    m_sizes->Fill();
                    showLayout();
                }
            }));
}

void TSetFastNamePrintForm::showEvent(QShowEvent* event)
{
    RunGuarded(this, [&] {
        QDialog::showEvent(event);
        if (m_shown)
            return;
        m_shown = true;
        m_placement = QPoint(20, 20);
        m_addCounter = 0;
        m_sizes->Fill();
        showLayout();
        m_courierList->setFocus();
    });
}

void TSetFastNamePrintForm::showLayout()
{
    for (FieldCaption* slot : m_slots)
        slot->Clear();
    m_properties->Show(nullptr);
    m_lastMove.reset();
    if (m_couriers->IsEmpty())
        return;
    const WaybillCourier courier = CourierFromRow(*m_couriers);
    m_labelMm = QSizeF(courier.widthMm, courier.heightMm);
    m_view->ShowCourier(courier);
    m_fields->CloseData();
    m_fields->SQL = QStringLiteral("SELECT * FROM KW_FAST_NAME_PRINT_TABLE WHERE FAST_ID = ") +
                    QuotedStr(courier.fastId);
    m_fields->OpenData();
    // A courier being entered has no layout yet.
    if (m_couriers->Editing() || courier.name.isEmpty())
        return;
    for (const WaybillField& field : ReadPrintFields(courier.fastId))
        placeField(field, std::nullopt);
}

void TSetFastNamePrintForm::placeField(const WaybillField& field, std::optional<QPoint> at)
{
    // The designer places whole millimetres, as it stores them.
    QPoint p = at.value_or(ScreenWaybillScale().toDevice(field.leftMm, field.topMm));
    // A field dragged off the picture comes back at the placement point.
    if (p.y() < 0) {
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
    for (int i = isField ? 0 : kSlots; i < (isField ? kSlots : kSlots + kItemSlots); ++i) {
        FieldCaption* slot = m_slots[size_t(i)];
        if (!slot->Key.isEmpty())
            continue;
        slot->ShowItem(field);
        markFit(slot);
        slot->move(LayoutWaybillView::PictureOrigin() + p);
        slot->SetSelected(false);
        slot->show();
        slot->raise();
        return;
    }
}

void TSetFastNamePrintForm::AddField()
{
    const int index = m_catalogue->currentRow();
    if (index < 0 || m_couriers->IsEmpty())
        return;
    if (std::none_of(m_slots.begin(), m_slots.begin() + kSlots,
                     [](const FieldCaption* s) { return s->Key.isEmpty(); })) {
        ShowMsg(QStringLiteral("最多打印20个字段"));
        return;
    }
    const QPoint point = NextAutoPlacement(m_placement);
    const QPoint mm = ScreenWaybillScale().toWholeMm(point);
    const PrintableField& chosen = m_catalogueFields.at(index);
    WaybillField field;
    field.fieldName = chosen.fieldName;
    field.displayName = chosen.displayName;
    field.tableName = chosen.tableName;
    field.fontName = kNewFieldFontName;
    field.fontSize = 10;
    field.topMm = mm.y();
    field.leftMm = mm.x();
    field.fontNumber = 25;
    field.recordId = insertRow(field);
    placeField(field, point);
}

QString TSetFastNamePrintForm::insertRow(const WaybillField& item)
{
    if (++m_addCounter > 99)
        m_addCounter = 0;
    const bool isField = item.kind == ItemKind::Field;
    m_fields->AppendData();
    try {
        m_fields->SetFieldText(QStringLiteral("FAST_ID"),
                               m_couriers->FieldText(QStringLiteral("FAST_ID")));
        m_fields->SetFieldText(QStringLiteral("FIELD_NAME"), item.fieldName);
        m_fields->SetFieldText(QStringLiteral("FIELD_DISPLAY_NAME"), item.displayName);
        m_fields->SetFieldText(QStringLiteral("FIELD_TABLE_NAME"), item.tableName);
        m_fields->SetFieldText(QStringLiteral("FIELD_FONT_NAME"), item.fontName);
        m_fields->SetFieldText(QStringLiteral("FIELD_FONT_SIZE"),
                               QString::number(RoundEven(item.fontSize)));
        m_fields->SetFieldText(QStringLiteral("FIELD_NAME_TOP"), QString::number(item.topMm));
        m_fields->SetFieldText(QStringLiteral("FIELD_NAME_LEFT"), QString::number(item.leftMm));
        m_fields->SetFieldText(QStringLiteral("FIELD_FONT_NUMBER"),
                               QString::number(RoundEven(item.fontNumber)));
        // A field's row stays as the rows of every older layout.
        if (!isField) {
            m_fields->SetFieldText(QStringLiteral("ITEM_KIND"), ItemKindCode(item.kind));
            writeItemColumns(*m_fields, item);
        }
        // Two fields added within one second differ by the counter; a key
        // taken already (the window reopened within that second) moves it on.
        const QString generated = m_fields->FieldText(QStringLiteral("FIELD_RECORD_ID"));
        for (int tries = 1;
             tries < 100 && printFieldKeyTaken(generated + QString::number(m_addCounter)); ++tries)
            m_addCounter = (m_addCounter + 1) % 100;
        m_fields->SetFieldText(QStringLiteral("FIELD_RECORD_ID"),
                               generated + QString::number(m_addCounter));
        m_fields->SaveData();
    } catch (...) {
        m_fields->CancelData();
        throw;
    }
    // The uniqueness check may have given the row another key: the slot
    // keeps the one stored, or drags and "←" would find no row.
    return m_fields->FieldText(QStringLiteral("FIELD_RECORD_ID"));
}

void TSetFastNamePrintForm::AddItem(ItemKind kind)
{
    if (m_couriers->IsEmpty() || kind == ItemKind::Field)
        return;
    if (std::none_of(m_slots.begin() + kSlots, m_slots.end(),
                     [](const FieldCaption* s) { return s->Key.isEmpty(); })) {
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
    item.recordId = insertRow(item);
    if (kind == ItemKind::Picture) {
        item.pictureFile =
            LoadItemPicture(AppGlobals.DBPath, m_couriers->FieldText(QStringLiteral("FAST_ID")),
                            item.recordId, QSizeF(item.widthMm, item.heightMm));
        // No picture, no item.
        if (item.pictureFile.isEmpty() || !locateRow(*m_fields, item.recordId)) {
            RunSQL(kDatabaseName,
                   QStringLiteral("DELETE FROM KW_FAST_NAME_PRINT_TABLE WHERE FIELD_RECORD_ID = ") +
                       QuotedStr(item.recordId));
            m_fields->CloseData();
            m_fields->OpenData();
            return;
        }
        m_fields->EditData();
        try {
            m_fields->SetFieldText(QStringLiteral("PICTURE_FILE"), item.pictureFile);
            m_fields->SaveData();
        } catch (...) {
            m_fields->CancelData();
            throw;
        }
    }
    placeField(item, point);
    for (FieldCaption* slot : m_slots)
        if (slot->Key == item.recordId)
            select(slot);
}

void TSetFastNamePrintForm::saveItem(FieldCaption* caption, const WaybillField& item)
{
    if (!locateRow(*m_fields, caption->Key))
        return;
    m_fields->EditData();
    try {
        m_fields->SetFieldText(QStringLiteral("FIELD_FONT_NAME"), item.fontName);
        m_fields->SetFieldText(QStringLiteral("FIELD_FONT_SIZE"),
                               QString::number(RoundEven(item.fontSize)));
        m_fields->SetFieldText(QStringLiteral("FIELD_NAME_TOP"), QString::number(item.topMm));
        m_fields->SetFieldText(QStringLiteral("FIELD_NAME_LEFT"), QString::number(item.leftMm));
        writeItemColumns(*m_fields, item);
        m_fields->SaveData();
    } catch (...) {
        m_fields->CancelData();
        throw;
    }
    caption->ShowItem(item);
    markFit(caption);
    caption->move(LayoutWaybillView::PictureOrigin() +
                  ScreenWaybillScale().toDevice(item.leftMm, item.topMm));
    if (caption->Selected())
        m_properties->Show(&caption->Item);
}

void TSetFastNamePrintForm::rememberMove(const FieldCaption* caption)
{
    m_lastMove = Move{caption->Key, caption->Item.leftMm, caption->Item.topMm};
}

void TSetFastNamePrintForm::moveBy(FieldCaption* caption, QPointF byMm)
{
    if (caption->Key.isEmpty())
        return;
    rememberMove(caption);
    WaybillField item = caption->Item;
    // Tenths of a millimetre, never left of or above the form.
    item.leftMm = qMax(0.0, std::round((item.leftMm + byMm.x()) * 10) / 10);
    item.topMm = qMax(0.0, std::round((item.topMm + byMm.y()) * 10) / 10);
    saveItem(caption, item);
}

void TSetFastNamePrintForm::resizeBy(FieldCaption* caption, QPoint byPixels)
{
    if (byPixels.isNull())
        return;
    const WaybillScale scale = ScreenWaybillScale();
    QPointF byMm(byPixels.x() / scale.x, byPixels.y() / scale.y);
    WaybillField item = caption->Item;
    // The box is the item's own: a quarter turn swaps what the mouse widens.
    if (item.rotation == 90 || item.rotation == 270)
        byMm = QPointF(byMm.y(), byMm.x());
    // Whole millimetres by the mouse, as moves are; tenths in the property panel.
    auto whole = [](double mm) { return qMax(0.0, double(RoundEven(mm))); };
    const bool vertical = item.widthMm <= 0;
    // A rule keeps its direction: only its length changes.
    if (item.kind != ItemKind::Line || !vertical)
        item.widthMm = whole(item.widthMm + byMm.x());
    if (item.kind != ItemKind::Line || vertical)
        item.heightMm = whole(item.heightMm + byMm.y());
    saveItem(caption, item);
}

void TSetFastNamePrintForm::UndoMove()
{
    if (!m_lastMove)
        return;
    const Move move = *m_lastMove;
    m_lastMove.reset();
    for (FieldCaption* slot : m_slots) {
        if (slot->Key != move.key)
            continue;
        WaybillField item = slot->Item;
        item.leftMm = move.leftMm;
        item.topMm = move.topMm;
        saveItem(slot, item);
        return;
    }
}

FieldCaption* TSetFastNamePrintForm::selected() const
{
    for (FieldCaption* slot : m_slots)
        if (slot->Selected() && !slot->Key.isEmpty())
            return slot;
    return nullptr;
}

void TSetFastNamePrintForm::RemoveField()
{
    for (FieldCaption* slot : m_slots) {
        if (!slot->Selected() || slot->Key.isEmpty())
            continue;
        const QString key = slot->Key;
        const QString picture = ItemPicturePath(AppGlobals.DBPath, slot->Item.pictureFile);
        slot->Clear();
        m_properties->Show(nullptr);
        if (!picture.isEmpty())
            QFile::remove(picture);
        RunSQL(
            kDatabaseName,
            QStringLiteral("DELETE FROM KW_FAST_NAME_PRINT_TABLE WHERE FIELD_RECORD_ID = %1 "
                           "AND FAST_ID = %2")
                .arg(QuotedStr(key), QuotedStr(m_couriers->FieldText(QStringLiteral("FAST_ID")))));
        m_fields->CloseData();
        m_fields->OpenData();
        return;
    }
}

void TSetFastNamePrintForm::select(FieldCaption* caption)
{
    for (FieldCaption* slot : m_slots)
        slot->SetSelected(slot == caption);
    m_properties->Show(caption && !caption->Key.isEmpty() ? &caption->Item : nullptr);
}

void TSetFastNamePrintForm::saveCaption(FieldCaption* caption)
{
    if (caption->Key.isEmpty()) {
        ShowMsg(QStringLiteral("没有该字段"));
        return;
    }
    if (!locateRow(*m_fields, caption->Key))
        return;
    const QPoint mm =
        ScreenWaybillScale().toWholeMm(caption->pos() - LayoutWaybillView::PictureOrigin());
    if (caption->Drawn()) {
        WaybillField item = caption->Item;
        item.leftMm = mm.x();
        item.topMm = mm.y();
        return saveItem(caption, item);
    }
    m_fields->EditData();
    try {
        m_fields->SetFieldText(QStringLiteral("FIELD_FONT_NAME"), caption->font().family());
        m_fields->SetFieldText(QStringLiteral("FIELD_FONT_SIZE"),
                               QString::number(StoredFontSize(caption->font().pointSize())));
        m_fields->SetFieldText(QStringLiteral("FIELD_NAME_TOP"), QString::number(mm.y()));
        m_fields->SetFieldText(QStringLiteral("FIELD_NAME_LEFT"), QString::number(mm.x()));
        m_fields->SaveData();
    } catch (...) {
        m_fields->CancelData();
        throw;
    }
    caption->Item.fontName = caption->font().family();
    caption->Item.fontSize = StoredFontSize(caption->font().pointSize());
    caption->Item.leftMm = mm.x();
    caption->Item.topMm = mm.y();
    markFit(caption);
    if (caption->Selected())
        m_properties->Show(&caption->Item);
}

void TSetFastNamePrintForm::markFit(FieldCaption* caption)
{
    if (caption->Key.isEmpty())
        return;
    WaybillCourier label;
    label.widthMm = m_labelMm.width();
    label.heightMm = m_labelMm.height();
    const WaybillField& item = caption->Item;
    caption->SetProblem(ItemFitProblem(
        label, item,
        item.kind == ItemKind::Barcode ? BarcodeSampleValue(item.symbology) : QString()));
}

void TSetFastNamePrintForm::captionPressed(FieldCaption* caption, Qt::MouseButton button,
                                           QPoint point)
{
    select(caption);
    if (button == Qt::RightButton) {
        chooseForCaption(caption);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    // Only an outline follows the mouse; the caption moves on release.
    m_dragging = true;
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
        m_resizing = false;
        return resizeBy(caption, m_dragCurrent - m_dragStart);
    }
    if (m_dragCurrent != m_dragStart)
        rememberMove(caption);
    caption->move(caption->pos() + m_dragCurrent - m_dragStart);
    saveCaption(caption);
}

void TSetFastNamePrintForm::chooseForCaption(FieldCaption* caption)
{
    // The chooser counts its items from 0: the font comes first.
    const int choice =
        AskItemPreselected(0, QStringLiteral("设置字体大小"), QStringLiteral("设置字段长度"),
                           QStringLiteral("操作选择"));
    if (choice == 1) {
        QFont font = caption->font();
        font.setPointSize(StoredFontSize(font.pointSize()));
        if (caption->Drawn()) {
            font = QFont(caption->Item.fontName);
            font.setPointSize(PrinterFontSize(caption->Item.fontSize));
            font.setBold(caption->Item.bold);
        }
        if (!CurrentPrompter().chooseFont(this, font))
            return;
        // The column holds 10 bytes: a long family is kept under a short
        // name that resolves to it.
        const QString family = StorableFontFamily(font.family(), kFontNameBytes);
        if (family.isEmpty()) {
            ShowMsg(QStringLiteral("字体名称太长，不能保存，请选择其他字体"));
            return;
        }
        if (caption->Drawn()) {
            WaybillField item = caption->Item;
            item.fontName = family;
            item.fontSize = font.pointSize();
            item.bold = font.bold();
            return saveItem(caption, item);
        }
        QFont shown(family);
        shown.setPointSize(qMax(1, font.pointSize() - 1));
        caption->setFont(shown);
        caption->adjustSize();
        saveCaption(caption);
    } else if (choice == 2) {
        if (!locateRow(*m_fields, caption->Key))
            return;
        QString number = m_fields->FieldText(QStringLiteral("FIELD_FONT_NUMBER")).trimmed();
        if (number.isEmpty())
            number = QStringLiteral("30");
        else if (ParseNumber(number) < 3)
            number = QStringLiteral("3");
        TSelectFontNumberForm dialog(this);
        dialog.Number()->setText(number);
        if (dialog.exec() != QDialog::Accepted)
            return;
        m_fields->EditData();
        try {
            m_fields->SetFieldText(QStringLiteral("FIELD_FONT_NUMBER"), dialog.Number()->text());
            m_fields->SaveData();
        } catch (...) {
            m_fields->CancelData();
            throw;
        }
    }
}

void TSetFastNamePrintForm::openPreview()
{
    if (m_couriers->IsEmpty()) {
        ShowMsg(QStringLiteral("没有设置快递名称,不能打印预览快递单"));
        return;
    }
    if (!m_records || m_records->IsEmpty()) {
        ShowMsg(QStringLiteral("没有客户快件记录,不能打印预览快递单"));
        return;
    }
    TFastPrintPreviewForm preview(m_records, m_couriers, this);
    preview.exec();
    // The preview edits the same courier row.
    m_sizes->Fill();
}

void TSetFastNamePrintForm::loadPicture()
{
    if (!m_couriers->IsEmpty() && LoadCourierPicture(*m_couriers, AppGlobals.DBPath))
        showLayout();
}

void TSetFastNamePrintForm::editCouriers()
{
    TSelectFastNameEditForm editor(m_couriers, this);
    editor.OnPictureLoaded = [this] { showLayout(); };
    editor.exec();
    m_sizes->Fill();
    showLayout();
}
