/*
 * Checks the client-field catalogue and what is built from it: the default rows written into an
 * empty database, the fixed list of field choices, the grid columns, the SQL each date-tree node
 * produces, and where the record editor puts each field. Most cases call pure functions on
 * DefaultCatalogue() or on hand-made rows. Only defaultCatalogueOnce and dateNodesRunOnTheEngine
 * open a TestDatabase, so their calls reach a real database. dateNodes is data-driven: each row of
 * dateNodes_data gives a node index, a today date, a find condition and the expected tail of the
 * statement.
 */
#include "data/connection.h"
#include "data/helpers.h"
#include "model/date_nodes.h"
#include "model/field_catalogue.h"
#include "records/editor_layout.h"
#include "test_database.h"

#include <QtTest>

class CatalogueTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultCatalogueOnce();
    void fieldChoices();
    void columnCatalogue();
    // Qt Test pairs this with dateNodes by the _data suffix and runs dateNodes once for each
    // newRow it adds.
    void dateNodes_data();
    void dateNodes();
    void dateNodesRunOnTheEngine();
    void editorLayout();
};

// EnsureDefaultCatalogue writes the default rows into an empty catalogue table. When a row is
// already there, a second call must succeed and add nothing.
void CatalogueTest::defaultCatalogueOnce()
{
    // Declared before any catalogue call, so its database exists for all of them.
    TestDatabase db;
    QVERIFY(EnsureDefaultCatalogue());
    QList<CatalogueRow> rows = ReadCatalogue();
    QCOMPARE(rows.size(), 14);
    QCOMPARE(rows.first().fieldName, QStringLiteral("CLIENT_ORDER_ID"));
    QCOMPARE(rows.last().fieldName, QStringLiteral("TEXT_NOTE"));
    // There are 14 rows, yet the last order is 22, so the default orders are not 1 to 14 and have
    // gaps between them.
    QCOMPARE(rows.last().order, 22);
    QCOMPARE(rows[7].findType, QStringLiteral("DT"));
    // A catalogue with rows is left as it is.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("DELETE FROM SYS_CLIENT_FIELD_TABLE WHERE FIELD_ORDER > 1")));
    // The delete leaves the single row with FIELD_ORDER 1. The call must keep that row as it is
    // rather than refill the table, hence the size of 1.
    QVERIFY(EnsureDefaultCatalogue());
    QCOMPARE(ReadCatalogue().size(), 1);
}

void CatalogueTest::fieldChoices()
{
    // The indices below fix the list's order. Nine text fields come first (index 8 is the ninth,
    // 160 wide), the date fields start at index 9, a Float sits at index 12, and the note is last
    // at index 26.
    const QList<FieldChoice>& choices = FieldChoices();
    QCOMPARE(choices.size(), 27);
    QCOMPARE(choices[0].caption, QStringLiteral("1字符字段"));
    QCOMPARE(choices[8].width, 160); // TEXT_FIELD9
    QCOMPARE(choices[9].fieldName, QStringLiteral("DATE_FIELD1"));
    QCOMPARE(choices[12].fieldType, QStringLiteral("Float"));
    QCOMPARE(choices[25].fieldName, QStringLiteral("CLIENT_EMPLOYEE_NAME"));
    QCOMPARE(choices[25].findType, QStringLiteral("DT"));
    QCOMPARE(choices[26].caption, QStringLiteral("备注字段"));
}

void CatalogueTest::columnCatalogue()
{
    // The 14 default rows become grid columns between one STATUS column in front and six fixed
    // columns behind them: 1 + 14 + 6 = 21. So columns[1] is the first catalogue row and
    // columns[12] the eleventh.
    const TFieldsDataArray columns = BuildColumnCatalogue(DefaultCatalogue());
    QCOMPARE(columns.size(), 1 + 14 + 6);
    QCOMPARE(columns[0].FieldName, QStringLiteral("STATUS"));
    // The choices of a pick column are one string with the values separated by semicolons.
    QCOMPARE(columns[0].Choices, QStringLiteral("未打单;已打单"));
    QCOMPARE(columns[0].FooterKind, QStringLiteral("合计"));
    // Catalogue columns carry an @-prefixed aggregate as their footer (@Count here, @Sum on the
    // money column), while STATUS carries a plain caption.
    QCOMPARE(columns[1].FooterKind, QStringLiteral("@Count")); // CLIENT_ORDER_ID
    QCOMPARE(columns[2].DataType, QStringLiteral("D"));
    QCOMPARE(columns[12].FieldName, QStringLiteral("FAST_MONEY"));
    QCOMPARE(columns[12].FooterKind, QStringLiteral("@Sum"));
    QCOMPARE(columns[12].DataType, QStringLiteral("N"));
    // The last column is one of the six fixed trailing ones, not a catalogue row.
    QCOMPARE(columns.last().DisplayLabel, QStringLiteral("修改日期"));
    // TypeLetter reduces a field type to one letter. Integer counts as numeric (N), and Memo
    // counts as character (C), the same as text.
    QCOMPARE(TypeLetter(QStringLiteral("Integer")), QStringLiteral("N"));
    QCOMPARE(TypeLetter(QStringLiteral("Memo")), QStringLiteral("C"));
}

