/*
 * Two find dialogs collect conditions through TFindConditionInput. TKWFindForm builds a list
 * joined by and/or, keeping SQL fragments in m_conditions and readable lines in m_lines, row for
 * row. TKWFindSimpleForm takes a single condition. Either form can accept with no condition
 * through 全部数据, which clears the conditions and sets the all-data flag. ReloadQuery reruns a query
 * with new SQL behind a wait window and reports how many records matched.
 */
#include "controls/find_form.h"

#include "controls/find_input.h"
#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "data/record_set.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>

TKWFindForm::TKWFindForm(const QString& caption, const TFieldsDataArray& fields, bool offerAllData,
                         QWidget* parent)
    : QDialog(parent), m_input(new TFindConditionInput(fields, false, this)),
      m_and(new QRadioButton(QStringLiteral("并且"), this)),
      m_or(new QRadioButton(QStringLiteral("或者"), this)), m_lines(new QListWidget(this)),
      m_ok(DialogButton(QStringLiteral("确定[F3]"), this)),
      m_remove(DialogButton(QStringLiteral("清除"), this))
{
    setWindowTitle(caption + QStringLiteral("查找窗口"));
    setAccessibleName(windowTitle());
    m_lines->setAccessibleName(QStringLiteral("查找条件"));

    auto* add = DialogButton(QStringLiteral("增加"), this);
    auto* all = DialogButton(QStringLiteral("全部数据"), this);
    auto* close = DialogButton(QStringLiteral("关闭[F12]"), this);
    all->setVisible(offerAllData);
    // 确定 stays off until a condition is added, and 清除 until a line is selected.
    m_ok->setEnabled(false);
    m_remove->setEnabled(false);
    connect(add, &QPushButton::clicked, this, Guarded(this, [this] { AddCondition(); }));
    connect(m_remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(m_lines, &QListWidget::currentRowChanged, this,
            [this](int row) { m_remove->setEnabled(row >= 0); });
    connect(m_ok, &QPushButton::clicked, this, [this] { confirm(); });
    // Both lists are cleared, so a caller sees no condition together with the all-data flag.
    connect(all, &QPushButton::clicked, this, [this] {
        m_conditions.clear();
        m_lines->clear();
        m_allData = true;
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // F3 answers also while 确定 is off: "没有查找表达式".
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this,
            [this] { confirm(); });
    BindFunctionKey(close, Qt::Key_F12);

    auto* join = new QHBoxLayout;
    join->addWidget(m_and);
    join->addWidget(m_or);
    join->addStretch();
    auto* grid = new QGridLayout;
    grid->addWidget(m_input, 0, 0);
    grid->addLayout(join, 1, 0);
    auto* lines = new QVBoxLayout;
    lines->addWidget(new QLabel(QStringLiteral("查找条件"), this));
    lines->addWidget(m_lines, 1);
    grid->addLayout(lines, 0, 1, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(RightAlignedRow({add, m_remove, m_ok, all, close}));
    InstallEnterMovesFocus(this);
    m_input->FieldList()->setFocus();
    resize(760, 380);
}

void TKWFindForm::ChooseField(const QString& caption)
{
    m_input->ChooseField(caption);
}

void TKWFindForm::ChooseRelation(const QString& caption)
{
    m_input->ChooseRelation(caption);
}

void TKWFindForm::SetValue(const QString& text)
{
    m_input->SetValue(text);
}

void TKWFindForm::SetYearMonth(const QString& year, const QString& month)
{
    m_input->SetYearMonth(year, month);
}

void TKWFindForm::ChooseOr(bool orJoin)
{
    (orJoin ? m_or : m_and)->setChecked(true);
}

bool TKWFindForm::AddCondition()
{
    const FindPiece piece = m_input->Build();
    if (!piece.failure.isEmpty()) {
        ShowMsg(piece.failure);
        return false;
    }
    QString lead = QStringLiteral(" ");
    QString fragment = piece.sql;
    if (!m_conditions.isEmpty()) {
        // The first condition needs no join. Later ones need one of the two radio buttons, and
        // neither starts checked.
        if (!m_and->isChecked() && !m_or->isChecked()) {
            m_and->setFocus();
            ShowMsg(QStringLiteral("必须有一个查找逻辑"));
            return false;
        }
        // The readable join word and the SQL join word are chosen together; a second condition
        // with "or" is stored as " or col = '5'".
        lead = m_or->isChecked() ? QStringLiteral(" 或着 ") : QStringLiteral(" 并且 ");
        fragment =
            (m_or->isChecked() ? QStringLiteral(" or ") : QStringLiteral(" and ")) + fragment;
    }
    // Both lists grow together, so fragment i belongs to line i; RemoveSelected relies on this.
    m_conditions << fragment;
    m_lines->addItem(lead + m_input->Line(piece));
    m_ok->setEnabled(true);
    return true;
}

void TKWFindForm::RemoveSelected()
{
    const int row = m_lines->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item over to the caller, so it is deleted here.
    delete m_lines->takeItem(row);
    m_conditions.removeAt(row);
    m_ok->setEnabled(!m_conditions.isEmpty());
    if (row == 0 && !m_conditions.isEmpty()) {
        // The new first condition joins nothing.
        static const QRegularExpression joinWord(QStringLiteral("^ (and|or) "));
        // Only a leading " and " or " or " is stripped, which is exactly how AddCondition builds
        // the fragments.
        m_conditions[0].remove(joinWord);
        QListWidgetItem* first = m_lines->item(0);
        QString line = first->text();
        for (const QString& word : {QStringLiteral(" 并且 "), QStringLiteral(" 或着 ")})
            if (line.startsWith(word))
                line = QLatin1Char(' ') + line.mid(word.size());
        first->setText(line);
    }
}

void TKWFindForm::confirm()
{
    // The F3 shortcut also reaches here while 确定 is disabled.
    if (m_conditions.isEmpty()) {
        ShowMsg(QStringLiteral("没有查找表达式"));
        return;
    }
    accept();
}

QString TKWFindForm::DisplayText() const
{
    QString text;
    // Lines are joined without a separator; the join words carry their own blanks.
    for (int i = 0; i < m_lines->count(); ++i)
        text += m_lines->item(i)->text();
    return text;
}

TKWFindSimpleForm::TKWFindSimpleForm(const QString& caption, const TFieldsDataArray& fields,
                                     bool offerAllData, QWidget* parent)
    : QDialog(parent), m_input(new TFindConditionInput(fields, true, this))
{
    setWindowTitle(caption + QStringLiteral("查找窗口"));
    setAccessibleName(windowTitle());
    auto* ok = DialogButton(QStringLiteral("确定[F3]"), this);
    auto* all = DialogButton(QStringLiteral("全部数据"), this);
    auto* close = DialogButton(QStringLiteral("关闭[F12]"), this);
    all->setVisible(offerAllData);
    connect(ok, &QPushButton::clicked, this, Guarded(this, [this] { confirm(); }));
    connect(all, &QPushButton::clicked, this, [this] {
        m_condition.clear();
        m_allData = true;
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    BindFunctionKey(ok, Qt::Key_F3);
    BindFunctionKey(close, Qt::Key_F12);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_input, 1);
    layout->addLayout(RightAlignedRow({ok, all, close}));
    InstallEnterMovesFocus(this);
    m_input->FieldList()->setFocus();
    resize(420, 340);
}

void TKWFindSimpleForm::confirm()
{
    const FindPiece piece = m_input->Build();
    if (!piece.failure.isEmpty()) {
        ShowMsg(piece.failure);
        return;
    }
    // Each confirm replaces the single condition and clears the all-data flag.
    m_condition = piece.sql;
    m_allData = false;
    accept();
}

void ReloadQuery(TKWQuery& query, const QString& sql)
{
    TKWWaitWindow wait;
    wait.Caption = QStringLiteral("正在读取数据，请稍候.....");
    wait.OptionKind = TKWWaitWindow::Kind::crFind;
    wait.Start();
    // The query is closed before its SQL is replaced, and then opened with the new text.
    query.CloseData();
    query.SQL = sql;
    query.OpenData();
    // The wait window is stopped before either message appears.
    wait.Stop();
    QWidget* owner = QApplication::activeWindow();
    if (query.IsEmpty()) {
        ShowMsgOwner(owner, QStringLiteral("没有找到符合条件的纪录"));
        return;
    }
    // The query is placed on its first record before the count is reported.
    query.First();
    ShowMsgOwner(owner, QStringLiteral("共找到 %1 个符合条件的纪录").arg(query.RecordCount()));
}
