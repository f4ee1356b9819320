/*
 * Forms that list and edit a client's attachment rows (pictures or other files), each row's file
 * kept under the row's key in a folder below the data path. TSelectClientAttachmentForm points its
 * record set at the kind's table for one owner, sets the insert rules and grid columns, and
 * reroutes Add, Edit, Delete and a view button. openEditor puts the record set into adding or
 * editing, shows the editor that the subclass's makeEditor builds, and afterwards restarts the
 * list's data source. AttachmentRow is built fresh for each action over the kind, record set and
 * window, so it holds no state between clicks. ShowAttachments opens the picture list or the file
 * list according to kind.pictures.
 */
#include "records/attachment_forms.h"

#include "controls/choice_dialogs.h"
#include "controls/data_source.h"
#include "controls/edits.h"
#include "controls/grid.h"
#include "controls/slot_guard.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "data/rules.h"
#include "model/field_catalogue.h"
#include "model/settings.h"
#include "records/picture_view.h"
#include "session/app_globals.h"

#include <QBoxLayout>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QToolButton>

namespace {

using Role = TKWDataSource::Role;

const QString kChoiceCaption = QStringLiteral("操作选择窗口");

QString quoted(const QString& title)
{
    return QLatin1Char('"') + title + QLatin1Char('"');
}

// What the list and its editor do to the current attachment row.
class AttachmentRow
{
public:
    AttachmentRow(const AttachmentKind& kind, TKWQuery& rows, QWidget* window)
        : m_kind(kind), m_rows(rows), m_window(window),
          m_files(AttachmentFiles::InDataPath(AppGlobals.DataPath))
    {
    }

    QString key() const { return m_rows.FieldText(m_kind.keyColumn); }
    QString title() const { return m_rows.FieldText(m_kind.titleColumn); }

    // Stores a chosen file for the row being added or edited; true when the
    // row's title names the new file. A failed copy keeps the old file and
    // drops the edit, so the row and the folder agree.
    bool store()
    {
        // Files are stored only while a row is being added or edited.
        if (!m_rows.Editing())
            return false;
        const QString old = title();
        // Choosing again for a row that already names a file asks first; No leaves the row and its
        // file unchanged.
        if (!old.isEmpty() && !AskYesNo(m_kind.replaceBefore + quoted(old) + m_kind.replaceAfter))
            return false;
        const QString chosen = CurrentPrompter().openFile(m_window, QStringLiteral("电子文件选择"),
                                                          QString(), m_kind.fileFilter);
        // An empty path means the file dialog was cancelled.
        if (chosen.isEmpty())
            return false;
        const QString name = AttachmentTitle(chosen);
        if (name.isEmpty()) {
            ShowMsg(m_kind.mustChoose);
            return false;
        }
        if (!AcceptsFileName(m_kind, name)) {
            ShowMsg(m_kind.wrongFormat);
            return false;
        }
        // A file that is no picture would take the place of a good one.
        if (m_kind.pictures && !IsPictureFile(chosen)) {
            ShowMsg(QStringLiteral("图形文件装载过程发生错误"));
            return false;
        }
        if (!m_files.ensureFolder()) {
            ShowMsg(QStringLiteral("文件夹 ") + m_files.folder() +
                    QStringLiteral(" 建立过程发生错误"));
            return false;
        }
        // A row being added has not been written yet, so it goes through storeNew, which writes
        // it.
        if (m_rows.State() == TDataSetState::dsInsert)
            return storeNew(chosen, name);
        if (!m_files.store(chosen, key())) {
            // The edit is cancelled, so the row goes back to its old title, which still names the
            // file left in the folder.
            m_rows.CancelData();
            ShowErrorMsg(m_kind.saveFailed);
            return false;
        }
        // The title changes only once the file is in the folder under the row's key.
        m_rows.SetFieldText(m_kind.titleColumn, name);
        return true;
    }