void CatalogueTest::dateNodes_data()
{
    // Nodes 0 to 8 are all, last year, this year, last month, this month, last week, this week,
    // yesterday and today. Dates are written as MM/DD/YYYY.
    QTest::addColumn<int>("node");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("where");
    // A Wednesday in the middle of a month in a leap year. Last month's range must then end on
    // February 29, and the weeks can be checked against a known weekday.
    const QDate wednesday(2024, 3, 13);
    QTest::newRow("all") << 0 << wednesday << ""
                         << "";
    // Node 0 adds no date filter. A find condition alone still becomes a WHERE clause, and with
    // neither the statement has no WHERE at all.
    QTest::newRow("all with find") << 0 << wednesday << "STATUS = '未打单'"
                                   << " WHERE STATUS = '未打单'";
    QTest::newRow("last year") << 1 << wednesday << ""
                               << " WHERE F >= DATE '01/01/2023' AND F <= DATE '12/31/2023'";
    QTest::newRow("this year, leap") << 2 << wednesday << ""
                                     << " WHERE F >= DATE '01/01/2024' AND F <= DATE '12/31/2024'";
    QTest::newRow("last month") << 3 << wednesday << ""
                                << " WHERE F >= DATE '02/01/2024' AND F <= DATE '02/29/2024'";
    // Early in the month the 31 days are counted from ten days later.
    QTest::newRow("last month from the 1st of March")
        << 3 << QDate(2024, 3, 1) << ""
        << " WHERE F >= DATE '02/01/2024' AND F <= DATE '02/29/2024'";
    // Checked at both ends of March: the 1st and the 31st must give the same February range.
    QTest::newRow("last month from 31 March")
        << 3 << QDate(2024, 3, 31) << ""
        << " WHERE F >= DATE '02/01/2024' AND F <= DATE '02/29/2024'";
    // In January, last month wraps back to December of the previous year.
    QTest::newRow("last month in January")
        << 3 << QDate(2024, 1, 5) << ""
        << " WHERE F >= DATE '12/01/2023' AND F <= DATE '12/31/2023'";
    QTest::newRow("this month") << 4 << wednesday << ""
                                << " WHERE F >= DATE '03/01/2024' AND F <= DATE '03/31/2024'";
    // From a Wednesday, last week is the whole Monday-to-Sunday week before the current one, not
    // the seven days before today.
    QTest::newRow("last week") << 5 << wednesday << ""
                               << " WHERE F >= DATE '03/04/2024' AND F <= DATE '03/10/2024'";
    // On a Sunday the current week still starts on the Monday six days earlier, so weeks run
    // Monday to Sunday.
    QTest::newRow("this week from Sunday")
        << 6 << QDate(2024, 3, 17) << ""
        << " WHERE F >= DATE '03/11/2024' AND F <= DATE '03/17/2024'";
    // With a find condition, the date part is joined by AND and put in brackets, even for a
    // single-day node. Without one (as in "today"), the date part stands alone with no brackets.
    QTest::newRow("yesterday with find") << 7 << wednesday << "A = 1"
                                         << " WHERE A = 1 AND (F = DATE '03/12/2024')";
    QTest::newRow("today") << 8 << wednesday << ""
                           << " WHERE F = DATE '03/13/2024'";
    QTest::newRow("range with find")
        << 4 << wednesday << "A = 1"
        << " WHERE A = 1 AND (F >= DATE '03/01/2024' AND F <= DATE '03/31/2024')";
}

