/*
 * Checks the waybill-number rules from both ends. Table rows drive the check-digit function, the
 * validation of a number against a pattern and check kind, the step to the next number and the
 * refusal of unusable rules, each compared to an exact value or message. Two more cases go through
 * the main form's record set on a test database, with a scripted prompter collecting every message
 * shown. They check that a save is refused when the number breaks its courier's rule, or when
 * another record of the same courier already holds it. Each database case points AppGlobals at the
 * test database, builds TMainForm, then clears start-up prompts before acting.
 */
#include "app/main_form.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "model/waybill_numbers.h"
#include "scripted_prompter.h"
#include "session/app_globals.h"
#include "test_database.h"

#include <QtTest>

// Lets CheckDigitKind be a data column, since QTest keeps row values as QVariant.
Q_DECLARE_METATYPE(CheckDigitKind)

class WaybillNumbersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checkDigits_data();
    void checkDigits();
    void numbersAgainstRules_data();
    void numbersAgainstRules();
    void nextNumber_data();
    void nextNumber();
    void rulesThatCannotWork_data();
    void rulesThatCannotWork();
    void recordSavedOnlyWithAValidNumber();
    void numberOfAnotherRecordIsRefused();
};

void WaybillNumbersTest::checkDigits_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<CheckDigitKind>("kind");
    QTest::addColumn<QString>("digit");

    // Published examples: RA473124829GB, the Luhn 7992739871-3.
    QTest::newRow("S10") << "47312482" << CheckDigitKind::UpuS10 << "9";
    // With weights 8,6,4,2,3,5,9,7 the row above sums 32+42+12+2+6+20+72+14 = 200, 200 mod 11 = 2
    // and 11 - 2 = 9; here the sum is 0, and 11 - 0 = 11 is written as 5.
    QTest::newRow("S10, 11 - 0 gives 5") << "00000000" << CheckDigitKind::UpuS10 << "5";
    // Only the 6 counts, at weight 2: 12 mod 11 = 1, and 11 - 1 = 10 is written as 0.
    QTest::newRow("S10, 11 - 1 gives 0") << "00060000" << CheckDigitKind::UpuS10 << "0";
    // Seven digits are not an S10 serial, so no digit comes back and the row compares against an
    // empty string.
    QTest::newRow("S10 wants 8 digits") << "1234567" << CheckDigitKind::UpuS10 << "";
    QTest::newRow("Luhn") << "7992739871" << CheckDigitKind::Luhn << "3";
    // A lone 0 gives a digit sum of 0, already a multiple of ten, so the check digit is 0 rather
    // than 10.
    QTest::newRow("Luhn, sum already a ten") << "0" << CheckDigitKind::Luhn << "0";
    // 1234567 = 7 × 176366 + 5, so the expected digit is the serial's remainder mod 7.
    QTest::newRow("mod 7") << "1234567" << CheckDigitKind::Mod7 << "5";
    QTest::newRow("none") << "123" << CheckDigitKind::None << "";
}

void WaybillNumbersTest::checkDigits()
{
    QFETCH(QString, serial);
    QFETCH(CheckDigitKind, kind);
    QFETCH(QString, digit);

    // An empty optional becomes an empty string, so rows expecting no digit compare equal.
    const std::optional<QChar> check = CheckDigitFor(serial, kind);
    QCOMPARE(check ? QString(*check) : QString(), digit);
}

