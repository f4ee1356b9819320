/*
 * Tests stored attachments of a record, pictures and documents: first the helpers that fit a
 * picture into an area, accept file names and store a file under a key, then the list and editor
 * forms, the viewer and the main window. Form tests create a TestDatabase and a ScriptedPrompter,
 * whose queues supply answers and chosen paths and whose takeTexts returns the messages shown so
 * far. Dialogs that open modally are handled by OnNextModal callbacks registered before the click
 * that opens them. storeRow puts in a row with its file, and storedRows and dataFile read them
 * back, so each test checks the table rows and the stored files together. Opening documents goes
 * through SetDocumentOpener, which OpenedDocuments swaps for a recorder.
 */
#include "app/main_form.h"
#include "buttons.h"
#include "controls/choice_dialogs.h"
#include "controls/edits.h"
#include "controls/grid.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_model.h"
#include "data/record_set.h"
#include "modal.h"
#include "model/attachment_files.h"
#include "model/field_catalogue.h"
#include "records/attachment_forms.h"
#include "records/picture_view.h"
#include "records/record_editor.h"
#include "refused_writes.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "second_desk.h"
#include "session/app_globals.h"
#include "sql_text.h"
#include "test_database.h"
#include "test_main.h"
#include "waybill_fixture.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

class AttachmentsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fitsThePicture_data();
    void fitsThePicture();
    void acceptedFileNames_data();
    void acceptedFileNames();
    void failedStoreKeepsTheOldFile_data();
    void failedStoreKeepsTheOldFile();
    void addingStoresTheFileUnderItsKey_data();
    void addingStoresTheFileUnderItsKey();
    void replacingAsksAndKeepsTheKey();
    void failedReplacementKeepsFileAndTitle_data();
    void failedReplacementKeepsFileAndTitle();
    void addingWithoutItsFileStoresNoRow_data();
    void addingWithoutItsFileStoresNoRow();
    void deletingTheRowDeletesItsFile();
    void exportCopiesTheFileOut_data();
    void exportCopiesTheFileOut();
    void viewingOpensAPrivateCopy_data();
    void viewingOpensAPrivateCopy();
    void missingFileIsReportedAndNothingOpens_data();
    void missingFileIsReportedAndNothingOpens();
    void documentWithoutAProgramSaysWhere();
    void viewerDragsThePicture();
    void phonePhotoIsStoredAndShownScaled();
    void mainWindowOpensTheLists();
    void deletingARecordTakesItsAttachments_data();
    void deletingARecordTakesItsAttachments();
};

namespace {

// The same record id that storeRow writes literally into each row.
const QString kRecord = QStringLiteral("R1");

// True only when the file opens and every byte is written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Returns empty bytes when the file cannot be opened, so a missing file fails the comparison
// instead of stopping the test.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Encodes a single-colour picture of the given size in the given format.
QByteArray pictureBytes(const QSize& size, Qt::GlobalColor color, const char* format = "JPG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

const AttachmentKind& kindNamed(const QString& name)
{
    // Any name other than "pictures" gives the document kind.
    return name == QLatin1String("pictures") ? PictureAttachments() : DocumentAttachments();
}

QString dataFile(const QString& id = {})
{
    // With no id this is the folder holding the stored files; with an id, the path of that file
    // under AppGlobals.DataPath.
    const AttachmentFiles files = AttachmentFiles::InDataPath(AppGlobals.DataPath);
    return id.isEmpty() ? files.folder() : files.storedPath(id);
}

// An attachment of kRecord with its stored file (none when `bytes` is empty).
void storeRow(const AttachmentKind& kind, const QString& id, const QString& title,
              const QByteArray& bytes)
{
    // The order column is always 1, so a test that stores more than one row of a kind would have
    // equal order values.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO %1(CLIENT_RECORD_ID,%2,%3,%4) "
                                                 "VALUES('R1','%5','%6',1)")
                                      .arg(kind.table, kind.keyColumn, kind.titleColumn,
                                           kind.orderColumn, id, title)));
    if (bytes.isEmpty())
        return;
    // The folder is made first because no file may have been stored yet under this data path.
    QVERIFY(QDir().mkpath(dataFile()));
    QVERIFY(writeFile(dataFile(id), bytes));
}

QString storedRows(const AttachmentKind& kind)
{
    // Each row as key|title|order, sorted by order and joined with ';'; an empty table gives an
    // empty string.
    return ColumnText(QStringLiteral("SELECT %1 || '|' || %2 || '|' || %3 FROM %4 ORDER BY %3")
                          .arg(kind.keyColumn, kind.titleColumn, kind.orderColumn, kind.table))
        .join(QLatin1Char(';'));
}

