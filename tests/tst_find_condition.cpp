/*
 * Checks how find conditions are built and used. Table-driven cases fill a FindInput with a field
 * description, a relation, a value or year and month, and a picked id and text, pass it to
 * BuildFindCondition, and compare the SQL and failure text of the returned FindPiece. A refused
 * input gives empty SQL and a message. Other cases run generated LIKE fragments against a fresh
 * test database and check CleanFindText's trimming of typed text. The rest drive TKWFindForm,
 * TKWFindSimpleForm and TMainForm through their public calls, while a ScriptedPrompter collects
 * every message that would have reached the operator.
 */
#include "app/main_form.h"
#include "buttons.h"
#include "controls/find_condition.h"
#include "controls/find_form.h"
#include "controls/find_input.h"
#include "controls/small_dialogs.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "modal.h"
#include "scripted_prompter.h"
#include "session/app_globals.h"
#include "sql_text.h"
#include "test_database.h"
#include "test_main.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QtTest>

// QtTest runs these private slots in order. Each `_data` slot fills the table that the slot of the
// same name reads row by row with QFETCH.
class FindConditionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fragments_data();
    void fragments();
    void typedCharactersFindThemselves_data();
    void typedCharactersFindThemselves();
    void kindsWithTheirParts();
    void textCleanUp_data();
    void textCleanUp();
    void findWindowLines();
    void simpleWindowAndReload();
    void mainWindowFind();
};

namespace {

// Builds one field description for a case from Latin-1 name, type and kind codes. Every element
// gets the same display label, so choosing a field by caption in a find window selects the first
// field in the list. Choices are read as UTF-8 because the value lists hold Chinese text.
TFieldsData element(const char* field, const char* type, const char* kind, const char* choices = "")
{
    TFieldsData d;
    d.FieldName = QString::fromLatin1(field);
    d.DisplayLabel = QStringLiteral("字段");
    d.DataType = QString::fromLatin1(type);
    d.FindKind = QString::fromLatin1(kind);
    d.Choices = QString::fromUtf8(choices);
    return d;
}

} // namespace

// The number rows show the rule the builder keeps: a value is written unquoted only when it reads
// as a plain decimal, and then in a normalised form. Thousands separators, exponents, hex, words,
// a lone point and doubled signs are all refused with the field-error message.
void FindConditionTest::fragments_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value"); // for "Y": year|month
    QTest::addColumn<QString>("sql");   // empty: refused with `said`
    QTest::addColumn<QString>("said");
    // Like puts % on both sides of the value and adds an ESCAPE clause with a backslash, so
    // wildcards the operator types can be matched literally.
    QTest::newRow("like on text") << "CLIENT_NAME"
                                  << "C"
                                  << "T"
                                  << "Like"
                                  << "张"
                                  << "CLIENT_NAME Like '%张%' ESCAPE '\\'"
                                  << "";
    QTest::newRow("choice list") << "STATUS"
                                 << "C"
                                 << "B"
                                 << "="
                                 << "已打单"
                                 << "STATUS = '已打单'"
                                 << "";
    QTest::newRow("number, bare") << "FAST_MONEY"
                                  << "N"
                                  << "T"
                                  << ">="
                                  << "12.5"
                                  << "FAST_MONEY >= 12.5"
                                  << "";
    // Text that is not a number is refused, not placed after the operator as bare SQL.
    QTest::newRow("number that is none") << "FAST_MONEY"
                                         << "N"
                                         << "T"
                                         << ">="
                                         << "1 OR 1=1"
                                         << ""
                                         << "字段是错误的数据";
    for (const char* none : {"1,000", "nan", "inf", "-inf", "1e3", "0x10", ".", "1.2.3", "--1"})
        QTest::addRow("number refused: %s", none) << "FAST_MONEY"
                                                  << "N"
                                                  << "T"
                                                  << "=" << none << ""
                                                  << "字段是错误的数据";
    // Each pair is the typed text and the number the SQL must hold. Leading zeros, a plus sign, a
    // trailing point, negative zero and surrounding blanks are normalised, for example "+3.50"
    // becomes 3.5 and ".5" becomes 0.5. Row names use the written form, and no two are alike.
    const std::pair<const char*, const char*> canonical[] = {{"007", "7"},  {"+3.50", "3.5"},
                                                             {".5", "0.5"}, {"-0", "0"},
                                                             {"12.", "12"}, {" -4.0 ", "-4"}};
    for (const auto& [typed, written] : canonical)
        QTest::addRow("number written as %s", written)
            << "FAST_MONEY"
            << "N"
            << "T"
            << "=" << typed << QStringLiteral("FAST_MONEY = ") + QLatin1String(written) << "";
    // A single quote is doubled inside the literal, so it stays part of the value.
    QTest::newRow("a quote stays a value") << "CLIENT_NAME"
                                           << "C"
                                           << "T"
                                           << "="
                                           << "O'B"
                                           << "CLIENT_NAME = 'O''B'"
                                           << "";
    // Kind D compares a number built from year, month and day on both sides: 2000-08-08 becomes
    // 10000*2000 + 100*8 + 8 = 20000808.
    QTest::newRow("date") << "CREATE_DATE"
                          << "D"
                          << "D"
                          << ">="
                          << "2000-08-08"
                          << "(10000 * EXTRACT(YEAR FROM CREATE_DATE) +100 * EXTRACT(Month FROM "
                             "CREATE_DATE)) + EXTRACT(DAY FROM CREATE_DATE) >= 20000808"
                          << "";
    // A date must be exactly ten characters. "2000-8-8" has eight and is refused.
    QTest::newRow("date not of 10 characters") << "CREATE_DATE"
                                               << "D"
                                               << "D"
                                               << "="
                                               << "2000-8-8"
                                               << ""
                                               << "错误的日期格式,正确的日期格式如2000年8月8日是:"
                                                  "“2000-08-08”";
    // Kind Y packs year and month as 100*2024 + 3 = 202403. The value column carries both parts
    // split by "|".
    QTest::newRow("year and month") << "CREATE_DATE"
                                    << "D"
                                    << "Y"
                                    << "="
                                    << "2024|03"
                                    << "100 * EXTRACT(YEAR FROM CREATE_DATE) + EXTRACT(MONTH FROM "
                                       "CREATE_DATE) = 202403"
                                    << "";
    // The month must have two digits, so "3" on its own is refused.
    QTest::newRow("month of one digit") << "CREATE_DATE"
                                        << "D"
                                        << "Y"
                                        << "="
                                        << "2024|3"
                                        << ""
                                        << "错误的月份,正确的月份如8月是:“08”";
    // An empty value and an empty relation each have their own refusal message.
    QTest::newRow("empty value") << "CLIENT_NAME"
                                 << "C"
                                 << "T"
                                 << "="
                                 << ""
                                 << ""
                                 << "必须有一个查找的值";
    QTest::newRow("no relation") << "CLIENT_NAME"
                                 << "C"
                                 << "T"
                                 << ""
                                 << "x"
                                 << ""
                                 << "必须有一个查找关系";
}

