/*
 * Tests TKWTreeView's selection events, its lazy loading of child nodes from the statements in its
 * SQL array, and how it builds captions and placeholder children. A node that may have children
 * gets a single "temp" child so that it can be expanded. Expanding the node replaces that child
 * with the query's rows, and it does this only once. The database tests run against a
 * TestDatabase, and a ScriptedPrompter collects every prompt the tree shows.
 */
#include "controls/tree.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "scripted_prompter.h"
#include "test_database.h"

#include <QtTest>

class TreeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstCodeSelectionIsSwallowed();
    void lazyChildren();
    void captionsAndPlaceholders();
};

// With SetColor on and events hooked, the first change of the current item is recorded in
// LastChanged but is not passed to OnChange. Only the second change reaches the handler.
void TreeTest::firstCodeSelectionIsSwallowed()
{
    TKWTreeView tree;
    tree.SetColor = true;
    int changes = 0;
    tree.OnChange = [&changes](QTreeWidgetItem*) { ++changes; };
    tree.HookEvents();
    auto* all = new QTreeWidgetItem(&tree, {QStringLiteral("全部快递")});
    auto* today = new QTreeWidgetItem(&tree, {QStringLiteral("今日快递")});
    tree.setCurrentItem(all);
    QCOMPARE(changes, 0);
    QCOMPARE(tree.LastChanged(), all);
    tree.setCurrentItem(today);
    QCOMPARE(changes, 1);
}

void TreeTest::lazyChildren()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    TKWTreeView tree;
    tree.DataBaseName = kDatabaseName;
    // SQL[0] and SQL[5] both end in a comparison that the node's code completes. The count from
    // SQL[5] decides whether a new node gets the placeholder.
    tree.SQL[0] =
        QStringLiteral("SELECT PROGRAM_ID, PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID =");
    tree.SQL[1] = QStringLiteral("ORDER BY PROGRAM_ID");
    tree.SQL[2] = QStringLiteral("N");
    tree.SQL[5] = QStringLiteral("SELECT COUNT(*) FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID =");
    tree.SQL[7] = QStringLiteral("N");
    tree.HookEvents();
    // When both node-data arguments are null, the node is refused and a prompt says why.
    QVERIFY(!tree.AddNode(nullptr, nullptr, QStringLiteral("1"), QStringLiteral("x")));
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("必须有头节点数据及未节点数据")});

    QTreeWidgetItem* group =
        tree.AddNode(nullptr, tree.NewNodeData(QStringLiteral("1"), QStringLiteral("快递单据管理")),
                     QStringLiteral("1"), QStringLiteral("快递单据管理"));
    QCOMPARE(group->childCount(), 1); // the placeholder
    QCOMPARE(group->child(0)->text(0), QStringLiteral("temp"));
    int expanding = 0;
    tree.OnExpanding = [&expanding](QTreeWidgetItem*) { ++expanding; };
    // Expanding fires OnExpanding and replaces the placeholder with the four programs of group 1,
    // in PROGRAM_ID order. Each child carries its own node data, whose Code comes from the first
    // column.
    group->setExpanded(true);
    QCOMPARE(group->childCount(), 4);
    QCOMPARE(group->child(0)->text(0), QStringLiteral("发件记录录入编辑"));
    QCOMPARE(tree.NodeData(group->child(2))->Code, QStringLiteral("3"));
    QCOMPARE(expanding, 1);
    // Loaded once: expanding again reads nothing more.
    group->setExpanded(false);
    group->setExpanded(true);
    QCOMPARE(group->childCount(), 4);
    QCOMPARE(expanding, 1);

    // An unknown group counts no children: no placeholder.
    QTreeWidgetItem* empty = tree.AddNode(nullptr, tree.NewNodeData(QStringLiteral("9"), QString()),
                                          QStringLiteral("9"), QStringLiteral("无"));
    QCOMPARE(empty->childCount(), 0);
    // FreeNodeData also removes the top-level items, so both groups are gone afterwards.
    QVERIFY(tree.FreeNodeData());
    QCOMPARE(tree.topLevelItemCount(), 0);
}

void TreeTest::captionsAndPlaceholders()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES"
                                                 "('7','7'),('12345','12345')")));
    TKWTreeView tree;
    tree.DataBaseName = kDatabaseName;
    tree.SQL[0] =
        QStringLiteral("SELECT NAME_ID, AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID IN ('7','12345')");
    tree.SQL[1] = QStringLiteral("ORDER BY AUTO_ID");
    tree.SQL[3] = QStringLiteral("号");
    tree.SQL[4] = QStringLiteral("3");
    tree.SQL[7] = QStringLiteral("a");
    tree.HookEvents();
    // The root has an empty code, and SQL[0] here has no trailing comparison, so the query runs as
    // written.
    QTreeWidgetItem* root = tree.AddNode(nullptr, tree.NewNodeData(QString(), QString()), QString(),
                                         QStringLiteral("根"));
    // No count statement (SQL[5]) is set in this test, yet each loaded child still gets a
    // placeholder.
    root->setExpanded(true);
    QCOMPARE(root->childCount(), 2);
    // Captions come from the second column, cut or zero-padded to three characters (SQL[4]) from
    // the right end, then suffixed with SQL[3]. For example, 12345 gives 345号 and 7 gives 007号.
    // Text ordering puts '12345' before '7'.
    QCOMPARE(root->child(0)->text(0), QStringLiteral("345号"));
    QCOMPARE(root->child(1)->text(0), QStringLiteral("007号"));
    QCOMPARE(root->child(1)->child(0)->text(0), QStringLiteral("temp")); // kind "A": always

    // A node that needs its key but carries no record.
    tree.SQL[2] = QStringLiteral("C");
    auto* fixed = new QTreeWidgetItem(&tree, {QStringLiteral("固定")});
    new QTreeWidgetItem(fixed, {QStringLiteral("temp")});
    // This item was added directly, so it has no node data. With SQL[2] set to C, expanding it
    // shows a prompt and leaves it with no children at all.
    fixed->setExpanded(true);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("节点空")});
    QCOMPARE(fixed->childCount(), 0);
}

QTEST_MAIN(TreeTest)
#include "tst_tree.moc"