std::unique_ptr<TSelectClientAttachmentForm> openList(const AttachmentKind& kind,
                                                      bool mayAdd = true)
{
    EnsureDefaultCatalogue(); // as the main window does before
    // Only the add right is set; export tests pass false to check that viewing and exporting still
    // work without it.
    TRights rights;
    rights.Add = mayAdd;
    const AttachmentOwner owner{kRecord, QStringLiteral("A-1"), QStringLiteral("张三")};
    std::unique_ptr<TSelectClientAttachmentForm> list;
    if (kind.pictures)
        list = std::make_unique<TSelectClientPictureForm>(owner, rights, nullptr);
    else
        list = std::make_unique<TSelectClientFileForm>(owner, rights, nullptr);
    list->show();
    // Only warns: the test goes on and later checks fail if the list is not usable.
    if (!QTest::qWaitForWindowActive(list.get()))
        qWarning("the list did not become active");
    return list;
}

// Runs `inEditor` in the editor that the list's button opens, then closes it.
void inEditorOf(TSelectClientAttachmentForm& list, const QString& button,
                std::function<void(TEditClientAttachmentForm*)> inEditor)
{
    // Registered before the click because the editor opens modally and the click returns only
    // after it closes. An editor still editing is cancelled first, so no half-made row is left
    // when it is rejected.
    OnNextModal("TEditClientAttachmentForm", [inEditor](QWidget* w) {
        auto* editor = static_cast<TEditClientAttachmentForm*>(w);
        inEditor(editor);
        if (editor->Query()->Editing())
            ButtonOf(editor, QStringLiteral("取消[F9]"))->click();
        editor->reject();
    });
    ButtonOf(&list, button)->click();
}

// Picks option `option` (1 or 2) in the next chooser, after checking its options.
void chooseOption(const QStringList& options, int option)
{
    // Checks the chooser's title, its two options in order and that option 1 starts chosen, then
    // chooses the given one and confirms.
    OnNextModal("TSelectItemQueryForm", [options, option](QWidget* w) {
        auto* chooser = static_cast<TSelectItemQueryForm*>(w);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("操作选择窗口"));
        QStringList shown;
        for (QAbstractButton* b : chooser->Group()->buttons())
            shown << b->text();
        QCOMPARE(shown, options);
        QCOMPARE(chooser->Chosen(), 1);
        chooser->Group()->button(option)->setChecked(true);
        ButtonOf(chooser, QStringLiteral("确定"))->click();
    });
}

// The chooser's option that exports, and the one that views.
int exportOption(const AttachmentKind& kind)
{
    // With two options, 3 minus this gives the viewing option: when export is first, export is 1
    // and viewing 2.
    return kind.exportFirst ? 1 : 2;
}

QStringList optionsOf(const AttachmentKind& kind)
{
    return kind.exportFirst ? QStringList{kind.exportOption, kind.viewOption}
                            : QStringList{kind.viewOption, kind.exportOption};
}

// Counts the documents handed to the desktop instead of opening them.
struct OpenedDocuments
{
    // While this object lives, each document handed to the desktop is recorded and reported as
    // opened; the destructor puts back the opener there was before.
    OpenedDocuments()
        : previous(SetDocumentOpener([this](const QString& path) {
              paths << path;
              return true;
          }))
    {
    }
    ~OpenedDocuments() { SetDocumentOpener(previous); }
    QStringList paths;
    DocumentOpener previous;
};

} // namespace

void AttachmentsTest::fitsThePicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("shown");
    // All in an area of 1000 × 700.
    QTest::newRow("wide and tall: the height decides")
        << QSize(4000, 3000) << QRect(33, 0, 933, 700);
    // 1200 × 300 scaled by 1000/1200 is 250 high, and (700 − 250) / 2 puts it 225 from the top.
    QTest::newRow("only wider") << QSize(1200, 300) << QRect(0, 225, 1000, 250);
    // 500 × 1400 scaled by 700/1400 is 250 wide, 375 from the left.
    QTest::newRow("only taller") << QSize(500, 1400) << QRect(375, 0, 250, 700);
    // A smaller picture is not enlarged: 200 × 100 centred at (400, 300).
    QTest::newRow("fits: own size, centred") << QSize(200, 100) << QRect(400, 300, 200, 100);
    QTest::newRow("exactly the area") << QSize(1000, 700) << QRect(0, 0, 1000, 700);
}

void AttachmentsTest::fitsThePicture()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, shown);
    QCOMPARE(FitPicture(picture, QSize(1000, 700)), shown);
}

void AttachmentsTest::acceptedFileNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    // Pictures go by the last extension in any case, bmp, jpg, jpeg and png; documents take any
    // name, with or without an extension.
    QTest::newRow("bitmap") << "pictures"
                            << "扫描.bmp" << true;
    QTest::newRow("JPEG in capitals") << "pictures"
                                      << "IMG_1.JPG" << true;
    QTest::newRow("jpeg") << "pictures"
                          << "a.b.jpeg" << true;
    QTest::newRow("PNG from a telephone") << "pictures"
                                          << "photo.png" << true;
    QTest::newRow("gif") << "pictures"
                         << "anim.gif" << false;
    QTest::newRow("jpg only in the middle") << "pictures"
                                            << "a.jpg.exe" << false;
    QTest::newRow("no extension") << "pictures"
                                  << "jpg" << false;
    QTest::newRow("any document") << "documents"
                                  << "anim.gif" << true;
    QTest::newRow("document without extension") << "documents"
                                                << "README" << true;
}