// The SQL is compared after trimming, so blanks the builder puts around a fragment do not matter.
// The failure text must match exactly, and it is empty whenever SQL comes back.
void FindConditionTest::fragments()
{
    QFETCH(QString, field);
    QFETCH(QString, type);
    QFETCH(QString, kind);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(QString, sql);
    QFETCH(QString, said);
    FindInput in;
    in.field = element(qPrintable(field), qPrintable(type), qPrintable(kind));
    in.op = op;
    // section(…, 1) takes everything after the first "|". A value with no bar leaves the month
    // empty.
    if (kind == QLatin1String("Y")) {
        in.year = value.section(QLatin1Char('|'), 0, 0);
        in.month = value.section(QLatin1Char('|'), 1);
    } else {
        in.value = value;
    }
    const FindPiece piece = BuildFindCondition(in);
    QCOMPARE(piece.sql.trimmed(), sql);
    QCOMPARE(piece.failure, said);
}

// Each typed string must find only the names that hold it literally. "100%" must not find "1000 棉"
// and "a_b" must not find "aXb", which shows that % and _ are escaped. "o'b" finds "O'Brien"
// because SQLite's LIKE ignores case for ASCII letters.
void FindConditionTest::typedCharactersFindThemselves_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("quote") << "O'B" << QStringList{"O'Brien"};
    QTest::newRow("percent") << "100%" << QStringList{"100% 棉"};
    QTest::newRow("underscore") << "a_b" << QStringList{"a_b"};
    QTest::newRow("backslash") << "a\\b" << QStringList{"a\\b"};
    QTest::newRow("comment dashes") << "x--" << QStringList{"x--y"};
    QTest::newRow("Latin case as SQLite's") << "o'b" << QStringList{"O'Brien"};
}