    // A new row is written only once its file is in place under the row's
    // key, and its file goes again when the row cannot be written: the list
    // never shows a row without its file. On failure the row stays being
    // added.
    bool storeNew(const QString& chosen, const QString& name)
    {
        // The key is read before saving, since saving can change it.
        const QString placed = key();
        if (!m_files.storeNew(chosen, placed)) {
            ShowErrorMsg(m_kind.saveFailed);
            return false;
        }
        m_rows.SetFieldText(m_kind.titleColumn, name);
        try {
            m_rows.SaveData();
        } catch (...) {
            // The file placed for the row goes, and the title is cleared while the row is still
            // being added, so the title never names a missing file; the error then goes on to the
            // caller.
            m_files.remove(placed);
            if (m_rows.Editing())
                m_rows.SetFieldText(m_kind.titleColumn, QString());
            throw;
        }
        // Saving gives the row a new key when another desk stored this one
        // meanwhile; the file follows it.
        if (key() != placed && !m_files.rename(placed, key()))
            ShowErrorMsg(m_kind.saveFailed);
        // The saved row is opened for editing again, so the editor can go on with its other
        // fields.
        m_rows.EditData();
        return true;
    }

    // The row, and then its file: a delete the operator refuses keeps both.
    void remove()
    {
        if (!m_rows.Active() || m_rows.IsEmpty())
            return;
        // The key is taken before deleting, since afterwards the current row is another one.
        const QString id = key();
        m_rows.DeleteData();
        m_files.remove(id);
    }

    // Offers viewing and exporting the row's file.
    void viewOrExport(bool fromEditor)
    {
        // With no row or no title nothing is offered; the message is shown only when the kind has
        // one.
        if (m_rows.IsEmpty() || title().isEmpty()) {
            if (!m_kind.noTitle.isEmpty())
                ShowMsg(m_kind.noTitle);
            return;
        }
        const QString& first = m_kind.exportFirst ? m_kind.exportOption : m_kind.viewOption;
        const QString& second = m_kind.exportFirst ? m_kind.viewOption : m_kind.exportOption;
        // A result of 0 is taken as nothing chosen.
        const int chosen = AskItemPreselected(0, first, second, kChoiceCaption);
        if (chosen == 0)
            return;
        // Checked before either action, so both report a missing file the same way.
        if (!m_files.exists(key())) {
            ShowMsg(quoted(title()) + m_kind.missing);
            return;
        }
        // 1 is the first option. With exportFirst set, 1 exports and 2 views; without it, 1 views
        // and 2 exports.
        if ((chosen == 1) == m_kind.exportFirst)
            exportFile(fromEditor);
        else
            view();
    }

private:
    void exportFile(bool fromEditor)
    {
        // Proposes the row's title as a file name in the home folder, without a filter.
        const QString target = CurrentPrompter().saveFile(
            m_window, m_kind.exportOption, QDir::home().filePath(title()), QString());
        if (target.isEmpty())
            return;
        if (m_files.copyOut(key(), target))
            ShowMsg(m_kind.exported + target);
        else
            ShowMsg(fromEditor ? m_kind.exportFailedEditing : m_kind.copyFailed);
    }

    void view()
    {
        // The row's file is copied under its title to be viewed; an empty path means the copy
        // failed.
        const QString copy = m_files.viewingCopy(key(), title());
        if (copy.isEmpty()) {
            ShowMsg(m_kind.copyFailed);
            return;
        }
        if (!m_kind.pictures) {
            // Where the desktop has no program for the type, the operator
            // can still open the copy by hand.
            if (!OpenDocument(copy))
                ShowMsg(QStringLiteral("没有可以打开此类电子文档的程序,电子文档的副本在: ") +
                        u'\n' + copy);
            return;
        }
        TShowPictureForm viewer(m_window);
        viewer.setWindowTitle(QStringLiteral("图片显示窗口"));
        // Each load result has its own message; only a loaded picture is shown, modally.
        switch (viewer.LoadPicture(copy)) {
        case TShowPictureForm::Load::Unreadable:
            ShowMsg(QStringLiteral("图片文件打开错误"));
            return;
        case TShowPictureForm::Load::Undecodable:
            ShowMsg(QStringLiteral("图形文件装载过程发生错误"));
            return;
        case TShowPictureForm::Load::Loaded:
            viewer.exec();
            return;
        }
    }