void AttachmentsTest::acceptedFileNames()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QCOMPARE(AcceptsFileName(kindNamed(kind), name), accepted);
}

void AttachmentsTest::failedStoreKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("source"); // in the test's folder
    QTest::newRow("source gone") << "missing.jpg";
    QTest::newRow("source is a folder") << "folder.jpg";
}

void AttachmentsTest::failedStoreKeepsTheOldFile()
{
    QFETCH(QString, source);
    QTemporaryDir dir;
    // A folder named like a picture, so that row's source cannot be copied.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.jpg")));
    const AttachmentFiles files(dir.filePath(QStringLiteral("DataFile")));
    QVERIFY(files.ensureFolder());
    QVERIFY(writeFile(files.storedPath(QStringLiteral("B1")), "old"));

    // A failed store must leave the old file under B1 and no other file in the folder; a later
    // good store then replaces it.
    QVERIFY(!files.store(dir.filePath(source), QStringLiteral("B1")));
    QCOMPARE(readFile(files.storedPath(QStringLiteral("B1"))), QByteArray("old"));
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(files.folder()).entryList(QDir::Files), QStringList{QStringLiteral("B1")});

    QVERIFY(writeFile(dir.filePath(QStringLiteral("new.jpg")), "new"));
    QVERIFY(files.store(dir.filePath(QStringLiteral("new.jpg")), QStringLiteral("B1")));
    QCOMPARE(readFile(files.storedPath(QStringLiteral("B1"))), QByteArray("new"));
}

void AttachmentsTest::addingStoresTheFileUnderItsKey_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refused"); // a file name refused first, if any
    QTest::addColumn<QString>("chosen");
    QTest::newRow("pictures") << "pictures"
                              << "anim.gif"
                              << "包裹.jpg";
    QTest::newRow("documents") << "documents"
                               << ""
                               << "签收单.gif";
}