// Seeds names that each hold a character special to LIKE or SQL. The built fragment runs as the
// WHERE clause, and the names returned are compared in insertion order.
void FindConditionTest::typedCharactersFindThemselves()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    TestDatabase db;
    int id = 0;
    // Ids run from '1' to '7', all single digits, so ordering by the text id keeps insertion
    // order.
    for (const char* name : {"O'Brien", "100% 棉", "1000 棉", "a_b", "aXb", "a\\b", "x--y"})
        RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                             "CLIENT_NAME) VALUES('%1',%2)")
                                  .arg(++id)
                                  .arg(QuotedStr(QString::fromUtf8(name))));
    FindInput in;
    in.field = element("CLIENT_NAME", "C", "T");
    in.op = QStringLiteral("Like");
    in.value = typed;
    const FindPiece piece = BuildFindCondition(in);
    QCOMPARE(ColumnText(QStringLiteral("SELECT CLIENT_NAME FROM KW_CLIENT_TABLE WHERE ") +
                        piece.sql + QStringLiteral(" ORDER BY CLIENT_RECORD_ID")),
             found);
}

// Covers the kinds that need more than a typed value: a table alias, a sub-select, a picked id, a
// picked fragment, a picked template and an unknown kind. QVERIFY2 reports a mismatch by case
// name.
void FindConditionTest::kindsWithTheirParts()
{
    struct Case
    {
        const char* name;
        TFieldsData field;
        const char* op;
        const char* value;
        const char* pickedId;
        const char* sql; // empty: refused with `said`
        const char* said;
    };
    TFieldsData aliased = element("CLIENT_NAME", "C", "T");
    aliased.TableAlias = QStringLiteral("K");
    // For DS, the relation and value apply to SubKey inside SubTable, and the field must be IN the
    // SubField values of the rows that match.
    TFieldsData sub = element("CLIENT_RECORD_ID", "C", "DS", "CLIENT_RECORD_ID");
    sub.SubTable = QStringLiteral("KW_FILE_TABLE");
    sub.SubField = QStringLiteral("CLIENT_RECORD_ID");
    sub.SubKey = QStringLiteral("FILE_NAME");
    // The numeric copy shows that sub-select values follow the number rule too, so "3)--" is
    // refused.
    TFieldsData subNumber = sub;
    subNumber.DataType = QStringLiteral("N");
    // For ES the picked id is used instead of the value: Like escapes "x%" to x\% and adds only a
    // trailing %, giving a prefix match. An empty picked id is refused. For BS the picked id is
    // the whole fragment. For BF, * in the picked id becomes field, relation and quoted value,
    // while "*@x" forces "=" and leaves out the text from @ on.
    const Case cases[] = {
        {"alias before the column", aliased, "=", "x", "", "K.CLIENT_NAME = 'x'", ""},
        {"sub-select, like", sub, "Like", "a'b", "",
         "CLIENT_RECORD_ID IN (SELECT CLIENT_RECORD_ID FROM KW_FILE_TABLE WHERE FILE_NAME Like "
         "'%a''b%' ESCAPE '\\')",
         ""},
        {"sub-select, number bare", subNumber, ">=", "3", "",
         "CLIENT_RECORD_ID IN (SELECT CLIENT_RECORD_ID FROM KW_FILE_TABLE WHERE FILE_NAME >= 3)",
         ""},
        {"sub-select, number that is none", subNumber, "=", "3)--", "", "", "字段是错误的数据"},
        {"picked ID, prefix", element("A", "C", "ES", "B_ID"), "Like", "名", "x%",
         "B_ID Like 'x\\%%' ESCAPE '\\'", ""},
        {"pop-up not used", element("A", "C", "ES", "B_ID"), "=", "名", "", "",
         "必须从弹出的窗口里选择一个值"},
        {"picked fragment", element("A", "C", "BS"), "=", "名", "A IN ('1')", "A IN ('1')", ""},
        {"value put into the picked text", element("A", "C", "BF"), "<>", "v", "(* OR A IS NULL)",
         "(A <> 'v' OR A IS NULL)", ""},
        {"@ fixes the relation", element("A", "C", "BF"), "<>", "v", "*@x", "A = 'v'", ""},
        {"a kind nobody knows", element("A", "C", "ZZ"), "=", "v", "", "", "字段不能用来查找"},
    };
    for (const Case& c : cases) {
        FindInput in;
        in.field = c.field;
        in.op = QString::fromLatin1(c.op);
        in.value = QString::fromUtf8(c.value);
        in.pickedId = QString::fromUtf8(c.pickedId);
        // The picked text always equals the typed value here, so kinds that read it see the same
        // string.
        in.pickedText = in.value;
        const FindPiece piece = BuildFindCondition(in);
        QVERIFY2(piece.sql.trimmed() == QString::fromUtf8(c.sql), c.name);
        QVERIFY2(piece.failure == QString::fromUtf8(c.said), c.name);
    }
}

