/*
 * Edits which catalogue field sits on each of the record editor's 22 places, and under what
 * caption, as rows of SYS_CLIENT_FIELD_TABLE. TSetClientFieldForm shows one button per place, with
 * a disabled preview of its field. Clicking a button opens TSelectClientFieldForm on the row
 * ReadPlaceRow gives for that place. The dialog packs caption, field choice, input mode and sort
 * flag into a PlaceFieldChange for ApplyPlaceFieldChange, which validates it and then writes or
 * deletes rows. Only an accepted change closes the dialog, after which the button and preview are
 * refreshed from the re-read row.
 */
#include "records/field_settings.h"

#include "controls/edits.h"
#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "platform/gbk.h"
#include "records/editor_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Text of a place's button while no field is defined there, both at start and after a field is
// removed.
const QString kUndefined = QStringLiteral("未定义");
// Message for any failed delete, insert, update or commit.
const QString kSaveFailed = QStringLiteral("设置保存错误");

// Names are given as UTF-8 literals so that non-ASCII captions compare correctly against QStrings.
bool oneOf(const QString& value, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (value == QString::fromUtf8(n))
            return true;
    return false;
}

// Returns the first choice using the field, or nullptr when no choice uses it.
const FieldChoice* choiceOfField(const QString& fieldName)
{
    for (const FieldChoice& c : FieldChoices())
        if (c.fieldName == fieldName)
            return &c;
    return nullptr;
}

// Matches the text typed or picked in the editable combo box; any other text gives nullptr, which
// ApplyPlaceFieldChange refuses.
const FieldChoice* choiceNamed(const QString& caption)
{
    for (const FieldChoice& c : FieldChoices())
        if (c.caption == caption)
            return &c;
    return nullptr;
}

// Rereads the whole catalogue on each call and returns a copy of the first row for the field.
std::optional<CatalogueRow> rowOfField(const QString& fieldName)
{
    for (const CatalogueRow& r : ReadCatalogue())
        if (r.fieldName == fieldName)
            return r;
    return std::nullopt;
}

// Places 1, the address place and the note place are bound to fixed fields. Every other place gets
// an empty name, which also leaves its choice box enabled in the dialog.
QString keyFieldOfPlace(int place)
{
    if (place == 1)
        return QStringLiteral("CLIENT_ORDER_ID");
    if (place == kAddressPlace)
        return QStringLiteral("CLIENT_ADD");
    if (place == kNotePlace)
        return QStringLiteral("TEXT_NOTE");
    return {};
}

// Updates the row by FIELD_NAME when the field has one, else inserts it. Text values go through
// QuotedStr and numbers are formatted directly; the shared values array keeps both statements'
// columns in the same order.
bool writeRow(const CatalogueRow& r, bool exists)
{
    const QString values[] = {QuotedStr(r.displayName), QuotedStr(r.fieldType),
                              QString::number(r.width), QString::number(r.displayWidth),
                              QuotedStr(r.orderType),   QuotedStr(r.findType),
                              QString::number(r.order)};
    if (exists)
        return RunSQL(kDatabaseName,
                      QStringLiteral("UPDATE SYS_CLIENT_FIELD_TABLE SET FIELD_DISPLAY_NAME = %1, "
                                     "FIELD_TYPE = %2, FIELD_WIDTH = %3, FIELD_DISPLAY_WIDTH = %4, "
                                     "FIELD_ORDER_TYPE = %5, FIELD_FIND_TYPE = %6, "
                                     "FIELD_ORDER = %7 WHERE FIELD_NAME = %8")
                          .arg(values[0], values[1], values[2], values[3], values[4], values[5],
                               values[6], QuotedStr(r.fieldName)));
    return RunSQL(kDatabaseName,
                  QStringLiteral("INSERT INTO SYS_CLIENT_FIELD_TABLE(FIELD_NAME,"
                                 "FIELD_DISPLAY_NAME,FIELD_TYPE,FIELD_WIDTH,FIELD_DISPLAY_WIDTH,"
                                 "FIELD_ORDER_TYPE,FIELD_FIND_TYPE,FIELD_ORDER) "
                                 "VALUES(%1,%2,%3,%4,%5,%6,%7,%8)")
                      .arg(QuotedStr(r.fieldName), values[0], values[1], values[2], values[3],
                           values[4], values[5], values[6]));
}

