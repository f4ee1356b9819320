/*
 * Exercises the small dialogs and controls: the wait window with its cursor and cancel button, the
 * folder chooser fed by a scripted prompter, the page control's refusal to change pages, the
 * input-method list and the shadowed panel. Each slot builds its own objects, so nothing passes
 * between tests except the application's override cursor. The wait-window test checks that this
 * cursor is cleared both before and after use.
 */
#include "controls/data_source.h"
#include "controls/small_dialogs.h"
#include "data/record_set.h"
#include "scripted_prompter.h"
#include "test_database.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

class SmallDialogsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void waitWindow();
    void folderChooser_data();
    void folderChooser();
    void pageControlGuardsUnsavedData();
    void inputMethodChooser();
    void panelShadow();
};

void SmallDialogsTest::waitWindow()
{
    TKWWaitWindow wait;
    wait.Stop(); // not shown: only the cursor is reset
    QVERIFY(!QApplication::overrideCursor());
    wait.Start();
    QWidget* window = wait.window();
    wait.Start(); // a second start shows no second window
    QCOMPARE(wait.window(), window);
    QCOMPARE(window->windowTitle(), QStringLiteral("提示窗口"));
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QVERIFY(!wait.Cancelled());
    // The first push button found in the window is clicked as its cancel button, and that click
    // alone turns Cancelled from false to true.
    window->findChild<QPushButton*>()->click();
    QVERIFY(wait.Cancelled());
    // Stop after a cancel still ends the wait and removes the wait cursor.
    wait.Stop();
    QVERIFY(!wait.Active());
    QVERIFY(!QApplication::overrideCursor());
}

void SmallDialogsTest::folderChooser_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("directory");
    // Each row pairs the path the chooser answers with the Directory expected: in every row the
    // result ends in exactly one separator, so "/" stays "/" and "/home/kw/backup//" becomes
    // "/home/kw/backup/".
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("folder") << "/home/kw/backup"
                            << "/home/kw/backup/";
    QTest::newRow("trailing separators") << "/home/kw/backup//"
                                         << "/home/kw/backup/";
}

void SmallDialogsTest::folderChooser()
{
    QFETCH(QString, chosen);
    QFETCH(QString, directory);
    ScriptedPrompter prompts;
    // Queues the answer the prompter gives to the next folder request that Execute makes.
    prompts.paths.enqueue(chosen);
    TOpenDirDialog dialog;
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Directory, directory);
    prompts.paths.enqueue(QString()); // cancelled
    // The same dialog object is executed a second time, and an empty answer makes Execute return
    // false.
    QVERIFY(!dialog.Execute());
}

void SmallDialogsTest::pageControlGuardsUnsavedData()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    TKWQuery users;
    users.SetTableName(QStringLiteral("SYS_USER_TABLE"));
    users.OpenData();
    QWidget form;
    TKWDataSource source(&form, &users);
    TKWPageControl pages(&form);
    pages.addTab(new QWidget, QStringLiteral("用户列表"));
    pages.addTab(new QWidget, QStringLiteral("用户权限"));
    pages.addTab(new QWidget, QStringLiteral("报表"));
    // RequestPage consults this data source and master query, as the refusals below show.
    pages.DataSources << &source;
    pages.QyMaster = &users;

    QVERIFY(!pages.RequestPage(1)); // no master rows, from the first page
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("没有主档数据记录，不能改变页面")});
    users.AppendData();
    // An appended but unsaved row blocks the change even though the master now holds a row.
    QVERIFY(!pages.RequestPage(1));
    QCOMPARE(prompts.takeTexts(),
             QStringList{QStringLiteral("必须先保存或取消新增的数据或修改后的数据")});
    users.SetFieldText(QStringLiteral("USE_ID"), QStringLiteral("A01"));
    users.SaveData();
    // Once the row is saved the change goes through and currentIndex follows it.
    QVERIFY(pages.RequestPage(1));
    QCOMPARE(pages.currentIndex(), 1);
    pages.OnChanging = [](int index) { return index != 2; };
    // With the data saved, OnChanging decides: returning false for index 2 leaves page 1 current.
    QVERIFY(!pages.RequestPage(2));
    QCOMPARE(pages.currentIndex(), 1);
}

void SmallDialogsTest::inputMethodChooser()
{
    TSelectImesForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("输入法选择窗口"));
    const int count = form.List->count();
    // The loop below reads the last three rows, so at least three items must exist.
    QVERIFY(count >= 3);
    for (int i = count - 3; i < count; ++i)
        QCOMPARE(form.List->item(i)->text(), QString());
    form.List->setCurrentRow(count - 1);
    QCOMPARE(form.Selected(), QString()); // "none" can be chosen
}

void SmallDialogsTest::panelShadow()
{
    TKWPanel panel(QStringLiteral("请稍候"));
    panel.resize(panel.sizeHint());
    QCOMPARE(panel.size(), QSize(185, 41));
    // grab() renders the panel without showing it; (183, 39) lies two pixels in from the right and
    // bottom edges of the 185 by 41 size checked above, and (20, 20) is inside the face.
    const QImage image = panel.grab().toImage();
    // The shadow shows at the lower right, the face elsewhere.
    QCOMPARE(image.pixelColor(183, 39), panel.ShadowColor);
    QCOMPARE(image.pixelColor(20, 20), panel.FaceColor);
}

QTEST_MAIN(SmallDialogsTest)
#include "tst_small_dialogs.moc"