void AttachmentsTest::addingStoresTheFileUnderItsKey()
{
    QFETCH(QString, kind);
    QFETCH(QString, refused);
    QFETCH(QString, chosen);
    const AttachmentKind& k = kindNamed(kind);
    TestDatabase db;
    ScriptedPrompter prompts;
    // Attachment keys come from the clock: the kind's prefix and the time to the second.
    FixedClock clock(QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
    AppGlobals.UserName = QStringLiteral("王五");
    QTemporaryDir sources;
    const QString source = sources.filePath(chosen);
    const QByteArray bytes = pictureBytes(QSize(40, 30), Qt::blue);
    QVERIFY(writeFile(source, bytes));
    QVERIFY(writeFile(sources.filePath(QStringLiteral("anim.gif")), "GIF89a"));

    auto list = openList(k);
    QCOMPARE(list->windowTitle(), k.listCaption);
    QCOMPARE(list->HeadingLabel()->text(), QStringLiteral("订单编号: A-1  收件人: 张三"));
    ButtonOf(list.get(), QStringLiteral("编辑[F6]"))->click();
    // Editing an empty list only shows the kind's empty-list message.
    QCOMPARE(prompts.takeTexts(), QStringList{k.emptyList});

    // Two attachments within one second: the second key moves a second on.
    for (const QString& expectedKey : {k.keyPrefix + QStringLiteral("240313090000"),
                                       k.keyPrefix + QStringLiteral("240313090001")}) {
        inEditorOf(*list, QStringLiteral("新增[F5]"), [&](TEditClientAttachmentForm* editor) {
            QCOMPARE(editor->windowTitle(), k.editCaption);
            QCOMPARE(editor->Query()->FieldText(QStringLiteral("CLIENT_RECORD_ID")), kRecord);
            // Saving before a file is chosen shows the must-choose message and saves nothing.
            QTest::keyClick(editor, Qt::Key_F8);
            QCOMPARE(prompts.takeTexts(), QStringList{k.mustChoose});
            if (!refused.isEmpty()) {
                prompts.paths.enqueue(sources.filePath(refused));
                editor->TitleEdit()->Button()->click();
                QCOMPARE(prompts.takeTexts(), QStringList{k.wrongFormat});
            }
            prompts.paths.enqueue(source);
            editor->TitleEdit()->Button()->click();
            QCOMPARE(editor->TitleEdit()->text(), chosen);
            // The file is in place: only saving is left.
            QVERIFY(!ButtonOf(editor, QStringLiteral("取消[F9]"))->isEnabled());
            QTest::keyClick(editor, Qt::Key_F8);
            QCOMPARE(editor->Query()->State(), TDataSetState::dsBrowse);
        });
        QCOMPARE(readFile(dataFile(expectedKey)), bytes);
    }
    QCOMPARE(prompts.takeTexts(), QStringList());
    const QString first = k.keyPrefix + QStringLiteral("240313090000|") + chosen;
    const QString second = k.keyPrefix + QStringLiteral("240313090001|") + chosen;
    // The order column counts up in the order the attachments were added.
    QCOMPARE(storedRows(k), first + QStringLiteral("|1;") + second + QStringLiteral("|2"));
    // The creator is AppGlobals.UserName and the date is the fixed clock's.
    QCOMPARE(RowText(QStringLiteral("SELECT CREATE_NAME, CREATE_DATE FROM %1").arg(k.table)),
             QStringLiteral("王五|2024-03-13"));
    // The list shows the file's own name.
    TKWQueryModel* model = list->DBGrid()->model();
    QCOMPARE(model->data(model->index(0, model->columnOfField(k.titleColumn))).toString(), chosen);
}

void AttachmentsTest::replacingAsksAndKeepsTheKey()
{
    const AttachmentKind& k = PictureAttachments();
    TestDatabase db;
    ScriptedPrompter prompts;
    storeRow(k, QStringLiteral("B1"), QStringLiteral("旧.jpg"), "old");
    QTemporaryDir sources;
    const QByteArray bytes = pictureBytes(QSize(20, 20), Qt::red, "PNG");
    QVERIFY(writeFile(sources.filePath(QStringLiteral("新.png")), bytes));
    auto list = openList(k);

    const QString question =
        QStringLiteral("以前保存的图片文件\"旧.jpg\"将被新选的图片文件替换，是否继续 ?");
    inEditorOf(*list, QStringLiteral("编辑[F6]"), [&](TEditClientAttachmentForm* editor) {
        // Answering no to the question opens no file dialog, so no path is taken from the queue.
        prompts.answers.enqueue(false);
        editor->TitleEdit()->Button()->click(); // No: no file dialog
        QCOMPARE(prompts.takeTexts(), QStringList{question});
        prompts.answers.enqueue(true);
        prompts.paths.enqueue(sources.filePath(QStringLiteral("新.png")));
        editor->TitleEdit()->Button()->click();
        QCOMPARE(prompts.takeTexts(), QStringList{question});
        QTest::keyClick(editor, Qt::Key_F8);
    });
    // The key stays B1, the title becomes the new name, the file holds the new bytes, and no
    // second file is left in the folder.
    QCOMPARE(storedRows(k), QStringLiteral("B1|新.png|1"));
    QCOMPARE(readFile(dataFile(QStringLiteral("B1"))), bytes);
    QCOMPARE(QDir(dataFile()).entryList(QDir::Files), QStringList{QStringLiteral("B1")});
}

void AttachmentsTest::failedReplacementKeepsFileAndTitle_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("chosen"); // a folder in the file dialog's place
    QTest::addColumn<QString>("message");
    // The chosen path is a folder, so each kind fails at its own step with its own message, and
    // the old title stays.
    QTest::newRow("picture: checked before anything") << "pictures"
                                                      << "新.jpg"
                                                      << "图形文件装载过程发生错误";
    QTest::newRow("document: the copy fails") << "documents"
                                              << "新.pdf"
                                              << "电子文档保存过程发生错误";
}

void AttachmentsTest::failedReplacementKeepsFileAndTitle()
{
    QFETCH(QString, kind);
    QFETCH(QString, chosen);
    QFETCH(QString, message);
    const AttachmentKind& k = kindNamed(kind);
    TestDatabase db;
    ScriptedPrompter prompts;
    storeRow(k, QStringLiteral("X1"), QStringLiteral("旧.jpg"), "old");
    QTemporaryDir sources;
    QVERIFY(QDir(sources.path()).mkpath(chosen));
    auto list = openList(k);
    inEditorOf(*list, QStringLiteral("编辑[F6]"), [&](TEditClientAttachmentForm* editor) {
        prompts.answers.enqueue(true);
        prompts.paths.enqueue(sources.filePath(chosen));
        editor->TitleEdit()->Button()->click();
        QCOMPARE(prompts.takeTexts().last(), message);
        QCOMPARE(editor->TitleEdit()->text(), QStringLiteral("旧.jpg"));
    });
    // After the failure the row, its file and the folder's content are as they were.
    QCOMPARE(storedRows(k), QStringLiteral("X1|旧.jpg|1"));
    QCOMPARE(readFile(dataFile(QStringLiteral("X1"))), QByteArray("old"));
    QCOMPARE(QDir(dataFile()).entryList(QDir::Files), QStringList{QStringLiteral("X1")});
}

