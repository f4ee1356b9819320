/*
 * Checks the address reader against blocks of text as operators paste them. readsTheParts hands
 * each text to ParseAddress and compares seven parts in a fixed order. fillsTheRecordFields passes
 * the text through ReadAddressBlock and then RecordFieldsOf, and compares the field=value pairs in
 * the order they come back. replacesTheReceiverWhole builds the fields an editor shows, with their
 * current values and widths, and gives them with the read block to PlanReceiverFill. It then
 * compares the planned changes, the notes for the operator and whether anything already held is
 * overwritten. Each _data function feeds its test once per row, by Qt Test's naming rule.
 */
#include "model/address_fill.h"
#include "model/address_parse.h"

#include <QtTest>

// Address recognition over blocks as operators paste them: every part right,
// and what the text does not say left empty.
class AddressParseTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsTheParts_data();
    void readsTheParts();
    void fillsTheRecordFields_data();
    void fillsTheRecordFields();
    void replacesTheReceiverWhole_data();
    void replacesTheReceiverWhole();
};

void AddressParseTest::readsTheParts_data()
{
    QTest::addColumn<QString>("text");
    // The order of this list must match the order in which readsTheParts builds its result; an
    // empty string means the text does not state that part.
    QTest::addColumn<QStringList>(
        "expected"); // name, phone, postcode, province, city, district, detail

    // Each part is converted from UTF-8 so the Chinese literals compare equal to what the parser
    // returns; a row must give exactly seven parts or the list comparison fails on length alone.
    auto row = [](const char* title, const char* text, std::initializer_list<const char*> parts) {
        QStringList expected;
        for (const char* p : parts)
            expected << QString::fromUtf8(p);
        QTest::newRow(title) << QString::fromUtf8(text) << expected;
    };
    // Labels such as 收件人 and 手机号码 are not part of any value, the spaced mobile becomes eleven
    // digits, and the six digits after 邮编 leave the detail for the postcode.
    row("labels on lines, spaced mobile, postcode after 邮编",
        "收件人：李娜\n手机号码：139 1234 5678\n详细地址：广东省广州市天河区天河路385号 邮编510620",
        {"李娜", "13912345678", "510620", "广东省", "广州市", "天河区", "天河路385号"});
    // Dashes inside a mobile are dropped, so 138-0013-8000 reads as 13800138000.
    row("name, dashed mobile, address", "张三 138-0013-8000 广东省深圳市南山区科技园南路18号",
        {"张三", "13800138000", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    // Name, phone and address may come in any order, and full-width commas separate pieces as
    // spaces do.
    row("address first, then phone and name", "广东省深圳市南山区科技园南路18号，13800138000，张三",
        {"张三", "13800138000", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    row("phone first, full-width separators", "13800138000；王芳；浙江省杭州市西湖区文三路90号",
        {"王芳", "13800138000", "", "浙江省", "杭州市", "西湖区", "文三路90号"});
    // Short division names separated by blanks are completed, 广东 to 广东省 and 深圳 to 深圳市.
    row("short names with blanks", "刘洋 广东 深圳 南山区 科技园南路18号 13800138000",
        {"刘洋", "13800138000", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    // A missing province is filled in from the city, here 浙江省 from 杭州市.
    row("province missing", "陈静 13912345678 杭州市西湖区文三路90号",
        {"陈静", "13912345678", "", "浙江省", "杭州市", "西湖区", "文三路90号"});
    // A municipality fills province and city with the same name, whether written with 市, without
    // it, or twice.
    row("municipality with 市", "赵敏,13512345678,北京市海淀区中关村大街27号",
        {"赵敏", "13512345678", "", "北京市", "北京市", "海淀区", "中关村大街27号"});
    row("municipality without 市", "赵敏 13512345678 北京海淀区中关村大街27号",
        {"赵敏", "13512345678", "", "北京市", "北京市", "海淀区", "中关村大街27号"});
    row("municipality twice, as shops write it",
        "上海市上海市浦东新区世纪大道100号 黄强 13712345678",
        {"黄强", "13712345678", "", "上海市", "上海市", "浦东新区", "世纪大道100号"});
    // A road named after another place leaves the stated city and district as they are.
    row("road named after another city", "杨磊 13612345678 广东省广州市越秀区中山路100号",
        {"杨磊", "13612345678", "", "广东省", "广州市", "越秀区", "中山路100号"});
    // When the text after the city begins like a district's name but is a road, no district is
    // taken and the whole road stays in the detail.
    row("road named after a city, no district", "杨磊 13612345678 广州市中山五路100号",
        {"杨磊", "13612345678", "", "广东省", "广州市", "", "中山五路100号"});
    row("road named after the district", "周杰 13612345678 广州天河北路233号",
        {"周杰", "13612345678", "", "广东省", "广州市", "", "天河北路233号"});
    // Landlines come out as area code, dash, number: (010)6275 1234 loses its brackets and blank
    // and reads 010-62751234.
    row("landline with area code", "王五 0755-86001234 深圳市福田区深南大道6008号",
        {"王五", "0755-86001234", "", "广东省", "深圳市", "福田区", "深南大道6008号"});
    row("landline in brackets, three-digit area", "王五 (010)6275 1234 北京市朝阳区建国路1号",
        {"王五", "010-62751234", "", "北京市", "北京市", "朝阳区", "建国路1号"});
    // The +86 country prefix is dropped from the mobile.
    row("+86 mobile", "收货人: 孙丽\n电话: +86 186 1234 5678\n地址: 江苏省南京市玄武区中山路1号",
        {"孙丽", "18612345678", "", "江苏省", "南京市", "玄武区", "中山路1号"});
    // A city without a county level leaves the district empty, the 街道 stays in the detail, and six
    // trailing digits become the postcode.
    row("city without county level", "林峰 13912345678 广东省东莞市南城街道鸿福路88号 523000",
        {"林峰", "13912345678", "523000", "广东省", "东莞市", "", "南城街道鸿福路88号"});
    row("county-level city the province governs directly",
        "湖北省仙桃市仙桃大道1号 王芳 13912345678",
        {"王芳", "13912345678", "", "湖北省", "仙桃市", "", "仙桃大道1号"});
    row("city without county level, short", "林峰 13912345678 东莞南城街道鸿福路88号",
        {"林峰", "13912345678", "", "广东省", "东莞市", "", "南城街道鸿福路88号"});
    // The short 凉山州 is expanded to the prefecture's full name, and the county-level 西昌市 under it
    // goes to the district.
    row("autonomous prefecture, short province",
        "吉克阿依 15912345678 四川 凉山州 西昌市 航天大道三段",
        {"吉克阿依", "15912345678", "", "四川省", "凉山彝族自治州", "西昌市", "航天大道三段"});
    row("autonomous region short", "韦小宝 15912345678 广西南宁市青秀区民族大道100号",
        {"韦小宝", "15912345678", "", "广西壮族自治区", "南宁市", "青秀区", "民族大道100号"});
    row("内蒙古 short", "巴特尔 15912345678 内蒙古呼和浩特市新城区新华大街1号",
        {"巴特尔", "15912345678", "", "内蒙古自治区", "呼和浩特市", "新城区", "新华大街1号"});
    // A province with nothing below it leaves city and district empty.
    row("province alone", "韦小宝 15912345678 广西 某某路3号",
        {"韦小宝", "15912345678", "", "广西壮族自治区", "", "", "某某路3号"});
    row("county named like its city", "王磊 13912345678 湖南省长沙市长沙县星沙大道1号",
        {"王磊", "13912345678", "", "湖南省", "长沙市", "长沙县", "星沙大道1号"});
    // A county-level city given without its city gets that city filled in above it.
    row("county-level city, city left out", "王磊 13912345678 辽宁省兴城市兴海路1号",
        {"王磊", "13912345678", "", "辽宁省", "葫芦岛市", "兴城市", "兴海路1号"});
    // A name glued to the start or end of the address, with no separator, is still split off.
    row("name glued before the address", "张三广东省深圳市南山区科技园南路18号 13800138000",
        {"张三", "13800138000", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    row("name glued after the house number", "广东省深圳市南山区科技园南路18号张三 13800138000",
        {"张三", "13800138000", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    // A district name that several cities share is kept, but no province or city is guessed from
    // it.
    row("district alone, shared by several cities", "李四 13800138000 朝阳区建国路1号",
        {"李四", "13800138000", "", "", "", "朝阳区", "建国路1号"});
    row("no division at all", "李四 13800138000 建国路1号",
        {"李四", "13800138000", "", "", "", "", "建国路1号"});
    row("title instead of a given name", "王先生 13800138000 浙江省杭州市西湖区文三路90号",
        {"王先生", "13800138000", "", "浙江省", "杭州市", "西湖区", "文三路90号"});
    // Detail given in several pieces is joined with single spaces in the order written.
    row("detail over several pieces",
        "浙江省 杭州市 西湖区 文三路90号 东部软件园 3号楼 陈静 13912345678",
        {"陈静", "13912345678", "", "浙江省", "杭州市", "西湖区", "文三路90号 东部软件园 3号楼"});
    // When a short county name fits two counties of the city, none is chosen and the text stays in
    // the detail.
    row("short county shared by two counties of the city, not guessed",
        "马丽 13912345678 甘肃省临夏州临夏文化路671号",
        {"马丽", "13912345678", "", "甘肃省", "临夏回族自治州", "", "临夏文化路671号"});
    row("short county before a numbered road", "王磊 13912345678 新疆阿勒泰地区哈巴河二七路216号",
        {"王磊", "13912345678", "", "新疆维吾尔自治区", "阿勒泰地区", "哈巴河县", "二七路216号"});
    // Full-width digits and dash are read as ASCII, and the extension after 转 is kept behind a
    // dash.
    row("full-width digits, extension kept",
        "王五　电话：０７５５－８６００１２３４转８０１　深圳市南山区深南大道9996号",
        {"王五", "0755-86001234-801", "", "广东省", "深圳市", "南山区", "深南大道9996号"});
    row("rare surname after the house number",
        "浙江省杭州市西湖区文三路90号 3栋501室 澹娜 13912345678",
        {"澹娜", "13912345678", "", "浙江省", "杭州市", "西湖区", "文三路90号 3栋501室"});
    // In this export the 街道 under 所在地区 goes before the text of 详细地址 in the detail, and the 86-
    // prefix leaves the mobile.
    row("shop export: divisions and detail under two labels",
        "收货人: 张三, 手机号码: 86-13800138000, 所在地区: 广东省 深圳市 南山区 粤海街道, "
        "详细地址: 科技园南路18号",
        {"张三", "13800138000", "", "广东省", "深圳市", "南山区", "粤海街道 科技园南路18号"});
    row("city named like its province", "吉林省吉林市船营区北京路1号 刘洋 13912345678",
        {"刘洋", "13912345678", "", "吉林省", "吉林市", "船营区", "北京路1号"});
    // Each way of writing a mobile's extension, dash, 转 or ext, ends as the mobile, a dash and the
    // extension.
    row("mobile with its extension after a dash",
        "张三 13812345678-1234 广东省深圳市南山区科技园南路18号",
        {"张三", "13812345678-1234", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    row("mobile with its extension after 转",
        "张三，13812345678转1234，广东省深圳市南山区科技园南路18号",
        {"张三", "13812345678-1234", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    row("mobile with its extension after ext",
        "广东省深圳市南山区科技园南路18号 张三 13812345678 ext 1234",
        {"张三", "13812345678-1234", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    // A dash followed by a building belongs to the detail and is not read as an extension.
    row("a dash before a building is no extension",
        "张三 13812345678 广东省深圳市南山区科技园南路18号-3栋",
        {"张三", "13812345678", "", "广东省", "深圳市", "南山区", "科技园南路18号-3栋"});
    // A bracketed number behind the name stays part of the name, with the blank before it when
    // there is one.
    row("shop's number behind the name",
        "张三[1234] 13812345678-1234 广东省深圳市南山区科技园南路18号",
        {"张三[1234]", "13812345678-1234", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    row("shop's number behind the name, after the address",
        "广东省深圳市南山区科技园南路18号 张三 [1234]",
        {"张三 [1234]", "", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    // Eight digits with no area code are taken as a landline, labelled or alone.
    row("landline without area code, labelled", "王五 电话：8600 1234 深圳市福田区深南大道6008号",
        {"王五", "86001234", "", "广东省", "深圳市", "福田区", "深南大道6008号"});
    row("landline without area code, alone", "王五 86001234 深圳市福田区深南大道6008号",
        {"王五", "86001234", "", "广东省", "深圳市", "福田区", "深南大道6008号"});
    // Two different mobiles leave the phone empty rather than choosing one.
    row("two different mobiles: none taken",
        "张三 13812345678 13912345678 广东省深圳市南山区科技园南路18号",
        {"张三", "", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    // The same mobile given twice counts once, and the extension written with one of them is kept.
    row("the same mobile twice is one",
        "收件人：张三 手机：13812345678 联系电话：138 1234 5678-1234 "
        "地址：广东省深圳市南山区科技园南路18号",
        {"张三", "13812345678-1234", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    // A masked mobile fills no phone and its digits do not end up in the detail.
    row("masked mobile stays out of the address",
        "张三 广东省深圳市南山区科技园南路18号 138****1234",
        {"张三", "", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    row("masked mobile with its label",
        "收货人：张三 手机号：138＊＊＊＊1234 地址：广东省深圳市南山区科技园南路18号",
        {"张三", "", "", "广东省", "深圳市", "南山区", "科技园南路18号"});
    // Text with nothing recognisable goes whole into the detail; empty text gives seven empty
    // parts.
    row("nothing recognisable", "请尽快发货", {"", "", "", "", "", "", "请尽快发货"});
    row("empty", "", {"", "", "", "", "", "", ""});
}

void AddressParseTest::readsTheParts()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const ParsedAddress p = ParseAddress(text);
    // Built in the same order as the expected column's comment lists the parts.
    const QStringList got{p.name, p.phone, p.postcode, p.province, p.city, p.district, p.detail};
    QCOMPARE(got, expected);
}

void AddressParseTest::fillsTheRecordFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields"); // field=value, in the editor's order
    // The mobile goes to CLIENT_HANDSET_PHONE, CLIENT_ADD holds province, city, district and
    // detail joined, and the postcode has its own field.
    QTest::newRow("mobile, full address")
        << QStringLiteral("张三 13800138000 广东省深圳市南山区科技园南路18号 518057")
        << QStringList{"CLIENT_NAME=张三", "CLIENT_HANDSET_PHONE=13800138000",
                       "CLIENT_ADD=广东省深圳市南山区科技园南路18号", "CLIENT_POSTCODE=518057"};
    // A landline goes to CLIENT_PHONE, and 北京北京市 collapses to a single 北京市 at the start of
    // CLIENT_ADD.
    QTest::newRow("landline, municipality named once")
        << QStringLiteral("李四 010-62751234 北京北京市海淀区中关村大街27号")
        << QStringList{"CLIENT_NAME=李四", "CLIENT_PHONE=010-62751234",
                       "CLIENT_ADD=北京市海淀区中关村大街27号"};
    QTest::newRow("mobile and landline: both phone fields")
        << QStringLiteral("王五 手机13800138000 电话0755-86001234 深圳市南山区深南大道9996号")
        << QStringList{"CLIENT_NAME=王五", "CLIENT_HANDSET_PHONE=13800138000",
                       "CLIENT_PHONE=0755-86001234", "CLIENT_ADD=广东省深圳市南山区深南大道9996号"};
    // Each number keeps its own extension in its own field.
    QTest::newRow("mobile with extension: in the mobile field")
        << QStringLiteral("张三 13812345678转1234 0755-86001234 转 801 深圳市南山区深南大道9996号")
        << QStringList{"CLIENT_NAME=张三", "CLIENT_HANDSET_PHONE=13812345678-1234",
                       "CLIENT_PHONE=0755-86001234-801",
                       "CLIENT_ADD=广东省深圳市南山区深南大道9996号"};
    QTest::newRow("landline without area code")
        << QStringLiteral("王五 座机86001234 深圳市福田区深南大道6008号")
        << QStringList{"CLIENT_NAME=王五", "CLIENT_PHONE=86001234",
                       "CLIENT_ADD=广东省深圳市福田区深南大道6008号"};
    // Fields the text does not state are left out of the list, not given as empty.
    QTest::newRow("only a phone: nothing else touched")
        << QStringLiteral("13800138000") << QStringList{"CLIENT_HANDSET_PHONE=13800138000"};
    // Only blanks and separators: no field at all.
    QTest::newRow("nothing") << QStringLiteral(" ，\n") << QStringList();
}

void AddressParseTest::fillsTheRecordFields()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QStringList got;
    // RecordFieldsOf yields field and value pairs; each is joined with '=' to match the rows'
    // notation.
    for (const auto& [field, value] : RecordFieldsOf(ReadAddressBlock(text)))
        got << field + QLatin1Char('=') + value;
    QCOMPARE(got, fields);
}

void AddressParseTest::replacesTheReceiverWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("held");    // field=value the record holds
    QTest::addColumn<QStringList>("changes"); // field:before>after
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<bool>("overwrites");
    QTest::addColumn<QString>("absent"); // a field this editor does not show

    // A record that already holds another receiver, with a unit, both phones and a postcode.
    const QStringList beijing{"CLIENT_NAME=王五",
                              "CLIENT_HANDSET_PHONE=13900000000",
                              "CLIENT_PHONE=010-62751234",
                              "TEXT_FIELD1=凯维物流",
                              "TEXT_FIELD2=北京市",
                              "TEXT_FIELD3=北京",
                              "CLIENT_ADD=北京市海淀区中关村大街27号",
                              "CLIENT_POSTCODE=100080"};
    // The new text replaces the receiver whole: fields it does not state are cleared, so the old
    // landline, unit and postcode do not stay behind, and since held values change the plan
    // overwrites.
    QTest::newRow("a new receiver replaces the old one whole")
        << QStringLiteral("李娜 13912345678 广东省广州市天河区天河路385号") << beijing
        << QStringList{"CLIENT_NAME:王五>李娜",
                       "CLIENT_HANDSET_PHONE:13900000000>13912345678",
                       "CLIENT_PHONE:010-62751234>",
                       "TEXT_FIELD1:凯维物流>",
                       "TEXT_FIELD2:北京市>广东省",
                       "TEXT_FIELD3:北京>广州市",
                       "CLIENT_ADD:北京市海淀区中关村大街27号>广东省广州市天河区天河路385号",
                       "CLIENT_POSTCODE:100080>"}
        << QStringList() << true << QString();
    // Every change starts from empty, so nothing is overwritten; the text after the 收件单位 label
    // fills TEXT_FIELD1.
    QTest::newRow("an empty record is filled without a question")
        << QStringLiteral(
               "收件单位：凯维物流\n收件人：李娜 13912345678\n广东省广州市天河区天河路385号")
        << QStringList()
        << QStringList{"CLIENT_NAME:>李娜",     "CLIENT_HANDSET_PHONE:>13912345678",
                       "TEXT_FIELD1:>凯维物流", "TEXT_FIELD2:>广东省",
                       "TEXT_FIELD3:>广州市",   "CLIENT_ADD:>广东省广州市天河区天河路385号"}
        << QStringList() << false << QString();
    // A number alone only adds its field; the held name and address are left as they are.
    QTest::newRow("a number alone adds to the receiver")
        << QStringLiteral("0755-86001234") << QStringList{"CLIENT_NAME=王五", "CLIENT_ADD=深圳"}
        << QStringList{"CLIENT_PHONE:>0755-86001234"} << QStringList() << false << QString();
    // Text that matches what is held plans no change at all.
    QTest::newRow("the receiver the record holds already")
        << QStringLiteral("王五 13900000000 北京市海淀区中关村大街27号")
        << QStringList{"CLIENT_NAME=王五", "CLIENT_HANDSET_PHONE=13900000000", "TEXT_FIELD2=北京市",
                       "TEXT_FIELD3=北京市", "CLIENT_ADD=北京市海淀区中关村大街27号"}
        << QStringList() << QStringList() << false << QString();
    // Neither mobile is filled, and the note names both numbers.
    QTest::newRow("two mobiles: neither, both named")
        << QStringLiteral("张三 13812345678，13912345678 广东省深圳市南山区科技园南路18号")
        << QStringList()
        << QStringList{"CLIENT_NAME:>张三", "TEXT_FIELD2:>广东省", "TEXT_FIELD3:>深圳市",
                       "CLIENT_ADD:>广东省深圳市南山区科技园南路18号"}
        << QStringList{"收件手机有两个不同的：13812345678、13912345678，没有填入，请核对后输入"}
        << false << QString();
    // Each problem gives its own note, in this order: the second postcode, the masked number, then
    // the unread text.
    QTest::newRow("masked number, unknown text and a second postcode named")
        << QStringLiteral(
               "张三 138****1234 顺丰到付 广东省深圳市南山区科技园南路18号 518057 518000")
        << QStringList()
        << QStringList{"CLIENT_NAME:>张三", "TEXT_FIELD2:>广东省", "TEXT_FIELD3:>深圳市",
                       "CLIENT_ADD:>广东省深圳市南山区科技园南路18号"}
        << QStringList{"收件邮编有两个不同的：518057、518000，没有填入，请核对后输入",
                       "号码中有隐藏的数字：138****1234，不能使用，没有填入",
                       "没有识别的内容：顺丰到付，请核对后填入"}
        << false << QString();
    // The width is counted at two bytes for each Chinese character and one for a digit: 101 × 2 +
    // 1 = 203, over the 180 of CLIENT_ADD, so the address is still planned and a note asks to
    // shorten it. CLIENT_PHONE is left out of the editor, so the landline goes to a note instead
    // of a change.
    QTest::newRow("too long for its column; a part without a field")
        << QStringLiteral("张三 0755-86001234 广东省深圳市南山区") + QString(90, QChar(u'长')) +
               QStringLiteral("路1号")
        << QStringList()
        << QStringList{"CLIENT_NAME:>张三", "TEXT_FIELD2:>广东省", "TEXT_FIELD3:>深圳市",
                       "CLIENT_ADD:>广东省深圳市南山区" + QString(90, QChar(u'长')) + "路1号"}
        << QStringList{"收件地址太长：203字节，最多180字节，保存前请删减",
                       "窗口中没有可填的字段：电话 0755-86001234"}
        << false << QStringLiteral("CLIENT_PHONE");
}

// The fields of the default catalogue's editor, and a sender's field.
void AddressParseTest::replacesTheReceiverWhole()
{
    QFETCH(QString, text);
    QFETCH(QStringList, held);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, notes);
    QFETCH(bool, overwrites);
    QFETCH(QString, absent);
    const std::tuple<const char*, const char*, int> editor[] = {
        {"CLIENT_NAME", "收件人", 50},
        {"TEXT_FIELD1", "收件单位", 50},
        {"CLIENT_HANDSET_PHONE", "收件手机", 30},
        {"CLIENT_PHONE", "收件电话", 30},
        {"CLIENT_POSTCODE", "收件邮编", 10},
        {"TEXT_FIELD2", "收件省份", 50},
        {"TEXT_FIELD3", "收件城市", 50},
        {"FAST_ID", "快递单号", 30},
        {"CLIENT_ADD", "收件地址", 180},
        {"TEXT_FIELD4", "发件单位", 50}};
    QList<ShownField> shown;
    // Fields named in absent are skipped, as if the editor did not show them.
    for (const auto& [field, caption, width] : editor) {
        const QString name = QString::fromLatin1(field);
        if (name == absent)
            continue;
        QString current;
        // The '=' stops a field name matching a longer name that starts with it; when held has the
        // field twice, the last one wins.
        for (const QString& h : held)
            if (h.startsWith(name + QLatin1Char('=')))
                current = h.mid(name.size() + 1);
        shown << ShownField{name, QString::fromUtf8(caption), current, width};
    }
    // The shown fields go in editor order, and the changes are compared in that order.
    const ReceiverFill fill = PlanReceiverFill(ReadAddressBlock(text), shown);
    QStringList got;
    for (const FieldChange& c : fill.changes)
        got << c.field + QLatin1Char(':') + c.before + QLatin1Char('>') + c.after;
    QCOMPARE(got, changes);
    QCOMPARE(fill.notes, notes);
    QCOMPARE(fill.Overwrites(), overwrites);
}

// Runs the test without a GUI application object, since none of these tests show a window.
QTEST_GUILESS_MAIN(AddressParseTest)
#include "tst_address_parse.moc"