void WaybillNumbersTest::numbersAgainstRules_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<CheckDigitKind>("kind");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("problem");

    // In these patterns 9 stands for a digit and A for a capital letter, as the rows show; other
    // characters such as CN must appear as written.
    const QString s10 = QStringLiteral("AA999999999CN");
    QTest::newRow("EMS number") << s10 << CheckDigitKind::UpuS10 << "EA473124829CN"
                                << "";
    // The last digit is the check: 47312482 needs 9, so ending in 8 brings the check-digit message
    // rather than the pattern message.
    QTest::newRow("EMS check digit wrong")
        << s10 << CheckDigitKind::UpuS10 << "EA473124828CN"
        << "快递单号 EA473124828CN 的校验位不对(单号规则:AA999999999CN，校验方式：S10(EMS))";
    // Letters are not upper-cased before matching; the mismatch message names both the pattern and
    // the check kind.
    QTest::newRow("lower-case letters") << s10 << CheckDigitKind::UpuS10 << "ea473124829CN"
                                        << "快递单号 ea473124829CN 不符合本快递的单号规则"
                                           "(AA999999999CN，校验方式：S10(EMS))";
    QTest::newRow("prefix and length, no check")
        << "SF999999999999" << CheckDigitKind::None << "SF123456789012"
        << "";
    QTest::newRow("one digit short") << "SF999999999999" << CheckDigitKind::None << "SF12345678901"
                                     << "快递单号 SF12345678901 不符合本快递的单号规则"
                                        "(SF999999999999，校验方式：无)";
    QTest::newRow("another prefix") << "SF999999999999" << CheckDigitKind::None << "JD123456789012"
                                    << "快递单号 JD123456789012 不符合本快递的单号规则"
                                       "(SF999999999999，校验方式：无)";
    // Ten 9s with Luhn make the last digit the check: 799273987 needs 5, not 1, so the check-digit
    // message comes back.
    QTest::newRow("Luhn digits") << "9999999999" << CheckDigitKind::Luhn << "7992739871"
                                 << "快递单号 7992739871 的校验位不对(单号规则:9999999999，"
                                    "校验方式：模10(Luhn))";
    QTest::newRow("Luhn valid") << "99999999999" << CheckDigitKind::Luhn << "79927398713"
                                << "";
    // YT plus eight 9s gives a seven-digit serial and its mod 7 check: 1234567, then 5.
    QTest::newRow("mod 7 valid") << "YT99999999" << CheckDigitKind::Mod7 << "YT12345675"
                                 << "";
    // An empty pattern sets no rule, so any text passes.
    QTest::newRow("no rule takes anything") << "" << CheckDigitKind::None << "随便"
                                            << "";
    // An empty number is not judged at all.
    QTest::newRow("no number yet") << s10 << CheckDigitKind::UpuS10 << ""
                                   << "";
}

void WaybillNumbersTest::numbersAgainstRules()
{
    QFETCH(QString, pattern);
    QFETCH(CheckDigitKind, kind);
    QFETCH(QString, number);
    QFETCH(QString, problem);

    QCOMPARE(WaybillNumberProblem(number, {pattern, kind}), problem);
}

void WaybillNumbersTest::nextNumber_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<CheckDigitKind>("kind");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("next"); // empty: none

    // The serial 47312482 steps to 47312483, whose weighted sum is 207; 207 mod 11 = 9 and 11 - 9
    // = 2, giving ...832CN.
    QTest::newRow("EMS, check digit follows")
        << "AA999999999CN" << CheckDigitKind::UpuS10 << "EA473124829CN"
        << "EA473124832CN";
    // The digit places count as one number, so 0199 + 1 carries into 0200 and the prefix stays.
    QTest::newRow("carry over") << "SF9999" << CheckDigitKind::None << "SF0199"
                                << "SF0200";
    // Going past 9999 would need a fifth digit place, so there is no next number.
    QTest::newRow("last of the range") << "SF9999" << CheckDigitKind::None << "SF9999"
                                       << "";
    // The Luhn serial 7992739871 becomes 7992739872, whose check digit is 1.
    QTest::newRow("Luhn") << "99999999999" << CheckDigitKind::Luhn << "79927398713"
                          << "79927398721";
    // A number that fails its own check is not stepped from.
    QTest::newRow("a broken number has no next")
        << "AA999999999CN" << CheckDigitKind::UpuS10 << "EA473124828CN"
        << "";
    // The hyphen stays in place while the digits on both sides form one counter: 199 + 1 = 200.
    QTest::newRow("digits apart in the pattern") << "9-99" << CheckDigitKind::None << "1-99"
                                                 << "2-00";
}