// Rows show CleanFindText dropping up to two leading parts ended by the full-width separator, for
// example "a；b；c；d" becomes "c；d". It keeps what follows an ASCII semicolon and cuts at "?". It
// cuts at the full-width question mark only when the window holds a single condition, and it keeps
// trailing blanks. In the last row 150 characters shrink to 100 under a 200-byte limit, so each of
// these characters counts as two bytes and none is split.
void FindConditionTest::textCleanUp_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("oneCondition");
    QTest::addColumn<QString>("left");
    QTest::newRow("code；name keeps the name") << "01；张三" << false << "张三";
    QTest::newRow("twice at most") << "a；b；c；d" << false << "c；d";
    QTest::newRow("before a question mark") << "张三?x" << false << "张三";
    QTest::newRow("after a semicolon") << "a;b" << false << "b";
    QTest::newRow("full-width question mark: one-condition window") << "张三？x" << true << "张三";
    QTest::newRow("full-width question mark: many conditions") << "张三？x" << false << "张三？x";
    QTest::newRow("a blank inside stays") << "张 " << false << "张 ";
    QTest::newRow("200 bytes, whole characters")
        << QString(150, QChar(0x5f20)) << false << QString(100, QChar(0x5f20));
}

// Compares the cleaned text for each row, and the flag chooses between the one-condition and the
// many-condition rules.
void FindConditionTest::textCleanUp()
{
    QFETCH(QString, typed);
    QFETCH(bool, oneCondition);
    QFETCH(QString, left);
    QCOMPARE(CleanFindText(typed, oneCondition), left);
}

// Builds a find window over three fields and adds two conditions. The second is refused until
// and/or is chosen, and then it is stored with " or " in front. Removing the first line also
// strips the joiner from the line that moves up.
void FindConditionTest::findWindowLines()
{
    ScriptedPrompter prompts;
    TKWFindForm find(QStringLiteral("快递记录"),
                     {element("CLIENT_NAME", "C", "T"),
                      element("STATUS", "C", "B", "未打单;已打单"),
                      element("CREATE_DATE", "D", "D")},
                     true);
    // The title is the caption passed in with the window's suffix added.
    QCOMPARE(find.windowTitle(), QStringLiteral("快递记录查找窗口"));
    find.show();
    QVERIFY(QTest::qWaitForWindowActive(&find));
    // F3 with no condition lines prompts instead of closing.
    QTest::keyClick(&find, Qt::Key_F3);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("没有查找表达式")});

    find.ChooseField(QStringLiteral("字段")); // every element here has that caption: the first
    find.ChooseRelation(QStringLiteral("相似"));
    find.SetValue(QStringLiteral("张"));
    QVERIFY(find.AddCondition());
    find.ChooseField(QStringLiteral("字段"));
    find.ChooseRelation(QStringLiteral("等于"));
    find.SetValue(QStringLiteral("李"));
    // A second line with neither and nor or chosen is refused, and the prompt explains why.
    QVERIFY(!find.AddCondition());
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("必须有一个查找逻辑")});
    find.ChooseOr(true);
    QVERIFY(find.AddCondition());
    // Only lines after the first carry a joiner. The display text uses captions and relation
    // words, not column names.
    QCOMPARE(find.Conditions(), (QStringList{QStringLiteral("CLIENT_NAME Like '%张%' ESCAPE '\\'"),
                                             QStringLiteral(" or CLIENT_NAME = '李'")}));
    QCOMPARE(find.DisplayText(), QStringLiteral(" 字段 相似 张 或着 字段 等于 李"));
    // The first line goes: the next one joins nothing.
    for (QListWidget* list : find.findChildren<QListWidget*>())
        if (list->accessibleName() == QStringLiteral("查找条件"))
            list->setCurrentRow(0);
    // The first line is current, so it is the one removed, and both the SQL list and the display
    // text change.
    find.RemoveSelected();
    QCOMPARE(find.Conditions(), QStringList{QStringLiteral("CLIENT_NAME = '李'")});
    QCOMPARE(find.DisplayText(), QStringLiteral(" 字段 等于 李"));
}