bool deleteField(const QString& fieldName)
{
    return RunSQL(kDatabaseName, QStringLiteral("DELETE FROM SYS_CLIENT_FIELD_TABLE WHERE "
                                                "FIELD_NAME = %1")
                                     .arg(QuotedStr(fieldName)));
}

// Refusals never report a removal; focusCaption asks the dialog to put the cursor back in the
// caption box.
PlaceFieldOutcome refused(const QString& message, bool focusCaption = false)
{
    return {false, false, message, focusCaption};
}

} // namespace

// Picks the dialog's starting mode and whether the user may change it. Key and contact fields are
// locked to typed input, and the order date, carrier and employee fields to picked input.
// DATE_FIELD… fields take the mode their stored find type gives and are locked: DATE_FIELD2 with
// find type "D" starts picked and locked, while one with any other find type starts typed and
// locked.
InputModeRule StartingInputMode(const QString& f, const QString& findType)
{
    // DT or D means the field was saved as picked; ApplyPlaceFieldChange writes DT for picked
    // string fields.
    const QString started = findType == QLatin1String("DT") || findType == QLatin1String("D")
                                ? kPickedInput
                                : kTypedInput;
    // A place with no field yet starts typed and unlocked.
    if (f.isEmpty())
        return {kTypedInput, false};
    if (oneOf(f,
              {"CLIENT_ORDER_ID", "CLIENT_ADD", "TEXT_NOTE", "CLIENT_NAME", "CLIENT_HANDSET_PHONE",
               "CLIENT_PHONE", "CLIENT_POSTCODE", "FAST_ID", "FAST_MONEY"}))
        return {kTypedInput, true};
    if (oneOf(f, {"CLIENT_ORDER_DATE", "FAST_NAME", "CLIENT_EMPLOYEE_NAME"}))
        return {kPickedInput, true};
    if (f.startsWith(QLatin1String("DATE_FIELD")))
        return {started, true};
    return {started, false};
}

// Maps a choice caption to the mode that kind of field must use; nullopt means the caption implies
// none. Numbered families match by contains, single captions exactly.
std::optional<QString> InputModeForChoice(const QString& choice)
{
    if (choice.contains(QStringLiteral("日期字段")) ||
        oneOf(choice, {"快递公司字段", "发货人字段"}))
        return kPickedInput;
    if (choice.contains(QStringLiteral("数据字段")) ||
        choice.contains(QStringLiteral("快递费用")) ||
        oneOf(choice, {"订单编号字段", "收货人字段", "手机字段", "电话字段", "邮编字段",
                       "快递单号字段", "备注字段", "收货地址字段"}))
        return kTypedInput;
    return std::nullopt;
}

// Key places look up their fixed field wherever it is stored. Without a stored row they get a
// default row built from the field's choice, with order set to the place and an empty sort flag.
// Other places take the first catalogue row whose order equals the place, or nothing.
std::optional<CatalogueRow> ReadPlaceRow(int place)
{
    const QString key = keyFieldOfPlace(place);
    if (!key.isEmpty()) {
        if (std::optional<CatalogueRow> row = rowOfField(key))
            return row;
        const FieldChoice* c = choiceOfField(key);
        CatalogueRow row{place,       key,      QString(),       c->fieldType,
                         c->findType, c->width, c->displayWidth, QString()};
        row.displayName = place == 1               ? QStringLiteral("记录编号")
                          : place == kAddressPlace ? QStringLiteral("客户地址")
                                                   : QStringLiteral("备注");
        return row;
    }
    for (const CatalogueRow& r : ReadCatalogue())
        if (r.order == place)
            return r;
    return std::nullopt;
}

