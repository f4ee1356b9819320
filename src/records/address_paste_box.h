#pragma once

#include <QHash>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class TKWQuery;

// The text field of the box: Enter recognises, Shift+Enter starts a new line.
// It holds at most kMaxCharacters: a larger paste is refused whole (a
// receiver's block is a few lines; a page of text would only be misread).
class AddressPasteEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxCharacters = 1000;

    using QPlainTextEdit::QPlainTextEdit;

Q_SIGNALS:
    void submitted();
    // A paste or drop that would not fit, with what the operator is told.
    void refused(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

// The editor's "识别地址" box: a block pasted from a chat or a shop order is
// read into the receiver's fields of the record being added or edited. A
// block that names a receiver replaces all of the receiver's fields the
// editor shows (the ones it does not give are cleared); values the record
// holds are replaced only after the operator has seen them and agreed.
// What the block gives that no field takes is told under the box. The fill
// is one change: "撤销识别" puts back what it replaced; nothing is saved
// until the operator saves.
class AddressPasteBox : public QObject
{
    Q_OBJECT
public:
    // `captions`: the record fields the editor has a control for, with
    // the captions it shows.
    AddressPasteBox(TKWQuery* records, QHash<QString, QString> captions, QWidget* body);

    AddressPasteEdit* Edit() const { return m_edit; }
    QPushButton* RecogniseButton() const { return m_recognise; }
    QPushButton* UndoButton() const { return m_undo; }
    // What the last recognition or refusal told the operator; it scrolls
    // when long, and its numbers can be selected and copied.
    QLabel* Message() const { return m_message; }

    void Recognise();
    void UndoRecognise();

private:
    void followState();
    void tell(const QStringList& lines);

    TKWQuery* m_records;
    QHash<QString, QString> m_captions;
    AddressPasteEdit* m_edit;
    QPushButton* m_recognise;
    QPushButton* m_undo;
    QLabel* m_message;
    // Field → (value before the fill, value the fill wrote).
    QHash<QString, std::pair<QString, QString>> m_replaced;
};
