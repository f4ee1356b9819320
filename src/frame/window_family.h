#pragma once

#include "controls/data_source.h"
#include "model/rights.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QToolBar;
class TKWChild;
class TKWMain;
class TKWNDBGrid;
class TKWQuery;

// What every window gives its record set: serial-key dates, the verifier,
// the focus colour and the database.
void PrepareQuery(TKWQuery& query);
// The window's rights and colours for its data source: adding, editing and
// deleting all follow the Add right, printing the Print right, checking the
// Verify right.
void PrepareDataSource(TKWDataSource& source, const TRights& rights);

enum class RecordMove { First, Prior, Next, Last };
// Moves through the rows with the windows' messages: "没有数据记录" on an
// empty set, "已到第一个纪录" / "已到最后一个纪录" at the ends.
void MoveRecord(TKWQuery& query, RecordMove move);

// The common frame of the program's windows: the child-window frame, the
// work date refreshed, and the shared palette.
class TKWBaseForm : public QWidget
{
    Q_OBJECT
public:
    TKWBaseForm(TKWMain* mainFrame, QWidget* parent = nullptr);
    TKWChild* KWChild() const { return m_child; }

private:
    TKWChild* m_child;
};

// A tool-bar window: "增加F5" … "关闭F12", "确认" and the hidden moves.
// "保存F8" first moves the focus to the tool bar so a field hands over its text.
class TKWAppForm : public TKWBaseForm
{
    Q_OBJECT
public:
    using Role = TKWDataSource::Role;
    TKWAppForm(TKWMain* mainFrame, QWidget* parent = nullptr);

    QToolBar* ToolBar() const { return m_toolBar; }
    // The tool button of a role ("补充" is Other); every role but New and
    // Small has one.
    QAbstractButton* Button(Role role) const;
    void ShowButton(Role role, bool shown);
    // The area under the tool bar where the derived window puts its fields.
    QWidget* Body() const { return m_body; }

protected:
    void showEvent(QShowEvent* event) override;
    virtual void addClicked() {}
    virtual void editClicked() {}
    virtual void deleteClicked() {}
    virtual void saveClicked() {}
    virtual void cancelClicked() {}
    virtual void findClicked() {}
    virtual void printClicked() {}
    virtual void moveClicked(RecordMove) {}
    // Each button with the role a data source gives it.
    QList<std::pair<Role, QAbstractButton*>> ButtonRoles() const;

private:
    struct Tool
    {
        Role role;
        QAbstractButton* button;
        QAction* action;
    };
    const Tool* tool(Role role) const;

    QToolBar* m_toolBar;
    QWidget* m_body;
    QList<Tool> m_tools;
};

// A tool-bar window over one table: its record set and data source, the
// editing buttons following the user's rights on (Group, Program).
class TKWDForm : public TKWAppForm
{
    Q_OBJECT
public:
    TKWDForm(TKWMain* mainFrame, QWidget* parent = nullptr);

    QString Group;
    QString Program;
    TKWQuery* Query() const { return m_query; }
    TKWDataSource* DS() const { return m_source; }

protected:
    void showEvent(QShowEvent* event) override;
    void addClicked() override;
    void editClicked() override;
    void deleteClicked() override;
    void saveClicked() override;
    void cancelClicked() override;
    void moveClicked(RecordMove move) override { MoveRecord(*m_query, move); }

private:
    void requireOpen() const;
    TKWQuery* m_query;
    TKWDataSource* m_source;
};

// The buttons of a pop-up window: a row of push buttons with their function
// keys, managed by the window's data source.
class FamilyButtons
{
public:
    using Role = TKWDataSource::Role;
    FamilyButtons(QWidget* window, TKWDataSource* source);
    // A button the data source manages under `role`.
    QPushButton* add(const char* caption, int key, Role role, std::function<void()> action);
    // A button of the window's own, whatever the record set's state.
    QPushButton* addUnmanaged(const char* caption, int key, std::function<void()> action);
    // "确定[F3]" (Accepted on a chosen row), the add button named `addCaption`,
    // "编辑[F6]", "删除[F7]", "保存[F8]" (after `maySave`) and "取消[F9]"
    // over `query`; each aborts silently while the query is closed.
    void addRecordButtons(QDialog* dialog, TKWQuery* query, const char* addCaption,
                          bool refreshWorkDate, std::function<bool()> maySave);
    // "首条", "前条", "下条", "末条".
    void addMoves(TKWQuery* query);
    // The first button added under `role`; never null for the roles the
    // window added.
    QPushButton* button(Role role) const;
    // "确定[F3]" of addRecordButtons.
    QPushButton* chooseButton() const { return m_choose; }
    QHBoxLayout* layout() const { return m_layout; }

private:
    QPushButton* make(const char* caption, int key, std::function<void()> action);

    QWidget* m_window;
    TKWDataSource* m_source;
    QHBoxLayout* m_layout;
    QList<std::pair<Role, QPushButton*>> m_managed;
    QPushButton* m_choose = nullptr;
};

// A pop-up list to pick or maintain rows of one table: grid, record set and
// buttons "确定[F3]" … "关闭[F12]". 确定 closes with Accepted on a chosen row.
class TKWAppPopForm : public QDialog
{
    Q_OBJECT
public:
    TKWAppPopForm(TKWMain* mainFrame, QWidget* parent = nullptr);

    QString Group;
    QString Program;
    TKWQuery* Query() const { return m_query; }
    TKWDataSource* DS() const { return m_source; }
    TKWNDBGrid* DBGrid() const { return m_grid; }
    QPushButton* Button(TKWDataSource::Role role) const { return m_buttons.button(role); }
    QPushButton* ChooseButton() const { return m_buttons.chooseButton(); }
    TKWChild* KWChild() const { return m_child; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool mayClose();
    TKWQuery* m_query;
    TKWDataSource* m_source;
    TKWNDBGrid* m_grid;
    TKWChild* m_child;
    FamilyButtons m_buttons;
};

// A pop-up editor of the rows of a record set handed over by its caller.
class TKWBasePopEditShowForm : public QDialog
{
    Q_OBJECT
public:
    TKWBasePopEditShowForm(TKWQuery* records, TKWMain* mainFrame, QWidget* parent = nullptr);

    QString Group;
    QString Program;
    TKWQuery* Query() const { return m_records; }
    TKWDataSource* DS() const { return m_source; }
    QPushButton* Button(TKWDataSource::Role role) const { return m_buttons.button(role); }
    QPushButton* ChooseButton() const { return m_buttons.chooseButton(); }
    // Where the derived window puts its fields.
    QWidget* Body() const { return m_body; }
    // The row of buttons, for a window's own.
    QHBoxLayout* ButtonRow() const { return m_buttons.layout(); }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The window's own checks before "保存[F8]" saves; false stops the save.
    virtual bool checkBeforeSave() { return true; }
    // "打印[F11]": nothing unless the window prints something.
    virtual void printClicked() {}

private:
    bool mayClose();
    TKWQuery* m_records;
    TKWDataSource* m_source;
    TKWChild* m_child;
    QWidget* m_body;
    FamilyButtons m_buttons;
};