// Every check runs first: caption, choice, mode, the place of positional choices, caption
// uniqueness, and whether the field already serves another place. Only then is the old field's row
// deleted and the new one written.
PlaceFieldOutcome ApplyPlaceFieldChange(const PlaceFieldChange& c)
{
    const QString caption = c.caption.trimmed();
    const QString old = c.oldField;
    // Clearing the caption frees the place. At key places the choice box is disabled, so
    // choiceUsable is false and the removal is refused. With no old field nothing is deleted and
    // the removal still succeeds.
    if (caption.isEmpty()) {
        if (!c.choiceUsable)
            return refused(QStringLiteral("该字段是关键字段,必须输入字段名称"), true);
        if (!old.isEmpty() && !deleteField(old))
            return refused(kSaveFailed);
        return {true, true, QString(), false};
    }
    if (c.choice.trimmed().isEmpty())
        return refused(QStringLiteral("必须选择一个字段"));
    if (c.inputMode.isEmpty())
        return refused(QStringLiteral("必须选择输入方式"));
    // Each of these choices is allowed on one place only; the second rule, for example, refuses
    // its choice at place 3.
    const struct
    {
        const char* choice;
        int place;
        const char* message;
    } placeRules[] = {{"编号字段", 1, "第一个字段才能是\"编号字段\""},
                      {"名称字段", 2, "第二个字段才能是\"名称字段\""},
                      {"备注字段", kNotePlace, "最后一个字段才能是\"备注字段\""}};
    for (const auto& rule : placeRules)
        if (c.choice == QString::fromUtf8(rule.choice) && c.place != rule.place)
            return refused(QString::fromUtf8(rule.message));
    const FieldChoice* choice = choiceNamed(c.choice);
    // The combo box is editable, so free text matching no choice ends here.
    if (!choice)
        return refused(QStringLiteral("字段类别错误"));
    const QString f = choice->fieldName;

    // Both checks run before anything is written, so a refusal keeps the
    // place's field; the place's own old row does not count against it.
    const double sameCaption = GetSQLNumber(
        kDatabaseName,
        QStringLiteral("SELECT Count(FIELD_NAME) FROM SYS_CLIENT_FIELD_TABLE WHERE "
                       "FIELD_DISPLAY_NAME = %1 AND FIELD_NAME <> %2 AND FIELD_NAME <> %3")
            .arg(QuotedStr(caption), QuotedStr(f), QuotedStr(old)));
    if (sameCaption > 0)
        return refused(QStringLiteral("字段名称重复"), true);
    // Example: choosing, at place 7, a field already stored with order 4 is refused, unless that
    // field is place 7's own old field.
    const std::optional<CatalogueRow> existing = rowOfField(f);
    if (existing && f != old && existing->order != c.place)
        return refused(QStringLiteral("该字段已被定义为：") + existing->displayName +
                       QStringLiteral("\r\n不能重复定义"));

    // The sort flag is stored as a caption word; the dialog compares against it when it reopens.
    CatalogueRow row{c.place,
                     f,
                     caption,
                     choice->fieldType,
                     choice->findType,
                     choice->width,
                     choice->displayWidth,
                     c.sortField ? QStringLiteral("是") : QStringLiteral("否")};
    // A picked string field is stored with find type DT, which StartingInputMode reads back as
    // picked. Other types keep the choice's find type.
    if (c.inputMode == kPickedInput && choice->fieldType == QLatin1String("String"))
        row.findType = QStringLiteral("DT");
    // The old row's deletion and the new row's write commit together. A failed step or commit
    // rolls both back, so the place keeps its old field.
    QSqlDatabase db = QSqlDatabase::database(kDatabaseName);
    db.transaction();
    // Nothing is deleted when the field is unchanged or the place was empty. An existing row for
    // the field is updated, order included; otherwise a new row is inserted.
    const bool written =
        (f == old || old.isEmpty() || deleteField(old)) && writeRow(row, existing.has_value());
    if (!written || !db.commit()) {
        db.rollback();
        return refused(kSaveFailed);
    }
    return {true, false, QString(), false};
}

