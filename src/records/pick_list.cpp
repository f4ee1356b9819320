/*
 * A modal pick list over one single-column value table. The constructor builds the grid, the
 * search box and the family buttons, and Prepare must follow before the dialog is shown: it binds
 * the table, the SQL for reading and writing, the grid columns and the value edit. While browsing,
 * a stacked area shows the search box; while a row is added or edited it shows the value edit
 * bound to the field, and followState switches between the two on every state change of the query.
 * PickValue strings the steps together and returns the current row's value when the dialog is
 * accepted.
 */
#include "records/pick_list.h"

#include "controls/data_source.h"
#include "controls/edits.h"
#include "controls/grid.h"
#include "controls/slot_guard.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "session/app_globals.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
using Role = TKWDataSource::Role;
}

TSelectEditForm::TSelectEditForm(QWidget* parent)
    : QDialog(parent), m_query(new TKWQuery(this)),
      m_source(new TKWDataSource(this, m_query, this)), m_grid(new TKWNDBGrid(m_query, this)),
      m_label(new QLabel(this)), m_stack(new QStackedWidget(this)), m_search(new TKWEdit(this)),
      m_buttons(this, m_source)
{
    m_grid->SetFullRows(true);
    m_search->setAccessibleName(QStringLiteral("按回车键进行查找"));
    connect(m_search, &QLineEdit::returnPressed, this, Guarded(this, &TSelectEditForm::search));
    // The search text is no value of the list: it takes typing in every state.
    m_source->LeaveAlone(m_search);
    SetEntryColors(m_search, AppGlobals.EditColor, AppGlobals.ColorOnFocus);

    // Wraps a button action so that it does nothing on an empty list, since editing or deleting
    // needs a current row.
    auto whenRows = [this](auto operation) {
        return [this, operation] {
            if (!m_query->IsEmpty())
                operation();
        };
    };
    // "确定" works exactly when "增加" does: while browsing.
    m_buttons.add("确定[F3]", Qt::Key_F3, Role::New, [this] {
        // With no rows there is no current value to hand back, so accept is refused with a
        // message.
        if (m_query->IsEmpty())
            ShowMsg(QStringLiteral("必须选择一个记录"));
        else
            accept();
    });
    m_buttons.add("增加[F5]", Qt::Key_F5, Role::Add, [this] { m_query->AppendData(); });
    m_buttons.add("编辑[F6]", Qt::Key_F6, Role::Edit, whenRows([this] { m_query->EditData(); }));
    m_buttons.add("删除[F7]", Qt::Key_F7, Role::Delete,
                  whenRows([this] { m_query->DeleteData(); }));
    m_buttons.add("保存[F8]", Qt::Key_F8, Role::Save, [this] {
        if (m_query->Editing()) {
            // The edit's text is written into the field just before SaveData, so the row stores
            // what the edit shows.
            m_query->SetFieldText(m_field, m_value->text());
            m_query->SaveData();
        }
        // Focus goes back to the grid after saving, as after cancelling, because the value edit is
        // read-only again while browsing.
        m_grid->setFocus();
    });
    m_buttons.add("取消[F9]", Qt::Key_F9, Role::Cancel, [this] {
        m_query->CancelData();
        m_grid->setFocus();
    });
    m_buttons.add("全部数据", 0, Role::Other, [this] { showAll(); });
    m_buttons.add("关闭[F12]", Qt::Key_F12, Role::Close, [this] { reject(); });
    // A double click accepts only while browsing; during an add or edit it is ignored, so an
    // unsaved row is never taken.
    connect(m_grid->view(), &QTableView::doubleClicked, this, Guarded(this, [this] {
                if (!m_query->IsEmpty() && !m_query->Editing())
                    accept();
            }));

    auto* entry = new QHBoxLayout;
    entry->addWidget(m_label);
    entry->addWidget(m_stack, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(entry);
    layout->addWidget(m_grid, 1);
    layout->addLayout(m_buttons.layout());
    resize(620, 460);
}

void TSelectEditForm::Prepare(const QString& fieldName, const QString& caption,
                              const QString& tableName)
{
    m_field = fieldName;
    m_caption = caption;
    m_table = tableName;
    setWindowTitle(caption + QStringLiteral("数据选择编辑窗口"));
    // Kept apart from the query's SQL because search replaces that statement and showAll restores
    // this one.
    m_fullStatement = QStringLiteral("SELECT *  FROM %1 ORDER BY %2").arg(tableName, fieldName);
    m_query->SetTableName(tableName);
    m_query->SQL = m_fullStatement;

    // New rows get the user's name and the work date as their creator stamps; edits get the stamps
    // EditStamps builds.
    m_query->SetInsertData(
        {InsertRule(QStringLiteral("CREATE_NAME"), QStringLiteral("A"), AppGlobals.UserName),
         InsertRule(QStringLiteral("CREATE_DATE"), QStringLiteral("A"), AppGlobals.WorkDate)});
    m_query->SetEditData(EditStamps(AppGlobals.UserName, AppGlobals.WorkDate));
    // The value must be unique in its table; a duplicate is refused with the caption followed by
    // "重复".
    TCheckData unique = UniqueCheck(tableName, fieldName, caption + QStringLiteral("重复"));
    unique.NoRegenerate = true;
    m_query->SetCheckData({unique});
    // The value itself is the key: the OLD_ parameter finds the row by the value it had before the
    // edit, so renaming a value updates that row instead of adding one.
    m_query->UpdateObject.ModifySQL =
        QStringLiteral("UPDATE %1\nSET\n  %2 = :%2,\n  EDIT_NAME = :EDIT_NAME,\n  EDIT_DATE = "
                       ":EDIT_DATE,\n  CREATE_NAME = :CREATE_NAME,\n  CREATE_DATE = :CREATE_DATE\n"
                       "WHERE\n  %2 = :OLD_%2")
            .arg(tableName, fieldName);
    m_query->UpdateObject.InsertSQL =
        QStringLiteral("INSERT INTO %1\n  (%2, EDIT_NAME, EDIT_DATE, CREATE_NAME, CREATE_DATE)\n"
                       "VALUES\n  (:%2, :EDIT_NAME, :EDIT_DATE, :CREATE_NAME, :CREATE_DATE)")
            .arg(tableName, fieldName);
    m_query->UpdateObject.DeleteSQL =
        QStringLiteral("DELETE FROM %1\nWHERE\n  %2 = :OLD_%2").arg(tableName, fieldName);
    PrepareQuery(*m_query);

    TFieldsData value{.FieldName = fieldName, .DisplayLabel = caption, .DisplayWidth = 60};
    value.DataType = QStringLiteral("C");
    value.Required = true;
    auto column = [](const char* field, const char* label, const char* type) {
        TFieldsData d{.FieldName = QString::fromLatin1(field),
                      .DisplayLabel = QString::fromUtf8(label)};
        d.DataType = QString::fromLatin1(type);
        return d;
    };
    m_grid->SetFieldsData(
        {value, column("CREATE_NAME", "建档人员", "C"), column("CREATE_DATE", "建档日期", "D"),
         column("EDIT_NAME", "修改人员", "C"), column("EDIT_DATE", "修改日期", "D")});

    // On the first call m_value is nullptr and the delete does nothing; a later Prepare replaces
    // the edit bound to the earlier field.
    delete m_value;
    m_value = new TKWDBEdit(m_query, fieldName, m_stack);
    m_value->setAccessibleName(caption);
    m_stack->addWidget(m_search);
    m_stack->addWidget(m_value);
    connect(m_query, &TKWQuery::stateChanged, this, Guarded(this, &TSelectEditForm::followState));
    // While browsing, the search box echoes the current row's value, so moving through the grid
    // shows what Enter would search for.
    connect(m_query, &TKWQuery::currentChanged, this, Guarded(this, [this] {
                if (!m_query->Editing())
                    m_search->setText(m_query->FieldText(m_field));
            }));

    // Add, Print and Verify are granted on the data source here.
    TRights all;
    all.Add = all.Print = all.Verify = true;
    PrepareDataSource(*m_source, all);
    m_source->SetActiveColor(true);
    m_source->StartSource();
    // Called once directly so that the label and the stacked area match the query before its first
    // state change.
    followState();
}

void TSelectEditForm::followState()
{
    const bool editing = m_query->Editing();
    // The cast gives both branches of the conditional the same type.
    m_stack->setCurrentWidget(editing ? static_cast<QWidget*>(m_value) : m_search);
    m_label->setText(editing ? m_caption : QStringLiteral("按回车键进行查找"));
    // The buddy follows the widget that is shown, so the label's shortcut always focuses the
    // visible one.
    m_label->setBuddy(m_stack->currentWidget());
    m_value->setReadOnly(!editing);
    if (editing)
        m_value->setFocus();
    else
        m_search->setText(m_query->FieldText(m_field));
}

void TSelectEditForm::search()
{
    // The trimmed text is wrapped in % on both sides: "li" lists every value containing "li", and
    // an empty box gives "%%", which lists every row.
    const QString s = m_search->text().trimmed();
    m_query->CloseData();
    m_query->SQL = QStringLiteral("SELECT * FROM %1 WHERE %2 LIKE %3 ORDER BY %2")
                       .arg(m_table, m_field, QuotedStr(QLatin1Char('%') + s + QLatin1Char('%')));
    m_query->OpenData();
    m_search->setFocus();
}

void TSelectEditForm::showAll()
{
    m_query->CloseData();
    m_query->SQL = m_fullStatement;
    m_query->OpenData();
}

QString TSelectEditForm::Value() const
{
    return m_query->FieldText(m_field);
}

void TSelectEditForm::reject()
{
    // The close button and Esc both end up here, and the dialog stays open until the pending add
    // or edit is saved or cancelled.
    if (m_query->Editing()) {
        ShowMsg(QStringLiteral("必须保存或取消新增、修改的数据"));
        return;
    }
    QDialog::reject();
}

QString PickListTable(const QString& fieldName)
{
    // CLIENT_EMPLOYEE_NAME keeps its list in KW_CLIENT_EMPLOYEE_NAME_TABLE.
    QString subject = fieldName.toUpper();
    // mid(7) drops exactly the seven characters of "CLIENT_". A name without that prefix keeps its
    // whole upper-cased form, so text_field1 gives KW_CLIENT_TEXT_FIELD1_TABLE.
    if (subject.startsWith(QLatin1String("CLIENT_")))
        subject = subject.mid(7);
    return QStringLiteral("KW_CLIENT_%1_TABLE").arg(subject);
}

QString PickValue(const QString& fieldName, const QString& caption, QWidget* parent)
{
    TSelectEditForm form(parent);
    form.Prepare(fieldName, caption, PickListTable(fieldName));
    // Prepare only sets the statement up; the rows are read here, before the dialog is shown.
    form.Query()->OpenData();
    // Any result but Accepted, closing included, gives an empty string.
    return form.exec() == QDialog::Accepted ? form.Value() : QString();
}
