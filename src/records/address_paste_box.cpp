#include "records/address_paste_box.h"

#include "controls/slot_guard.h"
#include "data/record_set.h"
#include "model/address_fill.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

void AddressPasteEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

AddressPasteBox::AddressPasteBox(TKWQuery* records, QStringList shownFields, QWidget* body)
    : QObject(body), m_records(records), m_shownFields(std::move(shownFields)),
      m_edit(new AddressPasteEdit(body)),
      m_recognise(new QPushButton(QStringLiteral("识别"), body)),
      m_undo(new QPushButton(QStringLiteral("撤销识别"), body))
{
    // Below the field area, the width of the address line.
    auto* label = new QLabel(QStringLiteral("识别地址"), body);
    label->setBuddy(m_edit);
    label->adjustSize();
    m_edit->setGeometry(63, 226, 600, 52);
    label->move(61 - label->width(), 228);
    m_edit->setAccessibleName(QStringLiteral("识别地址"));
    m_edit->setPlaceholderText(
        QStringLiteral("F2 到这里：粘贴或输入收件人、电话、地址，按回车识别（Shift+回车换行）"));
    m_edit->setTabChangesFocus(true);
    m_recognise->setGeometry(670, 226, 131, 24);
    m_undo->setGeometry(670, 254, 131, 24);
    // Enter belongs to the fields (it moves on), not to a default button.
    for (QPushButton* b : {m_recognise, m_undo})
        b->setAutoDefault(false);
    m_recognise->setAccessibleName(m_recognise->text());
    m_undo->setAccessibleName(m_undo->text());

    // F2 reaches the box from anywhere in the window.
    auto* reach = new QShortcut(QKeySequence(Qt::Key_F2), body->window());
    reach->setContext(Qt::WindowShortcut);
    connect(reach, &QShortcut::activated, this, [this] {
        m_edit->setFocus(Qt::ShortcutFocusReason);
        m_edit->selectAll();
    });

    connect(m_edit, &AddressPasteEdit::submitted, this, Guarded(this, [this] { Recognise(); }));
    connect(m_recognise, &QPushButton::clicked, this, Guarded(this, [this] { Recognise(); }));
    connect(m_undo, &QPushButton::clicked, this, Guarded(this, [this] { UndoRecognise(); }));
    connect(m_records, &TKWQuery::stateChanged, this, Guarded(this, [this] { followState(); }));
    followState();
}

void AddressPasteBox::Recognise()
{
    if (!m_records->Editing())
        return;
    QHash<QString, std::pair<QString, QString>> replaced;
    for (const auto& [field, value] : RecordFieldsOf(ReadAddressBlock(m_edit->toPlainText()))) {
        if (!m_shownFields.contains(field))
            continue;
        replaced.insert(field, {m_records->FieldText(field), value});
        m_records->SetFieldText(field, value);
    }
    if (replaced.isEmpty())
        return;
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
    }
    m_undo->setEnabled(editing && !m_replaced.isEmpty());
}