// m_oldField stays empty for a place with no row, which ApplyPlaceFieldChange reads as nothing to
// delete.
TSelectClientFieldForm::TSelectClientFieldForm(int place,
                                               const std::optional<CatalogueRow>& current,
                                               QWidget* parent)
    : QDialog(parent), m_place(place), m_oldField(current ? current->fieldName : QString())
{
    setWindowTitle(QStringLiteral("字段选择窗口"));
    m_caption = new TKWEdit(this);
    m_caption->setValidator(new GbkLengthValidator(12, false, m_caption));
    m_choice = new QComboBox(this);
    m_choice->setEditable(true);
    for (const FieldChoice& c : FieldChoices())
        m_choice->addItem(c.caption);
    m_mode = new QComboBox(this);
    m_mode->addItems({kTypedInput, kPickedInput});
    m_sort = new QCheckBox(QStringLiteral("是排序字段"), this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, Guarded(this, &TSelectClientFieldForm::accept));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("字段名称"), m_caption);
    form->addRow(QStringLiteral("字段选择"), m_choice);
    form->addRow(QStringLiteral("输入方式选择"), m_mode);
    form->addRow(QString(), m_sort);
    auto* buttons = RightAlignedRow({ok, close});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    for (QWidget* w : {static_cast<QWidget*>(m_caption), static_cast<QWidget*>(m_choice),
                       static_cast<QWidget*>(m_mode)})
        w->setMinimumWidth(180);

    // The mode is preset before choiceChanged is connected, so filling in the current choice below
    // does not override it.
    const InputModeRule rule =
        StartingInputMode(m_oldField, current ? current->findType : QString());
    m_mode->setCurrentText(rule.mode);
    m_mode->setEnabled(!rule.fixed);
    if (current) {
        m_caption->setText(current->displayName);
        m_sort->setChecked(current->orderType == QStringLiteral("是"));
        if (const FieldChoice* c = choiceOfField(current->fieldName))
            m_choice->setCurrentText(c->caption);
    } else {
        // A new place starts with a blank choice, which accept refuses until one is picked.
        m_choice->setCurrentIndex(-1);
        m_choice->setEditText(QString());
    }
    // The disabled state is also what accept passes on as choiceUsable.
    m_choice->setEnabled(keyFieldOfPlace(place).isEmpty());
    connect(m_choice, &QComboBox::currentTextChanged, this,
            Guarded(this, &TSelectClientFieldForm::choiceChanged));
    m_caption->setFocus();
}

// Locks the mode box when the choice implies a mode and unlocks it otherwise.
void TSelectClientFieldForm::choiceChanged(const QString& choice)
{
    const std::optional<QString> mode = InputModeForChoice(choice);
    if (mode)
        m_mode->setCurrentText(*mode);
    m_mode->setEnabled(!mode);
}

// On refusal the message is shown and the dialog stays open. NewCaption is empty after a removal,
// and the settings window shows that as undefined.
void TSelectClientFieldForm::accept()
{
    PlaceFieldChange change;
    change.place = m_place;
    change.oldField = m_oldField;
    change.caption = m_caption->text();
    change.choice = m_choice->currentText().trimmed();
    change.inputMode = m_mode->currentText();
    change.sortField = m_sort->isChecked();
    change.choiceUsable = m_choice->isEnabled();
    const PlaceFieldOutcome outcome = ApplyPlaceFieldChange(change);
    if (!outcome.accepted) {
        ShowMsg(outcome.message);
        if (outcome.focusCaption)
            m_caption->setFocus();
        return;
    }
    m_newCaption = outcome.removed ? QString() : change.caption.trimmed();
    QDialog::accept();
}