// Runs a find from the main form over three seeded clients and then asks for all data again. No
// prompt may appear at any point.
void FindConditionTest::mainWindowFind()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    int id = 0;
    for (const char* name : {"张三", "李四", "张五"})
        RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                             "CLIENT_NAME,STATUS) VALUES('%1','%2','未打单')")
                                  .arg(++id)
                                  .arg(QString::fromUtf8(name)));
    // The main form loads on construction, and RecordCount checks that all three rows are there.
    TMainForm main;
    main.show();
    QCOMPARE(main.Records()->RecordCount(), 3);
    // The handler is registered before the click because the click blocks inside the modal find
    // window. The handler fills the window and accepts it with its F3 button.
    OnNextModal("TKWFindForm", [](QWidget* w) {
        auto* find = static_cast<TKWFindForm*>(w);
        find->ChooseField(QStringLiteral("收件人"));
        find->ChooseRelation(QStringLiteral("相似"));
        find->SetValue(QStringLiteral("张"));
        QVERIFY(find->AddCondition());
        ButtonOf(find, QStringLiteral("确定[F3]"))->click();
    });
    ButtonOf(&main, QStringLiteral("查找F10"))->click();
    // "张三" and "张五" contain 张 and "李四" does not, so two rows remain.
    QCOMPARE(main.Records()->RecordCount(), 2);
    // The first 3D label on the main form shows the condition in display words.
    QVERIFY(main.findChildren<TKW3DLabel*>().first()->text().startsWith(
        QStringLiteral("查找条件： 收件人 相似 张")));
    // "全部数据" lists everything of the date range again.
    OnNextModal("TKWFindForm",
                [](QWidget* w) { ButtonOf(w, QStringLiteral("全部数据"))->click(); });
    // The "全部数据" button needs no condition and reloads all three rows.
    ButtonOf(&main, QStringLiteral("查找F10"))->click();
    QCOMPARE(main.Records()->RecordCount(), 3);
    QVERIFY(prompts.shown.isEmpty());
}

// Drives the single-condition find window, checks that it remembers the last field, then feeds its
// condition to ReloadQuery, which reports the row count through the prompter.
void FindConditionTest::simpleWindowAndReload()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    TFieldsData id = element("USE_ID", "C", "T");
    id.DisplayLabel = QStringLiteral("员工编号");
    TFieldsData state = element("STOP_RIGHT", "C", "B", "有效;停用");
    state.DisplayLabel = QStringLiteral("登陆权限");
    TKWFindSimpleForm find(QStringLiteral("用户"), {id, state}, true);
    QCOMPARE(find.windowTitle(), QStringLiteral("用户查找窗口"));
    find.show();
    QVERIFY(QTest::qWaitForWindowActive(&find));
    // The field list has the focus and its first field.
    QTest::keyClick(&find, Qt::Key_F3);
    // F3 with a field chosen but no relation is refused with the relation message.
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("必须有一个查找关系")});
    find.Input()->ChooseField(QStringLiteral("登陆权限"));
    QCOMPARE(find.Input()->RelationList()->count(), 4); // no "相似" for a value list
    find.Input()->ChooseRelation(QStringLiteral("等于"));
    find.Input()->SetValue(QStringLiteral("停用"));
    QTest::keyClick(&find, Qt::Key_F3);
    // With field, relation and value all set, F3 accepts the dialog, and Condition() holds the
    // fragment.
    QCOMPARE(find.result(), int(QDialog::Accepted));
    QCOMPARE(find.Condition().trimmed(), QStringLiteral("STOP_RIGHT = '停用'"));
    // Opened again, the last choice is still there.
    find.show();
    // The choice is still there because the window object keeps its state between shows.
    QCOMPARE(find.Input()->FieldList()->currentItem()->text(), QStringLiteral("登陆权限"));

    for (const char* user : {"('A01','甲','有效')", "('A02','乙','有效')"})
        RunSQL(kDatabaseName,
               QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,STOP_RIGHT) VALUES ") +
                   QString::fromUtf8(user));
    TKWQuery users;
    users.SQL = QStringLiteral("SELECT * FROM SYS_USER_TABLE");
    users.OpenData();
    // Both users are seeded with '有效', so the '停用' condition matches nothing, and ReloadQuery
    // prompts that no record was found.
    ReloadQuery(users, QStringLiteral("SELECT * FROM SYS_USER_TABLE WHERE ") + find.Condition() +
                           QStringLiteral(" ORDER BY USE_ID"));
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("没有找到符合条件的纪录")});
    // An empty result still leaves the query open.
    QVERIFY(users.Active() && users.IsEmpty());
    ReloadQuery(users, QStringLiteral("SELECT * FROM SYS_USER_TABLE  ORDER BY USE_ID"));
    // Without a condition both users come back and the count is prompted. The current row is the
    // first by USE_ID.
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("共找到 2 个符合条件的纪录")});
    QCOMPARE(users.FieldText(QStringLiteral("USE_ID")), QStringLiteral("A01"));
}

KWFAST_TEST_MAIN(FindConditionTest)
#include "tst_find_condition.moc"