void CatalogueTest::dateNodes()
{
    QFETCH(int, node);
    QFETCH(QDate, today);
    QFETCH(QString, condition);
    QFETCH(QString, where);
    // DateNodeStatement returns the whole SELECT over KW_CLIENT_TABLE. Each data row gives only
    // the text after the table name.
    QCOMPARE(DateNodeStatement(node, QStringLiteral("F"), condition, today),
             QStringLiteral("SELECT * FROM KW_CLIENT_TABLE") + where);
}

// Runs the generated statements on the database engine itself, so the DATE literals in MM/DD/YYYY
// form must be ones the engine parses. The three records fall on February 29, the 1st of March and
// the chosen today.
void CatalogueTest::dateNodesRunOnTheEngine()
{
    TestDatabase db;
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                                 "CREATE_DATE) VALUES('1','2024-02-29'),"
                                                 "('2','2024-03-01'),('3','2024-03-13')")));
    // The node's statement is wrapped as a derived table, so COUNT(*) counts exactly the rows that
    // node would show. The find condition is empty, so only the date part filters.
    auto count = [](int node) {
        return GetSQLNumber(kDatabaseName,
                            QStringLiteral("SELECT COUNT(*) FROM (%1) AS node")
                                .arg(DateNodeStatement(node, QStringLiteral("CREATE_DATE"),
                                                       QString(), QDate(2024, 3, 13))));
    };
    // Tracing the three dates: all gives 3, last month keeps only the leap day (1), this month
    // keeps the 1st and today (2), and today keeps one record (1).
    QCOMPARE(count(0), 3.0);
    QCOMPARE(count(3), 1.0);
    QCOMPARE(count(4), 2.0);
    QCOMPARE(count(8), 1.0);
    // Nine names, the same count as the indices 0 to 8 used above.
    QCOMPARE(DateNodeNames().size(), 9);
}

namespace {
// Looks a field's placement up by name, or returns nullptr when the layout has none, so a test can
// check that a field was left out. The pointer points into the list and is only valid until that
// list is assigned again.
const EditorPlacement* placed(const QList<EditorPlacement>& layout, const char* field)
{
    for (const EditorPlacement& p : layout)
        if (p.fieldName == QLatin1String(field))
            return &p;
    return nullptr;
}
// A catalogue row whose field name and caption are the same text, typed String, with the find type
// defaulting to T and both numeric members zero.
CatalogueRow catalogueRow(int order, const char* field, const char* find = "T")
{
    return {order,
            QString::fromLatin1(field),
            QString::fromLatin1(field),
            QStringLiteral("String"),
            QString::fromLatin1(find),
            0,
            0,
            QString()};
}
} // namespace