void AttachmentsTest::addingWithoutItsFileStoresNoRow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("copyFails"); // else the table refuses the row
    QTest::addColumn<QString>("message");
    // A folder in the file dialog's place: it cannot be copied.
    QTest::newRow("document: the copy fails") << "documents" << true << "电子文档保存过程发生错误";
    QTest::newRow("document: the row is refused") << "documents" << false << "数据保存过程发生错误";
    QTest::newRow("picture: the row is refused") << "pictures" << false << "数据保存过程发生错误";
}

void AttachmentsTest::addingWithoutItsFileStoresNoRow()
{
    QFETCH(QString, kind);
    QFETCH(bool, copyFails);
    QFETCH(QString, message);
    const AttachmentKind& k = kindNamed(kind);
    TestDatabase db;
    ScriptedPrompter prompts;
    QTemporaryDir sources;
    const QString chosen = sources.filePath(QStringLiteral("回单.jpg"));
    if (copyFails)
        QVERIFY(QDir().mkpath(chosen));
    else
        QVERIFY(writeFile(chosen, pictureBytes(QSize(20, 20), Qt::red)));
    // Set up so the table refuses the insert, for the rows where the file itself copies.
    std::unique_ptr<RefusedWrites> refused;
    if (!copyFails)
        refused = std::make_unique<RefusedWrites>(k.table, QStringLiteral("INSERT"),
                                                  QStringLiteral("1 = 1"));
    auto list = openList(k);
    inEditorOf(*list, QStringLiteral("新增[F5]"), [&](TEditClientAttachmentForm* editor) {
        prompts.paths.enqueue(chosen);
        editor->TitleEdit()->Button()->click();
        QCOMPARE(prompts.takeTexts(), QStringList{message});
        // The editor stays inserting with an empty title after either failure.
        QCOMPARE(editor->Query()->State(), TDataSetState::dsInsert);
        QCOMPARE(editor->TitleEdit()->text(), QString());
    });
    QCOMPARE(storedRows(k), QString());
    QCOMPARE(list->Query()->RecordCount(), 0);
    // Hidden files are listed too, so no stored or partial copy may be left behind.
    QCOMPARE(QDir(dataFile()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void AttachmentsTest::deletingTheRowDeletesItsFile()
{
    const AttachmentKind& k = PictureAttachments();
    TestDatabase db;
    ScriptedPrompter prompts;
    storeRow(k, QStringLiteral("B1"), QStringLiteral("a.jpg"), "a");
    auto list = openList(k);
    // Declining keeps the row and its file; the second, accepted delete removes both, after the
    // same question both times.
    prompts.answers.enqueue(false);
    ButtonOf(list.get(), QStringLiteral("删除[F7]"))->click();
    QVERIFY(QFileInfo::exists(dataFile(QStringLiteral("B1"))));
    prompts.answers.enqueue(true);
    ButtonOf(list.get(), QStringLiteral("删除[F7]"))->click();
    QCOMPARE(prompts.takeTexts(), QStringList(2, QStringLiteral("请确认是否删除 ?")));
    QCOMPARE(storedRows(k), QString());
    QVERIFY(!QFileInfo::exists(dataFile(QStringLiteral("B1"))));
}

void AttachmentsTest::exportCopiesTheFileOut_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("done");
    QTest::newRow("pictures") << "pictures"
                              << "图片文件成功导出到：";
    QTest::newRow("documents") << "documents"
                               << "电子文档成功导出到：";
}

void AttachmentsTest::exportCopiesTheFileOut()
{
    QFETCH(QString, kind);
    QFETCH(QString, done);
    const AttachmentKind& k = kindNamed(kind);
    TestDatabase db;
    ScriptedPrompter prompts;
    storeRow(k, QStringLiteral("E1"), QStringLiteral("回单.jpg"), "content");
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("导出.jpg"));
    QVERIFY(writeFile(path, "to be replaced"));
    // Opened without the add right, to show that viewing and exporting need none.
    auto list = openList(k, false);
    // Viewing and exporting need no right to add.
    QVERIFY(!ButtonOf(list.get(), QStringLiteral("新增[F5]"))->isEnabled());
    QVERIFY(list->ViewButton()->isEnabled());
    QCOMPARE(list->ViewButton()->text(), k.viewOption);

    // The chooser is set up before the click that opens it; the chosen path already holds a file,
    // which the export replaces.
    chooseOption(optionsOf(k), exportOption(k));
    prompts.paths.enqueue(path);
    list->ViewButton()->click();
    // The success message ends with the path exported to.
    QCOMPARE(prompts.takeTexts(), QStringList{done + path});
    QCOMPARE(readFile(path), QByteArray("content"));
}

void AttachmentsTest::viewingOpensAPrivateCopy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pictures") << "pictures";
    QTest::newRow("documents") << "documents";
}