void WaybillNumbersTest::nextNumber()
{
    QFETCH(QString, pattern);
    QFETCH(CheckDigitKind, kind);
    QFETCH(QString, number);
    QFETCH(QString, next);

    const WaybillNumberRule rule{pattern, kind};
    QCOMPARE(NextWaybillNumber(number, rule).value_or(QString()), next);
    // Every number produced must also pass its own rule, so stepping and checking agree.
    if (!next.isEmpty())
        QCOMPARE(WaybillNumberProblem(next, rule), QString());
}

void WaybillNumbersTest::rulesThatCannotWork_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<CheckDigitKind>("kind");
    QTest::addColumn<QString>("problem");

    QTest::newRow("sound") << "AA999999999CN" << CheckDigitKind::UpuS10 << "";
    // A rule with no 9 has no digit places to check or count.
    QTest::newRow("no digits") << "SFAAAA" << CheckDigitKind::None
                               << "单号规则里没有数字位(用9表示一位数字)";
    // With a single digit place, the check digit would leave no serial to compute it from.
    QTest::newRow("a check digit alone")
        << "SF9" << CheckDigitKind::Luhn << "有校验位的单号规则至少要有两位数字";
    // S10 needs nine digit places, eight for the serial and one for the check; eight 9s are
    // refused.
    QTest::newRow("S10 of the wrong length")
        << "AA99999999CN" << CheckDigitKind::UpuS10
        << "S10(EMS)单号是8位序号加1位校验位,单号规则里应有9个9,如 AA999999999CN";
}

void WaybillNumbersTest::rulesThatCannotWork()
{
    QFETCH(QString, pattern);
    QFETCH(CheckDigitKind, kind);
    QFETCH(QString, problem);

    QCOMPARE(RuleProblem({pattern, kind}), problem);
}

// The main list's record set refuses a record whose number breaks its
// courier's rule, with the rule named; the import saves through it too.
void WaybillNumbersTest::recordSavedOnlyWithAValidNumber()
{
    TestDatabase db;
    QVERIFY(db.ok());
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    // The courier row carries the rule in NUMBER_PATTERN and NUMBER_CHECK, the check named by the
    // same text the messages show; in this table FAST_ID is the courier's key, not a waybill
    // number.
    QVERIFY(
        RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_FAST_NAME_TABLE(FAST_ID,FAST_NAME,"
                                             "FAST_DEFAULT,NUMBER_PATTERN,NUMBER_CHECK) VALUES("
                                             "'E','邮政EMS','否','AA999999999CN','S10(EMS)')")));
    TMainForm main;
    main.show();
    main.LoadDateNode(0);
    // Drops the prompts from opening the form, so later comparisons see only this test's messages.
    prompts.takeTexts();
    TKWQuery* records = main.Records();
    // A failed append aborts silently, so the prompts collected so far become the failure text.
    try {
        records->AppendData();
    } catch (const SilentAbort&) {
        QFAIL(qPrintable(prompts.takeTexts().join(QLatin1Char('|'))));
    }
    records->SetFieldText(QStringLiteral("CLIENT_NAME"), QStringLiteral("张三"));
    records->SetFieldText(QStringLiteral("FAST_NAME"), QStringLiteral("邮政EMS"));
    // In the record table FAST_ID holds the waybill number; this one has a wrong check digit.
    records->SetFieldText(QStringLiteral("FAST_ID"), QStringLiteral("EA473124828CN"));
    // SaveData shows the problem through the prompter, then throws SilentAbort.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, records->SaveData());
    QCOMPARE(prompts.takeTexts(),
             QStringList{QStringLiteral("快递单号 EA473124828CN 的校验位不对(单号规则:"
                                        "AA999999999CN，校验方式：S10(EMS))")});
    // The refused record stays in editing, so the number can be corrected and saved again.
    QVERIFY(records->Editing());
    records->SetFieldText(QStringLiteral("FAST_ID"), QStringLiteral("EA473124829CN"));
    records->SaveData();
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT FAST_ID FROM KW_CLIENT_TABLE")),
             QStringLiteral("EA473124829CN"));
}

