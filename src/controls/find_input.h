#pragma once

#include "controls/find_condition.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// The part both find windows share: the field list, the relation list and
// the input that suits the chosen field's find kind (a text box, a date with
// its picker, a value list, a year and a month, or a value picked in the
// owning window's pop-up).
class TFindConditionInput : public QWidget
{
    Q_OBJECT
public:
    // `oneCondition`: the one-condition window, whose clean-up also cuts at "？".
    TFindConditionInput(const TFieldsDataArray& fields, bool oneCondition,
                        QWidget* parent = nullptr);

    // Picks a value for the pop-up kinds: gets the shown text, returns the
    // text to show and the ID to compare; an empty ID picks nothing.
    std::function<void(QString& value, QString& id, const QString& fieldName)> PopupWindow;
    // Fills the value list of find kind "S".
    std::function<void(QComboBox* list, const QString& fieldName)> SelectSQL;

    bool HasField() const;
    void ChooseField(const QString& caption);
    void ChooseRelation(const QString& caption);
    void SetValue(const QString& text);
    void SetYearMonth(const QString& year, const QString& month);

    // The condition as entered, or the refusal; the focus goes to the
    // control concerned when refused.
    FindPiece Build();
    // "收件人 相似 张": the field, the relation and the value as a line shows them.
    QString Line(const FindPiece& piece) const;

    QListWidget* FieldList() const { return m_fieldList; }
    QListWidget* RelationList() const { return m_relationList; }

private:
    void fieldChosen();
    void pressValueButton();
    void cleanText();
    const TFieldsData* chosen() const;
    QString relationCaption() const;
    void setRelations(bool withLike);
    void fixRelation();

    TFieldsDataArray m_fields;
    bool m_oneCondition;
    QListWidget* m_fieldList;
    QListWidget* m_relationList;
    QLineEdit* m_text;
    QPushButton* m_valueButton;
    QComboBox* m_choice;
    QLineEdit* m_year;
    QLineEdit* m_month;
    QString m_pickedId;
    QString m_pickedText;
};
