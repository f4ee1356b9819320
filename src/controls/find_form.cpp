#include "controls/find_form.h"

#include "controls/small_dialogs.h"
#include "controls/form_keys.h"
#include "frame/slot_guard.h"
#include "platform/prompts.h"
#include "controls/date_picker.h"
#include "session/app_globals.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

struct Relation
{
    const char* op;
    const char* caption;
};
const Relation kRelations[] = {
    {"Like", "相似"}, {"=", "等于"}, {"<>", "不等于"}, {"<=", "小于等于"}, {">=", "大于等于"}};

bool offered(const TFieldsData& d)
{
    return !d.DisplayLabel.isEmpty() && !d.FindKind.isEmpty();
}

} // namespace

TKWFindForm::TKWFindForm(const QString& caption, const TFieldsDataArray& fields, bool offerAllData,
                         QWidget* parent)
    : QDialog(parent), m_fieldList(new QListWidget(this)), m_relationList(new QListWidget(this)),
      m_text(new QLineEdit(this)), m_choice(new QComboBox(this)), m_year(new QLineEdit(this)),
      m_month(new QLineEdit(this)), m_dateButton(new QPushButton(QStringLiteral("…"), this)),
      m_and(new QRadioButton(QStringLiteral("并且"), this)),
      m_or(new QRadioButton(QStringLiteral("或者"), this)), m_lines(new QListWidget(this)),
      m_ok(new QPushButton(QStringLiteral("确定[F3]"), this)),
      m_remove(new QPushButton(QStringLiteral("清除"), this))
{
    setWindowTitle(caption + QStringLiteral("查找窗口"));
    setAccessibleName(windowTitle());
    for (const TFieldsData& d : fields)
        if (offered(d)) {
            m_fields << d;
            m_fieldList->addItem(d.FindKind == QLatin1String("Y") && !d.Choices.isEmpty()
                                     ? d.Choices
                                     : d.DisplayLabel);
        }
    m_fieldList->setAccessibleName(QStringLiteral("查找字段"));
    m_relationList->setAccessibleName(QStringLiteral("查找关系"));
    m_text->setAccessibleName(QStringLiteral("查找的值"));
    m_year->setMaxLength(4);
    m_month->setMaxLength(2);
    m_year->setPlaceholderText(QStringLiteral("年"));
    m_month->setPlaceholderText(QStringLiteral("月"));
    m_dateButton->setFixedWidth(28);
    m_lines->setAccessibleName(QStringLiteral("查找条件"));

    auto* add = new QPushButton(QStringLiteral("增加"), this);
    auto* all = new QPushButton(QStringLiteral("全部数据"), this);
    auto* close = new QPushButton(QStringLiteral("关闭[F12]"), this);
    all->setVisible(offerAllData);
    for (QPushButton* b : {add, m_remove, m_ok, all, close, m_dateButton}) {
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
    }
    m_ok->setEnabled(false);
    m_remove->setEnabled(false);
    connect(m_fieldList, &QListWidget::currentRowChanged, this, [this] { fieldChosen(); });
    connect(add, &QPushButton::clicked, this, Guarded(this, [this] { AddCondition(); }));
    connect(m_remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(m_lines, &QListWidget::currentRowChanged, this,
            [this](int row) { m_remove->setEnabled(row >= 0); });
    connect(m_ok, &QPushButton::clicked, this, [this] { confirm(); });
    connect(all, &QPushButton::clicked, this, [this] {
        m_conditions.clear();
        m_lines->clear();
        m_allData = true;
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_dateButton, &QPushButton::clicked, this, Guarded(this, [this] { pickDate(); }));
    // F3 answers also while 确定 is off: "没有查找表达式".
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this,
            [this] { confirm(); });
    BindFunctionKey(close, Qt::Key_F12);

    auto* value = new QHBoxLayout;
    value->addWidget(m_text, 1);
    value->addWidget(m_dateButton);
    value->addWidget(m_choice, 1);
    value->addWidget(m_year);
    value->addWidget(m_month);
    auto* join = new QHBoxLayout;
    join->addWidget(m_and);
    join->addWidget(m_or);
    join->addStretch();
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("查找字段"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("查找关系"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("查找条件"), this), 0, 2);
    grid->addWidget(m_fieldList, 1, 0);
    grid->addWidget(m_relationList, 1, 1);
    grid->addWidget(m_lines, 1, 2, 3, 1);
    grid->addLayout(value, 2, 0, 1, 2);
    grid->addLayout(join, 3, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    auto* buttons = RightAlignedRow({add, m_remove, m_ok, all, close});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    InstallEnterMovesFocus(this);
    fieldChosen();
    resize(760, 380);
}

const TFieldsData* TKWFindForm::chosen() const
{
    const int row = m_fieldList->currentRow();
    return row >= 0 && row < m_fields.size() ? &m_fields[row] : nullptr;
}

// Each find kind shows its own input and the relations that make sense for it.
void TKWFindForm::fieldChosen()
{
    m_text->clear();
    m_choice->clear();
    m_year->clear();
    m_month->clear();
    const QString relation =
        m_relationList->currentItem() ? m_relationList->currentItem()->text() : QString();
    m_relationList->clear();
    const TFieldsData* d = chosen();
    const QString kind = d ? d->FindKind : QString();
    const bool choice = kind == QLatin1String("B") || kind == QLatin1String("BLS");
    const bool yearMonth = kind == QLatin1String("Y");
    const bool date = kind == QLatin1String("D") || kind == QLatin1String("DLS");
    const bool number = d && d->DataType == QLatin1String("N");
    const bool noLike = choice || yearMonth || date || number;
    for (const Relation& r : kRelations)
        if (!(noLike && QLatin1String(r.op) == QLatin1String("Like")))
            m_relationList->addItem(QString::fromUtf8(r.caption));
    const QList<QListWidgetItem*> same = m_relationList->findItems(relation, Qt::MatchExactly);
    if (!same.isEmpty())
        m_relationList->setCurrentItem(same.first());
    m_text->setVisible(!choice && !yearMonth);
    m_dateButton->setVisible(date);
    m_choice->setVisible(choice);
    m_year->setVisible(yearMonth);
    m_month->setVisible(yearMonth);
    if (choice)
        for (const QString& v : d->Choices.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_choice->addItem(v);
}

void TKWFindForm::pickDate()
{
    const QString picked = PickDate(m_text->text(), AppGlobals.WorkDate, this);
    if (!picked.isEmpty())
        m_text->setText(picked);
}

void TKWFindForm::ChooseField(const QString& caption)
{
    const QList<QListWidgetItem*> items = m_fieldList->findItems(caption, Qt::MatchExactly);
    if (!items.isEmpty())
        m_fieldList->setCurrentItem(items.first());
}

void TKWFindForm::ChooseRelation(const QString& caption)
{
    const QList<QListWidgetItem*> items = m_relationList->findItems(caption, Qt::MatchExactly);
    if (!items.isEmpty())
        m_relationList->setCurrentItem(items.first());
}

void TKWFindForm::SetValue(const QString& text)
{
    if (m_choice->isVisibleTo(this))
        m_choice->setCurrentText(text);
    else
        m_text->setText(text);
}

void TKWFindForm::SetYearMonth(const QString& year, const QString& month)
{
    m_year->setText(year);
    m_month->setText(month);
}

void TKWFindForm::ChooseOr(bool orJoin)
{
    (orJoin ? m_or : m_and)->setChecked(true);
}

bool TKWFindForm::AddCondition()
{
    const TFieldsData* d = chosen();
    FindInput in;
    if (d)
        in.field = *d;
    const QString relation =
        m_relationList->currentItem() ? m_relationList->currentItem()->text() : QString();
    for (const Relation& r : kRelations)
        if (relation == QString::fromUtf8(r.caption))
            in.op = QString::fromLatin1(r.op);
    in.value = m_choice->isVisibleTo(this) ? m_choice->currentText() : m_text->text().trimmed();
    in.year = m_year->text().trimmed();
    in.month = m_month->text().trimmed();
    const FindPiece piece = BuildFindCondition(in);
    if (!piece.failure.isEmpty()) {
        ShowMsg(piece.failure);
        return false;
    }
    QString lead = QStringLiteral(" ");
    QString fragment = piece.sql;
    if (!m_conditions.isEmpty()) {
        if (!m_and->isChecked() && !m_or->isChecked()) {
            ShowMsg(QStringLiteral("必须有一个查找逻辑"));
            return false;
        }
        lead = m_or->isChecked() ? QStringLiteral(" 或着 ") : QStringLiteral(" 并且 ");
        fragment =
            (m_or->isChecked() ? QStringLiteral(" or ") : QStringLiteral(" and ")) + fragment;
    }
    const QString caption = m_fieldList->currentItem()->text();
    m_conditions << fragment;
    m_lines->addItem(lead + caption + QLatin1Char(' ') + relation + QLatin1Char(' ') +
                     piece.shownValue);
    m_ok->setEnabled(true);
    return true;
}

void TKWFindForm::RemoveSelected()
{
    const int row = m_lines->currentRow();
    if (row < 0)
        return;
    delete m_lines->takeItem(row);
    m_conditions.removeAt(row);
    m_ok->setEnabled(!m_conditions.isEmpty());
    if (row == 0 && !m_conditions.isEmpty()) {
        // The new first condition joins nothing.
        static const QRegularExpression joinWord(QStringLiteral("^ (and|or) "));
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
    if (m_conditions.isEmpty()) {
        ShowMsg(QStringLiteral("没有查找表达式"));
        return;
    }
    accept();
}

QString TKWFindForm::DisplayText() const
{
    QString text;
    for (int i = 0; i < m_lines->count(); ++i)
        text += m_lines->item(i)->text();
    return text;
}
