/*
 * A paste box on a record editor that reads a receiver's name, phone and address from free text
 * into the record being added or edited. AddressPasteEdit turns a plain Enter into submitted() and
 * refuses a paste or drop that would go over kMaxCharacters, reporting it through refused().
 * AddressPasteBox places its label, field, buttons and message area at fixed positions on the
 * body. Recognise plans the fill with ReadAddressBlock and PlanReceiverFill, writes the changes
 * into the record set and keeps each field's before and after values in m_replaced for
 * UndoRecognise. followState runs on every state change of the record set: it enables the buttons
 * and clears the box when no record is being edited.
 */
#include "records/address_paste_box.h"

#include "controls/slot_guard.h"
#include "data/record_set.h"
#include "model/address_fill.h"
#include "platform/prompts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>

void AddressPasteEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return and the keypad's Enter both submit; with Shift held, the base class inserts a line
    // break.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Checked before anything is inserted, so a huge paste costs nothing.
void AddressPasteEdit::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText()) {
        const qsizetype incoming = source->text().size();
        // characterCount counts a closing paragraph separator, hence the − 1, and a selection is
        // replaced by the paste, so it does not count. With 990 characters, 20 of them selected, a
        // 40-character paste gives 970 + 40 = 1010 > 1000 and is refused.
        const qsizetype kept =
            document()->characterCount() - 1 - textCursor().selectedText().size();
        if (kept + incoming > kMaxCharacters) {
            emit refused(QStringLiteral("粘贴的文字有%1个字符，识别框最多放%2个，没有粘贴；"
                                        "请只复制收件人的姓名、电话和地址")
                             .arg(incoming)
                             .arg(kMaxCharacters));
            return;
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}

AddressPasteBox::AddressPasteBox(TKWQuery* records, QHash<QString, QString> captions, QWidget* body)
    : QObject(body), m_records(records), m_captions(std::move(captions)),
      m_edit(new AddressPasteEdit(body)),
      m_recognise(new QPushButton(QStringLiteral("识别"), body)),
      m_undo(new QPushButton(QStringLiteral("撤销识别"), body)), m_message(new QLabel(body))
{
    // Below the field area, the width of the address line.
    auto* label = new QLabel(QStringLiteral("识别地址"), body);
    label->setBuddy(m_edit);
    label->adjustSize();
    m_edit->setGeometry(63, 226, 600, 52);
    // The label ends at x = 61, just left of the field at x = 63, whatever width its text needs.
    label->move(61 - label->width(), 228);
    m_edit->setAccessibleName(QStringLiteral("识别地址"));
    m_edit->setPlaceholderText(
        QStringLiteral("F2 到这里：粘贴或输入收件人、电话、地址，按回车识别（Shift+回车换行）"));
    // Tab moves to the next control instead of inserting a tab character.
    m_edit->setTabChangesFocus(true);
    m_recognise->setGeometry(670, 226, 131, 24);
    m_undo->setGeometry(670, 254, 131, 24);
    // Enter belongs to the fields (it moves on), not to a default button.
    for (QPushButton* b : {m_recognise, m_undo})
        b->setAutoDefault(false);
    m_recognise->setAccessibleName(m_recognise->text());
    m_undo->setAccessibleName(m_undo->text());
    // What was filled and what was not. A label, not an entry control: the
    // window makes those writable while a record is edited.
    auto* scroll = new QScrollArea(body);
    scroll->setGeometry(63, 282, 738, 60);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_message->setAccessibleName(QStringLiteral("识别结果"));
    scroll->setWidget(m_message);

    // F2 reaches the box from anywhere in the window.
    auto* reach = new QShortcut(QKeySequence(Qt::Key_F2), body->window());
    reach->setContext(Qt::WindowShortcut);
    connect(reach, &QShortcut::activated, this, [this] {
        m_edit->setFocus(Qt::ShortcutFocusReason);
        // Selecting everything lets the next paste replace the previous block.
        m_edit->selectAll();
    });

    connect(m_edit, &AddressPasteEdit::submitted, this, Guarded(this, [this] { Recognise(); }));
    connect(m_edit, &AddressPasteEdit::refused, this,
            [this](const QString& message) { tell({message}); });
    connect(m_recognise, &QPushButton::clicked, this, Guarded(this, [this] { Recognise(); }));
    connect(m_undo, &QPushButton::clicked, this, Guarded(this, [this] { UndoRecognise(); }));
    connect(m_records, &TKWQuery::stateChanged, this, Guarded(this, [this] { followState(); }));
    // Sets the enabled state once for the state the record set already has.
    followState();
}

void AddressPasteBox::tell(const QStringList& lines)
{
    m_message->setText(lines.join(QLatin1Char('\n')));
}

void AddressPasteBox::Recognise()
{
    if (!m_records->Editing()) {
        tell({QStringLiteral("请先按“增加”或“编辑”，再识别地址")});
        return;
    }
    const QString text = m_edit->toPlainText();
    // Only pastes and drops are limited in the field; typed text can go past kMaxCharacters, so
    // the length is checked again here.
    if (text.size() > AddressPasteEdit::kMaxCharacters) {
        tell({QStringLiteral("识别框中有%1个字符，最多识别%2个，请删减后再识别")
                  .arg(text.size())
                  .arg(AddressPasteEdit::kMaxCharacters)});
        return;
    }
    if (text.trimmed().isEmpty()) {
        tell({QStringLiteral("识别框是空的：请粘贴收件人的姓名、电话和地址")});
        return;
    }
    QList<ShownField> shown;
    // Only captions whose field exists in the record set are offered, each with its caption, its
    // current value and its column size.
    for (auto it = m_captions.cbegin(); it != m_captions.cend(); ++it)
        if (const int i = m_records->FieldIndex(it.key()); i >= 0)
            shown << ShownField{it.key(), it.value(), m_records->FieldText(it.key()),
                                m_records->Fields().at(i).size};
    const ReceiverFill fill = PlanReceiverFill(ReadAddressBlock(text), shown);
    // Values already in the record are replaced only after the operator sees the question and
    // answers Yes; on No nothing is written, but the notes are still shown.
    if (fill.Overwrites() && !AskQuestion(ReplaceQuestion(fill.changes))) {
        tell(QStringList{QStringLiteral("没有替换：记录中的收件人没有改变")} + fill.notes);
        return;
    }
    QHash<QString, std::pair<QString, QString>> replaced;
    QStringList filled;
    QStringList cleared;
    for (const FieldChange& c : fill.changes) {
        replaced.insert(c.field, {c.before, c.after});
        m_records->SetFieldText(c.field, c.after);
        (c.after.isEmpty() ? cleared : filled) << c.caption;
    }
    QStringList done;
    if (!filled.isEmpty())
        done << QStringLiteral("已填入：") + filled.join(QStringLiteral("、"));
    if (!cleared.isEmpty())
        done << QStringLiteral("已清空：") + cleared.join(QStringLiteral("、"));
    if (fill.changes.isEmpty())
        done << QStringLiteral("记录中已是识别出的内容，没有改变");
    tell(QStringList{done.join(QStringLiteral("；"))} + fill.notes);
    // When nothing changed, the previous fill's undo data and button stay as they were.
    if (replaced.isEmpty())
        return;
    // A new fill replaces the earlier undo data, so only the latest fill can be taken back.
    m_replaced = replaced;
    m_undo->setEnabled(true);
}

void AddressPasteBox::UndoRecognise()
{
    if (!m_records->Editing())
        return;
    // A field the operator has changed since keeps his value.
    for (auto it = m_replaced.cbegin(); it != m_replaced.cend(); ++it)
        if (m_records->FieldText(it.key()) == it.value().second)
            m_records->SetFieldText(it.key(), it.value().first);
    m_replaced.clear();
    m_undo->setEnabled(false);
    tell({QStringLiteral("已撤销识别")});
}

// Recognising needs a record being added or edited; a save or a cancel ends
// what there was to take back, and the next record starts with an empty box.
void AddressPasteBox::followState()
{
    const bool editing = m_records->Editing();
    m_recognise->setEnabled(editing);
    if (!editing) {
        m_replaced.clear();
        m_edit->clear();
        m_message->clear();
    }
    m_undo->setEnabled(editing && !m_replaced.isEmpty());
}