void AttachmentsTest::viewingOpensAPrivateCopy()
{
    QFETCH(QString, kind);
    const AttachmentKind& k = kindNamed(kind);
    TestDatabase db;
    ScriptedPrompter prompts;
    OpenedDocuments opened;
    const QByteArray bytes = pictureBytes(QSize(800, 600), Qt::cyan);
    storeRow(k, QStringLiteral("V1"), QStringLiteral("天蓝.jpg"), bytes);
    auto list = openList(k);

    QString caption;
    QSize shown;
    // Only pictures open the viewer window; documents go to the recording opener instead.
    if (k.pictures)
        OnNextModal("TShowPictureForm", [&](QWidget* w) {
            auto* viewer = static_cast<TShowPictureForm*>(w);
            caption = viewer->windowTitle();
            shown = viewer->PictureSize();
            viewer->reject();
        });
    // The viewing option, by the rule in exportOption.
    chooseOption(optionsOf(k), 3 - exportOption(k));
    // A double click on the list does what the view button does.
    QTableView* view = list->DBGrid()->view();
    const QRect cell = view->visualRect(view->model()->index(0, 0));
    // The first click selects the row, the double click then views it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(prompts.takeTexts(), QStringList());

    // The copy is made in ViewingFolder under the attachment's title, not under its key.
    const QString copy = QDir(ViewingFolder()).filePath(QStringLiteral("天蓝.jpg"));
    QCOMPARE(readFile(copy), bytes);
    // Only this user may read or swap the copies.
    QCOMPARE(QFileInfo(ViewingFolder()).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    if (k.pictures) {
        QCOMPARE(caption, QStringLiteral("图片显示窗口"));
        QCOMPARE(shown, QSize(800, 600));
        QCOMPARE(opened.paths, QStringList());
    } else {
        QCOMPARE(opened.paths, QStringList{copy});
    }
}

void AttachmentsTest::missingFileIsReportedAndNothingOpens_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("pictures") << "pictures"
                              << "\"丢失.jpg\"图片文件不存在";
    QTest::newRow("documents") << "documents"
                               << "\"丢失.jpg\"电子文档不存在";
}

void AttachmentsTest::missingFileIsReportedAndNothingOpens()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const AttachmentKind& k = kindNamed(kind);
    TestDatabase db;
    ScriptedPrompter prompts;
    OpenedDocuments opened;
    // The row has no stored file.
    storeRow(k, QStringLiteral("M1"), QStringLiteral("丢失.jpg"), {});
    auto list = openList(k);
    // From the editor's title button while browsing, as from the list.
    inEditorOf(*list, QStringLiteral("编辑[F6]"), [&](TEditClientAttachmentForm* editor) {
        // Cancelling editing first makes the title button view the file instead of choosing a new
        // one.
        ButtonOf(editor, QStringLiteral("取消[F9]"))->click();
        chooseOption(optionsOf(k), 3 - exportOption(k));
        editor->TitleEdit()->Button()->click();
    });
    QCOMPARE(prompts.takeTexts(), QStringList{message});
    QCOMPARE(opened.paths, QStringList());
    // With the file missing, no copy is made and nothing is handed to the desktop.
    QVERIFY(!QFileInfo::exists(QDir(ViewingFolder()).filePath(QStringLiteral("丢失.jpg"))));
}

void AttachmentsTest::documentWithoutAProgramSaysWhere()
{
    const AttachmentKind& k = DocumentAttachments();
    TestDatabase db;
    ScriptedPrompter prompts;
    storeRow(k, QStringLiteral("D1"), QStringLiteral("报价.xyz"), "content");
    // An opener that always fails, as when no program handles the type; the guard puts the old one
    // back even when a comparison ends the test early.
    const DocumentOpener previous = SetDocumentOpener([](const QString&) { return false; });
    const auto restore = qScopeGuard([&] { SetDocumentOpener(previous); });
    auto list = openList(k);
    chooseOption(optionsOf(k), 3 - exportOption(k));
    list->ViewButton()->click();
    const QString copy = QDir(ViewingFolder()).filePath(QStringLiteral("报价.xyz"));
    QCOMPARE(
        prompts.takeTexts(),
        QStringList{QStringLiteral("没有可以打开此类电子文档的程序,电子文档的副本在: \n") + copy});
    QCOMPARE(readFile(copy), QByteArray("content"));
}

void AttachmentsTest::viewerDragsThePicture()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.jpg"));
    QVERIFY(writeFile(path, pictureBytes(QSize(2000, 1500), Qt::green)));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("bad.jpg")), "not a picture"));
    TShowPictureForm viewer;
    QCOMPARE(viewer.windowTitle(), QStringLiteral("图片浏览"));
    QCOMPARE(viewer.LoadPicture(dir.filePath(QStringLiteral("bad.jpg"))),
             TShowPictureForm::Load::Undecodable);
    QCOMPARE(viewer.LoadPicture(dir.filePath(QStringLiteral("none.jpg"))),
             TShowPictureForm::Load::Unreadable);
    QCOMPARE(viewer.LoadPicture(path), TShowPictureForm::Load::Loaded);
    viewer.setWindowState(Qt::WindowNoState);
    // A 1000 × 730 window leaves a 1000 × 700 picture area, so 2000 × 1500 is fitted as in the
    // first fitting row: 933 wide, 33 from the left.
    viewer.resize(1000, 730); // a picture area of 1000 × 700
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QLabel* picture = viewer.Picture();
    QCOMPARE(picture->geometry(), QRect(33, 0, 933, 700));
    QCOMPARE(picture->cursor().shape(), Qt::OpenHandCursor);

    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(100, 100));
    // The move carries the left button as held, as a drag needs.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 80), picture->mapToGlobal(QPointF(150, 80)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(150, 80));
    // Dragging from (100, 100) to (150, 80) moves the picture by (50, −20), from (33, 0) to (83,
    // −20).
    QCOMPARE(picture->pos(), QPoint(83, -20));
}