// Places one flat button per place: the 20 grid places in four columns, then the address and note
// lines. Each button ends 2 pixels left of its place's control rectangle.
TSetClientFieldForm::TSetClientFieldForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("客户资料字段设置窗口"));
    m_area = new QWidget(this);
    m_area->setFixedSize(807, 160);
    constexpr int kButtonLeft[] = {0, 196, 398, 600};
    QList<int> places;
    for (int p = 1; p <= 20; ++p)
        places << p;
    places << kAddressPlace << kNotePlace;
    const QList<CatalogueRow> rows = ReadCatalogue();
    for (int place : places) {
        const QRect rect = EditorPlaceRect(place);
        auto* button = new QPushButton(kUndefined, m_area);
        button->setFlat(true);
        // Example: place 6 is in column (6 − 1) % 4 = 1, so its button starts at 196 and is
        // rect.left() − 198 wide.
        const int left = place <= 20 ? kButtonLeft[(place - 1) % 4] : 0;
        button->setGeometry(left, rect.top(), rect.left() - left - 2, rect.height());
        connect(button, &QPushButton::clicked, this,
                Guarded(this, [this, place] { openPlace(place); }));
        m_buttons.insert(place, button);
        // A place counts as defined only if its row has a caption and its field has a catalogue
        // row. The default rows ReadPlaceRow builds for key places therefore still show as
        // undefined.
        if (std::optional<CatalogueRow> row = ReadPlaceRow(place))
            if (!row->displayName.isEmpty() &&
                std::any_of(rows.begin(), rows.end(), [&row](const CatalogueRow& r) {
                    return r.fieldName == row->fieldName;
                })) {
                button->setText(row->displayName);
                showPreview(place, row->fieldName);
            }
    }
    auto* note = new QLabel(QStringLiteral("地址字段、备注字段、字符字段9 可以输入160英文字符,"
                                           "其他字符字段可以输入50个英文字符"),
                            this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    BindFunctionKey(close, QKeySequence(Qt::Key_F12));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note, 1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_area);
    layout->addLayout(bottom);
}

// Returns nullptr for a place without a button; previews exist only for defined places.
QPushButton* TSetClientFieldForm::PlaceButton(int place) const
{
    return m_buttons.value(place);
}

QWidget* TSetClientFieldForm::PlacePreview(int place) const
{
    return m_previews.value(place);
}

// Replaces any earlier preview; take gives nullptr for a missing entry and deleting that does
// nothing.
void TSetClientFieldForm::showPreview(int place, const QString& fieldName)
{
    delete m_previews.take(place);
    if (fieldName.isEmpty())
        return;
    auto* preview = new QLineEdit(m_area);
    preview->setEnabled(false);
    // Shows the field name as a disabled placeholder in the control rectangle the editor will use.
    preview->setPlaceholderText(fieldName);
    preview->setGeometry(EditorPlaceRect(place));
    preview->show();
    m_previews.insert(place, preview);
}

// Marks the settings as changed even if the dialog is cancelled. After acceptance the row is
// re-read, so the preview shows the field actually stored.
void TSetClientFieldForm::openPlace(int place)
{
    m_changed = true;
    const std::optional<CatalogueRow> current = ReadPlaceRow(place);
    TSelectClientFieldForm dialog(place, current, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString caption = dialog.NewCaption();
    m_buttons.value(place)->setText(caption.isEmpty() ? kUndefined : caption);
    const std::optional<CatalogueRow> now = ReadPlaceRow(place);
    // A removal, or a missing row after saving, leaves the place without a preview.
    showPreview(place, caption.isEmpty() || !now ? QString() : now->fieldName);
}