    const AttachmentKind& m_kind;
    TKWQuery& m_rows;
    QWidget* m_window;
    AttachmentFiles m_files;
};

// The type letters are used as they stand and are passed on as DataType.
TFieldsData column(const QString& field, const QString& caption, int width, const char* type)
{
    TFieldsData d{.FieldName = field, .DisplayLabel = caption, .DisplayWidth = width};
    d.DataType = QString::fromLatin1(type);
    return d;
}

// Instead of the family's own handler: the button runs `action`.
void replaceAction(QPushButton* button, QObject* window, std::function<void()> action)
{
    // Removes every clicked connection from this button to the window, so the former handler no
    // longer runs alongside; connections to other receivers stay.
    QObject::disconnect(button, &QPushButton::clicked, window, nullptr);
    QObject::connect(button, &QPushButton::clicked, window, Guarded(window, std::move(action)));
}

void insertBeforeClose(QWidget* window, QPushButton* close, QPushButton* button)
{
    // The button goes just before Close in the first layout found that holds Close; if none holds
    // it, the button is not placed in any layout.
    for (QBoxLayout* row : window->findChildren<QBoxLayout*>())
        if (const int at = row->indexOf(close); at >= 0) {
            row->insertWidget(at, button);
            return;
        }
}

QLabel* headingLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAccessibleName(text);
    return label;
}

} // namespace

QString AttachmentHeading(const AttachmentOwner& owner)
{
    QString orderCaption;
    QString nameCaption;
    // The captions come from the field catalogue, with field names compared regardless of case.
    for (const CatalogueRow& row : ReadCatalogue()) {
        if (row.fieldName.compare(QLatin1String("CLIENT_ORDER_ID"), Qt::CaseInsensitive) == 0)
            orderCaption = row.displayName;
        else if (row.fieldName.compare(QLatin1String("CLIENT_NAME"), Qt::CaseInsensitive) == 0)
            nameCaption = row.displayName;
    }
    QString heading = orderCaption + QStringLiteral(": ") + owner.orderId;
    // The name part is added only when the catalogue has a caption for it; the order part is
    // always there, even with an empty caption.
    if (!nameCaption.isEmpty())
        heading += QStringLiteral("  ") + nameCaption + QStringLiteral(": ") + owner.name;
    return heading;
}

TEditClientAttachmentForm::TEditClientAttachmentForm(const AttachmentKind& kind,
                                                     TKWQuery* attachments, const QString& heading,
                                                     TKWMain* mainFrame, QWidget* parent)
    : TKWBasePopEditShowForm(attachments, mainFrame, parent), m_kind(kind),
      m_title(new TKWDBComboEdit(attachments, kind.titleColumn, Body())),
      m_order(new TKWDBEdit(attachments, kind.orderColumn, Body())),
      m_note(new TKWDBEdit(attachments, QStringLiteral("NOTE"), Body()))
{
    setWindowTitle(kind.editCaption);
    ChooseButton()->hide();
    Button(Role::Print)->hide();

    // Only the button fills the title; it stores while editing and offers
    // viewing while browsing, so it works in both states.
    m_title->SetDirectInput(false);
    m_title->Button()->setToolTip(QStringLiteral("电子文件选择"));
    m_title->Button()->setAccessibleName(QStringLiteral("电子文件选择"));
    SetControlTag(m_title, 5);
    m_title->OnButtonClick = [this] { titleButton(); };
    // The order number is a whole number of at most four digits.
    m_order->SetEditType(TEditTypes::etInteger);
    m_order->setMaxLength(4);
    SetControlTag(m_note, 2);

    auto* fields = new QGridLayout;
    const std::pair<QString, QWidget*> rows[] = {{kind.titleCaption, m_title},
                                                 {QStringLiteral("序号"), m_order},
                                                 {QStringLiteral("备注"), m_note}};
    int line = 0;
    for (const auto& [caption, control] : rows) {
        auto* label = new QLabel(caption, Body());
        label->setBuddy(control);
        control->setAccessibleName(caption);
        fields->addWidget(label, line, 0);
        fields->addWidget(control, line, 1);
        ++line;
    }
    fields->setColumnStretch(1, 1);
    auto* body = new QVBoxLayout(Body());
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(headingLabel(heading, Body()));
    body->addLayout(fields);
    body->addStretch();

    // Delete removes the row and then its file, as in the list.
    replaceAction(Button(Role::Delete), this,
                  [this] { AttachmentRow(m_kind, *Query(), this).remove(); });
    resize(720, 220);
}