// 8000 × 6000 in colour, as a telephone takes it: decoded whole that is
// more than the image reader may allocate.
void AttachmentsTest::phonePhotoIsStoredAndShownScaled()
{
    const AttachmentKind& k = PictureAttachments();
    TestDatabase db;
    ScriptedPrompter prompts;
    QTemporaryDir sources;
    const QString photo = sources.filePath(QStringLiteral("手机照片.jpg"));
    {
        // One byte a pixel to write it; the reader makes four of each.
        QImage image(8000, 6000, QImage::Format_Indexed8);
        image.setColorTable({qRgb(200, 40, 40)});
        image.fill(0);
        QImageWriter writer(photo, "JPEG");
        // The lowest quality keeps this solid picture's file small while its pixel size stays 8000
        // × 6000.
        writer.setQuality(10);
        QVERIFY(writer.write(image));
    }
    auto list = openList(k);
    inEditorOf(*list, QStringLiteral("新增[F5]"), [&](TEditClientAttachmentForm* editor) {
        prompts.paths.enqueue(photo);
        editor->TitleEdit()->Button()->click();
        QCOMPARE(prompts.takeTexts(), QStringList());
        QTest::keyClick(editor, Qt::Key_F8);
    });
    QCOMPARE(list->Query()->RecordCount(), 1);
    const QString key = list->Query()->FieldText(k.keyColumn);
    // The stored file has the source's size: the photo is stored as chosen, not recoded.
    QCOMPARE(QFileInfo(dataFile(key)).size(), QFileInfo(photo).size());

    TShowPictureForm viewer;
    QCOMPARE(viewer.LoadPicture(dataFile(key)), TShowPictureForm::Load::Loaded);
    // The reported size is the picture's own, while the pixmap shown is decoded smaller.
    QCOMPARE(viewer.PictureSize(), QSize(8000, 6000));
    const QSize screen = viewer.screen()->size() * viewer.screen()->devicePixelRatio();
    const QSize decoded = viewer.Picture()->pixmap().size();
    // The decoded pixmap fits the screen in device pixels and keeps 4 : 3, since width × 6 equals
    // height × 8.
    QVERIFY2(decoded.width() <= screen.width() && decoded.height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(decoded.width()).arg(decoded.height())));
    QCOMPARE(decoded.width() * 6, decoded.height() * 8);
}

void AttachmentsTest::mainWindowOpensTheLists()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    TMainForm main;
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QAbstractButton* pictures = ButtonOf(&main, QStringLiteral("相关图片资料"));
    QAbstractButton* documents = ButtonOf(&main, QStringLiteral("相关电子文档资料"));
    pictures->click();
    documents->click();
    // With no records, each button only says why there is nothing to show.
    QCOMPARE(prompts.takeTexts(),
             (QStringList{QStringLiteral("没有快件记录,不能有快件记录图片文档"),
                          QStringLiteral("没有快件记录,不能有快件记录电子文档")}));

    // The doubled quote in the SQL stores O'Brien, and the list heading must show it with its
    // single quote.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                  "CLIENT_ORDER_ID,CLIENT_NAME) VALUES('R1','A-1','O''Brien')")));
    storeRow(DocumentAttachments(), QStringLiteral("A1"), QStringLiteral("合同.pdf"), "pdf");
    main.LoadDateNode(0);
    bool checked = false;
    OnNextModal("TSelectClientFileForm", [&](QWidget* w) {
        auto* list = static_cast<TSelectClientAttachmentForm*>(w);
        // The documents button stays disabled while its list is open and is enabled again after
        // the list closes.
        QVERIFY(!documents->isEnabled());
        QCOMPARE(list->HeadingLabel()->text(), QStringLiteral("订单编号: A-1  收件人: O'Brien"));
        QCOMPARE(list->Query()->RecordCount(), 1);
        // The operator here has no right to add: only viewing and closing work.
        for (const char* off : {"新增[F5]", "编辑[F6]", "删除[F7]"})
            QVERIFY(!ButtonOf(list, QString::fromUtf8(off))->isEnabled());
        QVERIFY(list->ViewButton()->isEnabled());
        QCOMPARE(list->size(), QSize(790, 450));
        checked = true;
        list->reject();
    });
    documents->click();
    QVERIFY(checked);
    QVERIFY(documents->isEnabled());
    QCOMPARE(prompts.takeTexts(), QStringList());
}

