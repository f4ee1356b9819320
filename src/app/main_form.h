#pragma once

#include <functional>
#include <memory>

#include "controls/small_dialogs.h"
#include "data/programs.h"
#include "model/rights.h"

#include <QMainWindow>

class QAbstractButton;
class QLabel;
class QPushButton;
class TKWDataSource;
class DatabaseCommands;
class QAction;
class TKWBaseForm;
class TKWMain;
class TKWNDBGrid;
class TKWQuery;
class TKWTreeView;
struct CatalogueRow;
struct TPrintFields;

// The find condition over the list: one line that the window's width cuts
// short with "…" (the whole condition in its tooltip); it never widens the
// window.
class FindConditionLabel : public TKW3DLabel
{
    Q_OBJECT
public:
    using TKW3DLabel::TKW3DLabel;
    void setCondition(const QString& text);
    const QString& condition() const { return m_condition; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_condition;
};

// The program's main window: the date-range tree, the shipment list of the
// chosen range, the tool bar, the menus and the status bar. Its creation
// connects the database and reads the settings; it is shown only after a
// successful logon.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    // Throws DatabaseError when the database cannot be opened.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    void UpdateCaption();
    // Set when another instance of the program already runs; start-up ends.
    bool AnotherInstanceRuns() const { return m_anotherInstance; }
    TKWMain* Frame() const { return m_frame; }
    TKWQuery* Records() const { return m_records; }
    TKWNDBGrid* Grid() const { return m_grid; }
    TKWTreeView* Tree() const { return m_tree; }
    // The tool bar, left to right.
    enum class Tool {
        Add,
        Edit,
        Delete,
        BatchDelete,
        Import,
        Find,
        Print,
        Settings,
        Backup,
        Close
    };
    QAbstractButton* ToolButton(Tool tool) const { return m_toolButtons.at(int(tool)); }
    QPushButton* PrintButton() const { return m_printButton; }
    FindConditionLabel* FindLabel() const { return m_findLabel; }
    // "日期范围节点按" + the caption of the date the tree filters on.
    QPushButton* DateNodeButton() const { return m_nodeButton; }

    QString DateNodeField;
    QString DateNodeName;
    QString FindCondition;

    // Loads the list for a date node (0 全部快递 … 8 今日快递).
    void LoadDateNode(int node);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void readDateNodeField();
    void openRecords();
    QWidget* buildPanel();
    void buildDateTree(QWidget* panel);
    void buildRecordList(QWidget* panel);
    QList<QPushButton*> buildPrintButtons(QWidget* panel);
    void layOutPanel(QWidget* panel, const QList<QPushButton*>& printButtons);
    void buildDatabaseCommands();
    void buildToolBar();
    void buildMenus();
    void buildStatusBar();
    void buildRecordRules();
    void numberingSettings();
    void settings();
    void configureFields();
    void chooseDateNodeField();
    void setDateNodeField(const QString& caption, const QList<CatalogueRow>& rows);
    void reloadCurrentNode();
    // A program of the register chosen in the menus.
    void openProgram(ProgramId id, QAction* entry);
    // A program's child window: brought forward when open, refused while a
    // backup runs or without the program's access, else made by `make` and
    // registered.
    void openChildWindow(QAction* entry, const QString& formName, ProgramId id,
                         const std::function<TKWBaseForm*()>& make);
    // "查找F10": conditions from the find window narrow the list.
    void findRecords();
    void deleteRecord();
    // "批导入F9": shipment records from a workbook.
    void importRecords();
    // "打印F11": the list's reports, and its export.
    void printList();
    void exportList(bool toFile);
    QList<TPrintFields> printFields() const;
    void printWaybills();
    void designWaybills();
    // "相关图片资料" / "相关电子文档资料" beside the print buttons.
    QList<QPushButton*> buildAttachmentButtons(QWidget* panel);
    enum class EditorMode { Add, Edit, View };
    void openEditor(EditorMode mode);
    void applyRights();

    TKWMain* m_frame = nullptr;
    std::unique_ptr<DatabaseCommands> m_database;
    TKWQuery* m_records = nullptr;
    TKWDataSource* m_source = nullptr;
    TKWNDBGrid* m_grid = nullptr;
    TKWTreeView* m_tree = nullptr;
    FindConditionLabel* m_findLabel = nullptr;
    QLabel* m_waitPanel = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_nodeButton = nullptr;
    QList<QAbstractButton*> m_toolButtons;
    bool m_anotherInstance = false;
    TRights m_rights;
    bool m_shownOnce = false;
};