void CatalogueTest::editorLayout()
{
    // The default catalogue fills rows 1 to 3: the address moves up into row 4
    // and the note follows into row 5.
    QList<EditorPlacement> layout = ComputeEditorLayout(DefaultCatalogue());
    // Places run four to a row, in columns at x = 63, 264, 465 and 666 (201 apart). Each control
    // is 135 wide and 20 high, and row r sits at y = 10 + 20·(r − 1). Place 12 is therefore row 3,
    // column 4: (666, 50).
    QCOMPARE(placed(layout, "CLIENT_ORDER_ID")->control, QRect(63, 10, 135, 20));
    QCOMPARE(placed(layout, "CLIENT_NAME")->control, QRect(465, 10, 135, 20)); // place 3
    QCOMPARE(placed(layout, "FAST_MONEY")->control, QRect(666, 50, 135, 20));  // place 12
    // The control kind differs by field: the money field gets number, TEXT_FIELD2 gets pick, and
    // the order date gets date.
    QCOMPARE(placed(layout, "FAST_MONEY")->kind, QStringLiteral("number"));
    QCOMPARE(placed(layout, "TEXT_FIELD2")->kind, QStringLiteral("pick"));
    QCOMPARE(placed(layout, "CLIENT_ORDER_DATE")->kind, QStringLiteral("date"));
    // The address and the note span the whole grid: from x 63 to the fourth column's right edge at
    // 666 + 135 = 801, a width of 738. Row 4 is y 70.
    QCOMPARE(placed(layout, "CLIENT_ADD")->control, QRect(63, 70, 738, 20));
    QCOMPARE(placed(layout, "TEXT_NOTE")->control, QRect(63, 90, 738, 20));
    // A label is anchored two pixels left of its control and four pixels below its top: (63 − 2,
    // 90 + 4).
    QCOMPARE(placed(layout, "TEXT_NOTE")->label, QPoint(61, 94));

    // Few fields: widening over free neighbours, address into row 2, note into row 3.
    layout =
        ComputeEditorLayout({catalogueRow(1, "CLIENT_ORDER_ID"), catalogueRow(2, "CLIENT_NAME"),
                             catalogueRow(21, "CLIENT_ADD"), catalogueRow(26, "TEXT_NOTE"),
                             catalogueRow(9, "FAST_NAME", "T")});
    // CLIENT_NAME at place 2 (x 264) stretches over the free places 3 and 4 to the row's right
    // edge: 801 − 264 = 537.
    QCOMPARE(placed(layout, "CLIENT_NAME")->control.width(), 537);
    QVERIFY(!placed(layout, "FAST_NAME")); // typed freely is no kind a courier has
    // Only row 1 is used, so the address rises to row 2 (y 30) and the note follows in row 3 (y
    // 50).
    QCOMPARE(placed(layout, "CLIENT_ADD")->control.top(), 30);
    QCOMPARE(placed(layout, "TEXT_NOTE")->control.top(), 50);

    // Places 1 … 6 only: place 6 widens over 7 and 8, the address goes to row 3, the note to row 4.
    QList<CatalogueRow> six{catalogueRow(21, "CLIENT_ADD"), catalogueRow(26, "TEXT_NOTE")};
    const char* sixFields[] = {"CLIENT_ORDER_ID", "CLIENT_NAME", "CLIENT_PHONE",
                               "CLIENT_POSTCODE", "FAST_ID",     "TEXT_FIELD1"};
    for (int n = 1; n <= 6; ++n)
        six << catalogueRow(n, sixFields[n - 1]);
    layout = ComputeEditorLayout(six);
    // FAST_ID at place 5 keeps its 135 because place 6 is taken. TEXT_FIELD1 at place 6 (x 264)
    // widens over the free places 7 and 8 to 537.
    QCOMPARE(placed(layout, "FAST_ID")->control.width(), 135);
    QCOMPARE(placed(layout, "TEXT_FIELD1")->control.width(), 537);
    // Rows 1 and 2 are used, so the address takes row 3 (y 50) and the note row 4 (y 70).
    QCOMPARE(placed(layout, "CLIENT_ADD")->control.top(), 50);
    QCOMPARE(placed(layout, "TEXT_NOTE")->control.top(), 70);

    // Rows 2 and 3 empty, rows 4 and 5 used: the address goes to row 2, the note to the address
    // line.
    QList<CatalogueRow> low{catalogueRow(1, "CLIENT_ORDER_ID"), catalogueRow(13, "CLIENT_NAME"),
                            catalogueRow(17, "CLIENT_PHONE"), catalogueRow(21, "CLIENT_ADD"),
                            catalogueRow(26, "TEXT_NOTE")};
    layout = ComputeEditorLayout(low);
    QCOMPARE(placed(layout, "CLIENT_ADD")->control.top(), 30);
    // y 110 is row 6 (10 + 20·5). This is the line the address keeps in the full case below. Rows
    // 4 and 5 are taken here, so the note cannot sit directly under the address in row 3.
    QCOMPARE(placed(layout, "TEXT_NOTE")->control.top(), 110);

    // A full row 5 keeps the address on its line; the note follows it there.
    QList<CatalogueRow> full{catalogueRow(1, "CLIENT_ORDER_ID")};
    // Orders 2 to 20 all get TEXT_FIELD1 rows, so places 1 to 20 fill five rows.
    for (int n = 2; n <= 20; ++n)
        full << catalogueRow(n, "TEXT_FIELD1");
    // Index 1 held order 2. Overwriting it leaves place 2 free and puts CLIENT_PHONE on place 5,
    // which the TEXT_FIELD1 row of order 5 also holds.
    full[1] = catalogueRow(5, "CLIENT_PHONE");
    full << catalogueRow(21, "CLIENT_ADD") << catalogueRow(26, "TEXT_NOTE");
    layout = ComputeEditorLayout(full);
    // Five full rows leave the address on row 6 (y 110), and the note follows on row 7 (y 130).
    QCOMPARE(placed(layout, "CLIENT_ADD")->control.top(), 110);
    QCOMPARE(placed(layout, "TEXT_NOTE")->control.top(), 130);
    // Place 6 is taken, so CLIENT_PHONE has no free neighbour to widen over and stays 135 wide.
    QCOMPARE(placed(layout, "CLIENT_PHONE")->control.width(), 135);
}

// Expands to a main() that creates the application object and runs every private slot of
// CatalogueTest.
QTEST_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
