#pragma once

#include <QHash>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

class QPushButton;
class TKWQuery;

// The text field of the box: Enter recognises, Shift+Enter starts a new line.
class AddressPasteEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The editor's "识别地址" box: a block pasted from a chat or a shop order is
// read into the receiver, phone, address and postcode fields of the record
// being added or edited, only the parts recognised and only fields the
// editor shows. The fill is one change: "撤销识别" puts back what it
// replaced; nothing is saved until the operator saves.
class AddressPasteBox : public QObject
{
    Q_OBJECT
public:
    // `shownFields`: the record fields the editor has a control for.
    AddressPasteBox(TKWQuery* records, QStringList shownFields, QWidget* body);

    AddressPasteEdit* Edit() const { return m_edit; }
    QPushButton* RecogniseButton() const { return m_recognise; }
    QPushButton* UndoButton() const { return m_undo; }

    void Recognise();
    void UndoRecognise();

private:
    void followState();

    TKWQuery* m_records;
    QStringList m_shownFields;
    AddressPasteEdit* m_edit;
    QPushButton* m_recognise;
    QPushButton* m_undo;
    // Field → (value before the fill, value the fill wrote).
    QHash<QString, std::pair<QString, QString>> m_replaced;
};