// One number, one parcel: a number new or changed on a record, or a record
// moved to a courier whose other record holds its number, is refused,
// naming that record. Duplicates stored before stay as they are.
void WaybillNumbersTest::numberOfAnotherRecordIsRefused()
{
    TestDatabase db;
    QVERIFY(db.ok());
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    // K1 holds N1 at the first courier, and K2 and K3 already share DUP; K4 holds N1 at a second
    // courier, which is allowed because numbers clash only within one courier.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_ORDER_ID,"
                                  "CLIENT_NAME,FAST_NAME,FAST_ID,STATUS) VALUES"
                                  "('K1','D1','张三','甲快递','N1','未打单'),"
                                  "('K2','','','甲快递','DUP','未打单'),"
                                  "('K3','','','甲快递','DUP','未打单'),"
                                  "('K4','','','乙快递','N1','未打单')")));
    TMainForm main;
    main.show();
    main.LoadDateNode(0);
    prompts.takeTexts();
    TKWQuery* records = main.Records();
    // Selects the row whose CLIENT_RECORD_ID matches key; with no match the current row stays.
    const auto goTo = [records](const char* key) {
        for (int row = 0; row < records->RecordCount(); ++row)
            if (records->CellText(row, records->FieldIndex(QStringLiteral("CLIENT_RECORD_ID"))) ==
                QLatin1String(key))
                records->SetRecNo(row);
    };
    // The refusal names K1 by record id, order id D1 and recipient.
    const QStringList heldByK1{QStringLiteral(
        "快递单号 N1 已用于快件记录 K1（订单编号 D1，收件人 张三），同一快递的快递单号不能重复")};

    records->AppendData();
    records->SetFieldText(QStringLiteral("CLIENT_NAME"), QStringLiteral("李四"));
    records->SetFieldText(QStringLiteral("FAST_NAME"), QStringLiteral("甲快递"));
    // The surrounding spaces are ignored: ' N1 ' still clashes with K1, and the message shows N1.
    records->SetFieldText(QStringLiteral("FAST_ID"), QStringLiteral(" N1 "));
    QVERIFY_THROWS_EXCEPTION(SilentAbort, records->SaveData());
    QCOMPARE(prompts.takeTexts(), heldByK1);
    // N5 is free at this courier, so the save goes through.
    records->SetFieldText(QStringLiteral("FAST_ID"), QStringLiteral("N5"));
    records->SaveData();

    // An old duplicate keeps its number through other changes.
    goTo("K2");
    // K2 keeps DUP, which K3 also holds, yet saving another field raises nothing because the
    // number itself did not change.
    records->EditData();
    records->SetFieldText(QStringLiteral("CLIENT_NAME"), QStringLiteral("王五"));
    records->SaveData();
    QVERIFY(prompts.takeTexts().isEmpty());
    // Changed to a number held, or moved to the courier of a record that holds it.
    records->EditData();
    // Now the number changes, so it is checked and K1's N1 is found.
    records->SetFieldText(QStringLiteral("FAST_ID"), QStringLiteral("N1"));
    QVERIFY_THROWS_EXCEPTION(SilentAbort, records->SaveData());
    QCOMPARE(prompts.takeTexts(), heldByK1);
    // Cancel drops the refused edit before moving to another row.
    records->CancelData();
    goTo("K4");
    records->EditData();
    // Only the courier changes: K4's N1 stays the same but now meets K1 under one courier.
    records->SetFieldText(QStringLiteral("FAST_NAME"), QStringLiteral("甲快递"));
    QVERIFY_THROWS_EXCEPTION(SilentAbort, records->SaveData());
    QCOMPARE(prompts.takeTexts(), heldByK1);
    records->CancelData();
    // K1 and K4 still hold N1, so neither refused save was written.
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE "
                                                       "WHERE FAST_ID = 'N1'")),
             QStringLiteral("2"));
}

QTEST_MAIN(WaybillNumbersTest)
#include "tst_waybill_numbers.moc"