void TEditClientAttachmentForm::showEvent(QShowEvent* event)
{
    RunGuarded(this, [&] {
        TKWBasePopEditShowForm::showEvent(event);
        if (const QScreen* s = screen()) {
            const QRect area = s->availableGeometry();
            // The dialog is centred horizontally, 50 pixels below the top of the screen's free
            // area.
            move(area.left() + (area.width() - frameGeometry().width()) / 2, area.top() + 50);
        }
        (Query()->Editing() ? static_cast<QWidget*>(m_order) : m_title)->setFocus();
    });
}

bool TEditClientAttachmentForm::checkBeforeSave()
{
    // A row being added or edited cannot be saved without a chosen file.
    if (Query()->Editing() && Query()->FieldText(m_kind.titleColumn).isEmpty()) {
        ShowMsg(m_kind.mustChoose);
        return false;
    }
    return true;
}

void TEditClientAttachmentForm::titleButton()
{
    AttachmentRow row(m_kind, *Query(), this);
    // While browsing, the title button offers viewing or exporting, with the editor's own failure
    // text.
    if (!Query()->Editing()) {
        row.viewOrExport(true);
        return;
    }
    const bool stored = row.store();
    // The keys go to this window again once the file dialog is gone.
    activateWindow();
    // The old file is gone once the new one is in place: only saving is left.
    if (stored)
        Button(Role::Cancel)->setEnabled(false);
}

TSelectClientAttachmentForm::TSelectClientAttachmentForm(const AttachmentKind& kind,
                                                         const AttachmentOwner& owner,
                                                         const TRights& rights, TKWMain* mainFrame,
                                                         QWidget* parent)
    : TKWAppPopForm(mainFrame, parent), m_kind(kind), m_owner(owner), m_rights(rights),
      m_heading(headingLabel(AttachmentHeading(owner), this)),
      m_view(new QPushButton(kind.viewOption, this))
{
    setWindowTitle(kind.listCaption);
    TKWQuery* rows = Query();
    rows->SetTableName(kind.table);
    // Rows of this owner only, ordered by the order column and then by title.
    rows->SQL = QStringLiteral("SELECT * FROM %1 WHERE CLIENT_RECORD_ID = %2  ORDER BY %3,%4")
                    .arg(kind.table, QuotedStr(owner.recordId), kind.orderColumn, kind.titleColumn);
    TInsertData key = InsertRule(kind.keyColumn, QStringLiteral("T"));
    key.Prefix = kind.keyPrefix;
    TInsertData order = InsertRule(kind.orderColumn, QStringLiteral("C"));
    // The next order number is taken among this owner's rows only.
    order.Condition = QStringLiteral(" CLIENT_RECORD_ID = ") + QuotedStr(owner.recordId);
    rows->SetInsertData(
        {InsertRule(QStringLiteral("CLIENT_RECORD_ID"), QStringLiteral("A"), owner.recordId), key,
         order, InsertRule(QStringLiteral("CREATE_NAME"), QStringLiteral("A"), AppGlobals.UserName),
         InsertRule(QStringLiteral("CREATE_DATE"), QStringLiteral("A"), AppGlobals.WorkDate)});
    rows->SetEditData(EditStamps(AppGlobals.UserName, AppGlobals.WorkDate));
    // A duplicate key is refused with the message given.
    rows->SetCheckData({UniqueCheck(kind.table, kind.keyColumn, QStringLiteral("纪录编号重复"))});

    TKWNDBGrid* grid = DBGrid();
    grid->FormName = QStringLiteral("SelectClientFileForm");
    grid->SetTableName = kind.gridSettingsTable;
    grid->DataBaseName = kDatabaseName;
    grid->UserID = AppGlobals.UserID;
    grid->SetFullRows(true);
    grid->SetFieldsData({column(kind.orderColumn, QStringLiteral("序号"), 6, "N"),
                         column(kind.titleColumn, kind.titleCaption, 30, "C"),
                         column(QStringLiteral("NOTE"), QStringLiteral("备注"), 20, "C"),
                         column(QStringLiteral("CREATE_NAME"), QStringLiteral("建档人员"), 10, "C"),
                         column(QStringLiteral("CREATE_DATE"), QStringLiteral("建档日期"), 10, "D"),
                         column(QStringLiteral("EDIT_NAME"), QStringLiteral("修改人员"), 10, "C"),
                         column(QStringLiteral("EDIT_DATE"), QStringLiteral("修改日期"), 10, "D")});
    grid->SetFooterVisible(false);
    grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid->view(), &QWidget::customContextMenuRequested, grid,
            Guarded(grid, &TKWNDBGrid::ResetSettings));
    // A double-click does the same as the view button.
    connect(grid->view(), &QTableView::doubleClicked, this,
            Guarded(this, [this] { AttachmentRow(m_kind, *Query(), this).viewOrExport(false); }));
    static_cast<QBoxLayout*>(layout())->insertWidget(0, m_heading);

    ChooseButton()->hide();
    for (Role role : {Role::Save, Role::Cancel, Role::Find, Role::Print})
        Button(role)->hide();
    replaceAction(Button(Role::Add), this, [this] { openEditor(true); });
    replaceAction(Button(Role::Edit), this, [this] { openEditor(false); });
    replaceAction(Button(Role::Delete), this,
                  [this] { AttachmentRow(m_kind, *Query(), this).remove(); });
    m_view->setAutoDefault(false);
    m_view->setAccessibleName(m_view->text());
    connect(m_view, &QPushButton::clicked, this,
            Guarded(this, [this] { AttachmentRow(m_kind, *Query(), this).viewOrExport(false); }));
    DS()->SetButton(Role::Other, m_view);
    insertBeforeClose(this, Button(Role::Close), m_view);

    // The rows are read as the list is built, before it is shown.
    rows->OpenData();
    setFixedSize(790, 450);
}

