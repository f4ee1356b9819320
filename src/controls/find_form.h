#pragma once

#include "controls/find_condition.h"

#include <QDialog>

class QListWidget;
class QPushButton;
class QRadioButton;
class TFindConditionInput;
class TKWQuery;

// "…查找窗口": conditions on the catalogue's fields, each joined to the one
// before by "并且" or "或者", shown as readable lines. Confirmed, the
// fragments are ready for a WHERE clause; "全部数据" asks for every record.
class TKWFindForm : public QDialog
{
    Q_OBJECT
public:
    // `caption` goes before "查找窗口"; `offerAllData` shows "全部数据".
    TKWFindForm(const QString& caption, const TFieldsDataArray& fields, bool offerAllData,
                QWidget* parent = nullptr);

    // The first fragment without a joining word, the later ones with " and "/" or ".
    QStringList Conditions() const { return m_conditions; }
    QString DisplayText() const;
    bool AllData() const { return m_allData; }
    TFindConditionInput* Input() const { return m_input; }

    // What the operator sets, for the keyboard and for tests.
    void ChooseField(const QString& caption);
    void ChooseRelation(const QString& caption);
    void SetValue(const QString& text);
    void SetYearMonth(const QString& year, const QString& month);
    void ChooseOr(bool orJoin);
    // "增加": false when refused (the message was shown).
    bool AddCondition();
    // "清除": the selected line.
    void RemoveSelected();

private:
    void confirm();

    TFindConditionInput* m_input;
    QRadioButton* m_and;
    QRadioButton* m_or;
    QListWidget* m_lines;
    QPushButton* m_ok;
    QPushButton* m_remove;
    QStringList m_conditions;
    bool m_allData = false;
};

// The one-condition find window. Kept by its owner, it opens again with the
// last field and relation chosen.
class TKWFindSimpleForm : public QDialog
{
    Q_OBJECT
public:
    TKWFindSimpleForm(const QString& caption, const TFieldsDataArray& fields, bool offerAllData,
                      QWidget* parent = nullptr);

    // The fragment confirmed with "确定[F3]".
    QString Condition() const { return m_condition; }
    bool AllData() const { return m_allData; }
    TFindConditionInput* Input() const { return m_input; }

private:
    void confirm();

    TFindConditionInput* m_input;
    QString m_condition;
    bool m_allData = false;
};

// Runs `sql` in `query` behind the wait window, then tells how many records
// it found ("共找到 N 个符合条件的纪录" / "没有找到符合条件的纪录").
void ReloadQuery(TKWQuery& query, const QString& sql);