void AttachmentsTest::deletingARecordTakesItsAttachments_data()
{
    QTest::addColumn<bool>("inEditor"); // else in the list
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("otherDesk"); // what another desk did first
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("gone");
    const QString ask = QStringLiteral("请确认是否删除 ?");
    QTest::newRow("删除F7 in the list") << false << true << "" << QStringList{ask} << true;
    QTest::newRow("删除F7 declined") << false << false << "" << QStringList{ask} << false;
    // Another desk changes the record after the main window has read it, so the delete is refused
    // with a message after the question, and all of the record stays.
    QTest::newRow("删除F7 on a record another desk changed")
        << false << true
        << "UPDATE KW_CLIENT_TABLE SET FAST_MONEY = 12 WHERE CLIENT_RECORD_ID = 'R1'"
        << QStringList{ask, QStringLiteral("该记录已被其它用户修改,请重新读取数据后再修改")}
        << false;
    QTest::newRow("删除[F7] in the editor") << true << true << "" << QStringList{ask} << true;
}

// A record deleted alone goes with its pictures and documents, rows and
// files, as in 批删除F8: asked once; declined or refused, all of it stays.
void AttachmentsTest::deletingARecordTakesItsAttachments()
{
    QFETCH(bool, inEditor);
    QFETCH(bool, yes);
    QFETCH(QString, otherDesk);
    QFETCH(QStringList, messages);
    QFETCH(bool, gone);
    TestDatabase db;
    ScriptedPrompter prompts;
    SecondDesk desk;
    AppGlobals.UserID = QStringLiteral("A01");
    // Rights granted to user A01, who is made the current user above.
    GrantRights(QStringLiteral("A01"), 1, {"ADD_RIGHT", "BROWSE_RIGHT"});
    // A second record is added so the test can check that deleting R1 leaves it alone.
    for (const char* id : {"R1", "R2"})
        QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                                     "FAST_MONEY,STATUS) VALUES('%1',10,'未打单')")
                                          .arg(QLatin1String(id))));
    storeRow(PictureAttachments(), QStringLiteral("B1"), QStringLiteral("箱子.jpg"),
             pictureBytes({8, 8}, Qt::red));
    storeRow(DocumentAttachments(), QStringLiteral("A1"), QStringLiteral("合同.pdf"), "%PDF");
    TMainForm main;
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    // R1 becomes the current record, the one the delete buttons act on.
    main.Records()->First();
    QCOMPARE(main.Records()->FieldText(QStringLiteral("CLIENT_RECORD_ID")), kRecord);
    if (!otherDesk.isEmpty())
        QVERIFY(RunSQL(SecondDesk::connection(), otherDesk));

    // One answer is queued for the single question, before either path asks it.
    prompts.answers.enqueue(yes);
    if (inEditor) {
        bool opened = false;
        OnNextModal("TEditClientForm", [&opened](QWidget* w) {
            auto* editor = static_cast<TEditClientForm*>(w);
            // 编辑F6 opens it editing: given up first, as the operator does.
            if (editor->Query()->Editing())
                ButtonOf(editor, QStringLiteral("取消[F9]"))->click();
            // Deleting must be possible once editing is given up; the click happens either way.
            opened = ButtonOf(editor, QStringLiteral("删除[F7]"))->isEnabled();
            ButtonOf(editor, QStringLiteral("删除[F7]"))->click();
            editor->reject();
        });
        ButtonOf(&main, QStringLiteral("编辑F6"))->click();
        QVERIFY(opened);
    } else {
        ButtonOf(&main, QStringLiteral("删除F7"))->click();
    }
    QCOMPARE(prompts.takeTexts(), messages);
    // Rows of a table that still belong to R1.
    auto count = [](const QString& table) {
        return GetSQLValue(kDatabaseName,
                           QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CLIENT_RECORD_ID = 'R1'")
                               .arg(table))
            .toInt();
    };
    QCOMPARE(count(QStringLiteral("KW_CLIENT_TABLE")), gone ? 0 : 1);
    QCOMPARE(count(PictureAttachments().table), gone ? 0 : 1);
    QCOMPARE(count(DocumentAttachments().table), gone ? 0 : 1);
    QCOMPARE(QFileInfo::exists(dataFile(QStringLiteral("B1"))), !gone);
    QCOMPARE(QFileInfo::exists(dataFile(QStringLiteral("A1"))), !gone);
    // The other record is not touched.
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE WHERE "
                                                       "CLIENT_RECORD_ID = 'R2'")),
             QStringLiteral("1"));
}

// Refusals abort the button's handler; the program's application catches that.
KWFAST_TEST_MAIN(AttachmentsTest)
#include "tst_attachments.moc"