void TSelectClientAttachmentForm::showEvent(QShowEvent* event)
{
    RunGuarded(this, [&] {
        TKWAppPopForm::showEvent(event);
        // The main window's record rights decide adding, editing and deleting here.
        PrepareDataSource(*DS(), m_rights);
        DS()->StartSource();
    });
}

void TSelectClientAttachmentForm::openEditor(bool adding)
{
    TKWQuery* rows = Query();
    if (!rows->Active())
        Abort();
    // Adding needs no current row; editing does.
    if (!adding && rows->IsEmpty()) {
        ShowMsg(m_kind.emptyList);
        return;
    }
    RefreshWorkDate();
    // After the editor is gone, which hands the record set back to this list.
    const auto giveBack = qScopeGuard([this] { DS()->StartSource(); });
    const std::unique_ptr<TEditClientAttachmentForm> editor = makeEditor();
    // The record set enters adding or editing only once the editor exists, and the editor's exec
    // then works on that row.
    if (adding)
        rows->AppendData();
    else
        rows->EditData();
    editor->exec();
}

std::unique_ptr<TEditClientAttachmentForm> TSelectClientPictureForm::makeEditor()
{
    // The editor shows the same heading as the list; it gets no main frame.
    return std::make_unique<TEditClientPictureForm>(Query(), HeadingLabel()->text(), nullptr, this);
}

std::unique_ptr<TEditClientAttachmentForm> TSelectClientFileForm::makeEditor()
{
    return std::make_unique<TEditClientFileForm>(Query(), HeadingLabel()->text(), nullptr, this);
}

void ShowAttachments(const AttachmentKind& kind, const AttachmentOwner& owner,
                     const TRights& rights, TKWMain* mainFrame, QWidget* parent)
{
    // Each list runs modally and is destroyed when it closes.
    if (kind.pictures) {
        TSelectClientPictureForm form(owner, rights, mainFrame, parent);
        form.exec();
    } else {
        TSelectClientFileForm form(owner, rights, mainFrame, parent);
        form.exec();
    }
}
