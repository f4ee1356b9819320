// Measures address recognition over 10 000 blocks made up from the division
// table with a fixed seed, written the ways operators receive them: names,
// mobiles and landlines in several spellings, labels, separators of both
// widths, any order, short names, the province left out, municipalities with
// and without 市, roads named after other places, names glued to the address.
// The made-up blocks know nothing of how the parser works: the generator
// reads the table file itself and shortens names by its own plain rules.
// A block is right when all seven parts are; the detail is compared without
// its blanks and commas (either separates the same words). Prints the first
// misses, then `address_ok_percent=… phone_ok_percent=… postcode_ok_percent=…
// parse_10000_ms=…`. BENCH_ADDRESS_MISSES=N prints N misses.
#include "model/address_parse.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <random>

namespace {

// Builds a place list from the division table, hands it to a seeded Generator that writes each
// block's text together with the ParsedAddress it should yield, then times ParseAddress over all
// blocks and compares the results field by field. main stops before the Generator exists when the
// list is empty, because every block starts by picking a place from that list. All randomness
// flows through one engine in Generator, so the blocks depend on the seed, the table and the exact
// order of draws. Adding, removing or reordering any chance() or pick() call changes every block
// after it. Only the parse loop is timed; the parser's own table load is timed apart, by a warm-up
// call.
constexpr int kBlocks = 10000;
constexpr unsigned kSeed = 20261213;

// One place a block can name: a county with its province and city, or a city without counties
// whose district is empty. For a municipality the city repeats the province name and municipality
// is true.
struct Place
{
    QString province, city, district;
    bool municipality = false;
};

// Every county (and every city without counties) with its province and city.
QList<Place> ReadPlaces()
{
    // The path points into the Qt resource system. If it cannot be opened the list comes back
    // empty, and main treats that as fatal.
    QFile file(QStringLiteral(":/divisions/divisions.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Place> places;
    // current holds the province and city that later D rows inherit. cityHasCounties records
    // whether any D row followed the open city, so that a city with none becomes a place of its
    // own.
    Place current;
    bool cityHasCounties = true;
    // Runs before each new P or C row and once after the loop. It emits the city just finished as
    // a county-less place, unless D rows followed it or no city was open. A plain province row
    // leaves city empty.
    auto closeCity = [&] {
        if (!current.city.isEmpty() && !cityHasCounties)
            places << Place{current.province, current.city, QString(), false};
    };
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        // cells[2] is always the name. For P rows a fourth cell "M" marks a municipality;
        // cells.value(3) gives an empty string when that cell is absent.
        if (line.startsWith(QLatin1Char('#')) || cells.size() < 3)
            continue;
        if (cells[0] == QLatin1String("P")) {
            closeCity();
            // A municipality has no C rows, so its province doubles as its city. cityHasCounties
            // starts true so that closeCity never emits the municipality itself. Example: P 北京市 M
            // then D 海淀区 yields {北京市, 北京市, 海淀区, true}.
            current = Place{cells[2], QString(), QString(), cells.value(3) == QLatin1String("M")};
            if (current.municipality)
                current.city = current.province;
            cityHasCounties = current.municipality;
        } else if (cells[0] == QLatin1String("C")) {
            closeCity();
            current.city = cells[2];
            cityHasCounties = false;
        } else if (cells[0] == QLatin1String("D")) {
            cityHasCounties = true;
            // The D row takes province, city and the municipality flag from current, so it must
            // follow its P or C row.
            places << Place{current.province, current.city, cells[2], current.municipality};
        }
    }
    closeCity();
    return places;
}

// Keeps the place list and one 64-bit Mersenne Twister seeded with kSeed. next() is the only
// public call, and each call advances the engine by a varying number of draws.
class Generator
{
public:
    explicit Generator(QList<Place> places) : m_places(std::move(places)) {}

    struct Block
    {
        QString text;
        ParsedAddress expected;
    };

    // Decides each field's true value first, then writes it in one of several spellings.
    // expected.detail is set before divisions() runs, and divisions() may then clear
    // expected.district when the county is left out of the text.
    Block next()
    {
        Block b;
        ParsedAddress& e = b.expected;
        const Place& place = m_places.at(int(pick(m_places.size())));
        e.province = place.province;
        e.city = place.city;
        e.district = place.district;
        e.name = name();
        QString phoneText;
        e.phone = phone(phoneText);
        const bool withPostcode = chance(55);
        if (withPostcode)
            e.postcode = QStringLiteral("%1").arg(100000 + pick(800000), 6, 10, QLatin1Char('0'));
        e.detail = detail();
        // divisions() ends with the same gap it puts between the divisions, either one blank or
        // nothing, so the detail follows it directly.
        QString address = divisions(place, e) + e.detail;

        // About 18% of blocks. Here the postcode appears only on its own labelled line and is
        // never appended to the address, and the lines are shuffled before joining.
        if (chance(18)) { // a shop's labelled block
            QStringList lines{label({"收件人：", "收货人：", "姓名：", "收件人 "}) + e.name,
                              label({"手机号码：", "电话：", "联系电话：", "手机 "}) + phoneText,
                              label({"详细地址：", "收货地址：", "地址："}) + address};
            if (withPostcode)
                lines << label({"邮编：", "邮政编码：", "邮编"}) + e.postcode;
            shuffle(lines);
            b.text = lines.join(chance(80) ? QStringLiteral("\n") : QStringLiteral(" "));
            return b;
        }
        // Outside labelled blocks the postcode follows the address after a separator from space(),
        // preceded by 邮编 half the time.
        if (withPostcode)
            address += space() + (chance(50) ? QStringLiteral("邮编") : QString()) + e.postcode;
        QStringList parts{e.name, phoneText, address};
        // Glued names: 6% go in front of the address, and 4% of the remaining 94% (about 3.8% of
        // all blocks) go behind the house number. Either way the name is not a separate part.
        if (chance(6)) // the name glued in front of the address
            parts = QStringList{phoneText, e.name + address};
        else if (chance(4)) // … or behind the house number
            parts = QStringList{phoneText, address + e.name};
        shuffle(parts);
        // The whole block uses a single separator drawn once, so every part is split the same way.
        const QString separator = sep();
        b.text = parts.join(separator);
        return b;
    }

private:
    // Uniform over 0..n-1. Callers pass n of at least 1, because quint64(0) - 1 wraps to the
    // largest value.
    quint64 pick(qsizetype n)
    {
        return std::uniform_int_distribution<quint64>(0, quint64(n) - 1)(m_random);
    }
    // True for percent of the 100 equally likely values 0..99. For example, chance(55) holds for
    // 0..54.
    bool chance(int percent) { return int(pick(100)) < percent; }
    template <typename T> const T& one(const QList<T>& list)
    {
        return list.at(int(pick(list.size())));
    }
    // The list holds UTF-8 literals, which is why they are decoded with fromUtf8.
    QString one(std::initializer_list<const char*> list)
    {
        return QString::fromUtf8(*(list.begin() + pick(qsizetype(list.size()))));
    }
    QString label(std::initializer_list<const char*> list) { return one(list); }
    template <typename T> void shuffle(QList<T>& list)
    {
        std::shuffle(list.begin(), list.end(), m_random);
    }

    QString sep() { return one({" ", "  ", "，", ",", "；", ";", "\n", "\t", " , ", "、"}); }
    // A single blank is listed twice, so it is chosen half the time; a full-width comma and a
    // newline each get a quarter.
    QString space() { return one({" ", " ", "，", "\n"}); }

    // The mix of names: 1% are two-part names joined by a middle dot. Of the rest, 4% take a rare
    // surname. Then 5% are a surname plus a title, and the others take one given character plus a
    // second one 55% of the time.
    QString name()
    {
        static const QString common =
            QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董"
                           "袁潘于蒋蔡余杜叶程苏魏吕丁任沈");
        static const QString rare = QStringLiteral("禤靖竺蔚鲜澹羿");
        static const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英"
                                                    "华玉兰红梅建国志文海燕辉鹏飞宇轩浩然子涵欣怡");
        // These names are returned whole, and the expected name keeps the middle dot.
        if (chance(1))
            return one({"阿卜杜拉·艾尼", "买买提·吐尔逊", "古丽米拉·阿不都"});
        const QString surname = chance(4) ? QString(rare.at(int(pick(rare.size()))))
                                          : QString(common.at(int(pick(common.size()))));
        if (chance(5))
            return surname + one({"先生", "女士", "小姐"});
        QString n = surname + given.at(int(pick(given.size())));
        if (chance(55))
            n += given.at(int(pick(given.size())));
        return n;
    }

    // The number as the parser should give it; `written` as the block has it.
    QString phone(QString& written)
    {
        // 85% of blocks carry a mobile number of 11 digits: a two-character prefix, one digit,
        // then eight zero-padded digits. For example, 13 + 8 + 1234 gives 13800001234.
        if (chance(85)) {
            const QString prefixes[] = {QStringLiteral("13"), QStringLiteral("15"),
                                        QStringLiteral("17"), QStringLiteral("18"),
                                        QStringLiteral("19"), QStringLiteral("14"),
                                        QStringLiteral("16")};
            const QString digits =
                prefixes[pick(7)] + QString::number(pick(10)) +
                QStringLiteral("%1").arg(pick(100000000), 8, 10, QLatin1Char('0'));
            // pick(6) gives 0..5, and values 4 and 5 fall to default. So unspaced digits come out
            // for 3, 4 and 5, half of all mobiles, and only value 3 can turn full-width.
            switch (pick(6)) {
            case 0:
                // For example, 13800001234 is written 138 0000 1234. The expected phone stays
                // unspaced.
                written = digits.left(3) + u' ' + digits.mid(3, 4) + u' ' + digits.mid(7);
                break;
            case 1:
                written = digits.left(3) + u'-' + digits.mid(3, 4) + u'-' + digits.mid(7);
                break;
            case 2:
                // The country code is only written; the expected phone remains the bare 11 digits.
                written = one({"+86 ", "+86", "+86-", "0086 ", "(+86)"}) + digits;
                break;
            case 3:
                written = digits;
                if (chance(15)) // typed with a full-width input method
                    for (QChar& c : written)
                        c = QChar(c.unicode() + 0xFEE0);
                break;
            default:
                written = digits;
            }
            return digits;
        }
        // Landlines: 30% use a three-digit area code from the list with an 8-digit number. The
        // rest use 0310..0999 (310 + pick(690)) with a 7-digit number. Either way the number's
        // first digit is 2..8.
        const bool big = chance(30);
        const QString area =
            big ? one({"010", "020", "021", "022", "023", "024", "025", "027", "028", "029"})
                : QStringLiteral("0%1").arg(310 + pick(690));
        const QString number = QString::number(2 + pick(7)) +
                               QStringLiteral("%1").arg(pick(big ? 10000000 : 1000000), big ? 7 : 6,
                                                        10, QLatin1Char('0'));
        switch (pick(4)) {
        case 0:
            written = u'(' + area + u')' + number;
            break;
        case 1:
            written = area + u' ' + number;
            break;
        default:
            written = area + u'-' + number;
        }
        // Whatever was written, the expected form is area-hyphen-number. For example, written
        // (0571)8123456 expects 0571-8123456.
        return area + u'-' + number;
    }

    QString detail()
    {
        static const QStringList roads{QStringLiteral("人民路"),     QStringLiteral("解放路"),
                                       QStringLiteral("建设路"),     QStringLiteral("中山路"),
                                       QStringLiteral("北京路"),     QStringLiteral("南京东路"),
                                       QStringLiteral("长江路"),     QStringLiteral("文化路"),
                                       QStringLiteral("科技园南路"), QStringLiteral("新华大街"),
                                       QStringLiteral("世纪大道"),   QStringLiteral("和平里"),
                                       QStringLiteral("天河北路"),   QStringLiteral("延安西路"),
                                       QStringLiteral("中山五路"),   QStringLiteral("朝阳门外大街"),
                                       QStringLiteral("淮海中路"),   QStringLiteral("迎宾大道")};
        static const QStringList estates{QStringLiteral("阳光花园"),   QStringLiteral("锦绣家园"),
                                         QStringLiteral("东部软件园"), QStringLiteral("金融中心"),
                                         QStringLiteral("幸福小区"),   QStringLiteral("翠湖苑")};
        // A road named after a place somewhere in the country ("长沙路", "西湖大道").
        QString road = one(roads);
        // In 20% of details the road takes its name from a random place. Names longer than two
        // characters lose their last character, so 长沙市 becomes 长沙 and then 长沙路; two-character
        // names stay whole. This tests that a place name inside the detail is not taken as a
        // division.
        if (chance(20)) {
            const Place& p = m_places.at(int(pick(m_places.size())));
            const QString place = p.district.isEmpty() ? p.city : p.district;
            road = (place.size() > 2 ? chopped(place, 1) : place) +
                   one({"路", "大道", "街", "北路", "中路", "东街"});
        }
        // House numbers run 1..999.
        QString d = road + QString::number(1 + pick(999)) + QStringLiteral("号");
        if (chance(50)) {
            const QString more =
                chance(50) ? one(estates) + QString::number(1 + pick(30)) + QStringLiteral("栋") +
                                 QString::number(101 + pick(2500)) + QStringLiteral("室")
                           : QString(QChar(u'A' + int(pick(4)))) + QStringLiteral("座") +
                                 QString::number(1 + pick(30)) + QStringLiteral("楼");
            // 60% glued, 40% after a blank. main compares details with blanks removed, so both
            // forms count as the same.
            d += (chance(60) ? QString() : QStringLiteral(" ")) + more;
        }
        return d;
    }

    // Callers pass n = 1, dropping the final character.
    static QString chopped(const QString& name, int n) { return name.left(name.size() - n); }

    // The divisions as written; `e` learns which of them the text leaves out.
    QString divisions(const Place& place, ParsedAddress& e)
    {
        // One choice per block: 35% a blank between all parts and after the last, otherwise
        // nothing.
        const QString gap = chance(35) ? QStringLiteral(" ") : QString();
        QString province;
        // 22% leave the province out. Of the rest, 40% shorten it: a name ending in 省, or a
        // municipality, loses its last character (广东省 to 广东). A name starting 内蒙古 becomes 内蒙古. Any
        // other name keeps its first two characters.
        if (chance(78)) {
            province = place.province;
            if (chance(40)) {
                if (place.province.endsWith(u'省') || place.municipality)
                    province = chopped(place.province, 1);
                else if (place.province.startsWith(u"内蒙古"))
                    province = QStringLiteral("内蒙古");
                else
                    province = place.province.left(2);
            }
        }
        QString city = place.city;
        // 30% drop a final 市. For a municipality this shortened city is written only when the
        // province was left out.
        if (chance(30) && city.endsWith(u'市'))
            city = chopped(city, 1);
        QString district = place.district;
        // In 8% of cases a county name of three or more characters ending in 区 or 县 loses that
        // character, for example 海淀区 to 海淀. Names containing 自治, or ending in 新区 or 特区, such as
        // 浦东新区, keep their full form.
        if (!district.isEmpty() && district.size() >= 3 && chance(8) &&
            (district.endsWith(u'区') || district.endsWith(u'县')) && !district.contains(u"自治") &&
            !district.endsWith(u"新区") && !district.endsWith(u"特区"))
            district = chopped(district, 1);
        // Clearing the expected district too means a parser that infers a county from the detail
        // is scored as a miss.
        if (!district.isEmpty() && chance(4)) { // the operator left the county out
            district.clear();
            e.district.clear();
        }
        QStringList written;
        // A municipality is written once, in its province form or, when the province was dropped,
        // its city form. 15% of the blocks that kept the province repeat the full city name.
        if (place.municipality) {
            // "北京市海淀区", "北京海淀区", "北京市北京市海淀区"
            const QString m = province.isEmpty() ? city : province;
            written << m;
            if (!province.isEmpty() && chance(15))
                written << place.city;
        } else {
            if (!province.isEmpty())
                written << province;
            written << city;
        }
        if (!district.isEmpty())
            written << district;
        // With a blank gap this gives 广东 深圳市 南山区 followed by a blank; with no gap it gives
        // 广东深圳市南山区.
        return written.join(gap) + gap;
    }

    QList<Place> m_places;
    std::mt19937_64 m_random{kSeed};
};

// Removes ASCII blanks, ASCII commas and full-width commas, so 阳光花园 3栋 matches 阳光花园3栋. Tabs and
// newlines are kept.
QString Squeezed(QString text)
{
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char(','));
    text.remove(QStringLiteral("，"));
    return text;
}

// Fields in a fixed order joined by |. An empty field shows as two bars side by side, so a missing
// postcode is visible.
QString Show(const ParsedAddress& p)
{
    return QStringList{p.name, p.phone, p.postcode, p.province, p.city, p.district, p.detail}.join(
        QLatin1Char('|'));
}

} // namespace

int main()
{
    const QList<Place> places = ReadPlaces();
    if (places.isEmpty()) {
        std::fprintf(stderr, "bench_address: no division table\n");
        return 1;
    }
    QElapsedTimer load;
    load.start();
    // Warms the parser so its table load is kept out of parse_10000_ms and reported as
    // table_load_ms.
    ParseAddress(QStringLiteral("广东省深圳市南山区")); // reads the table once
    const qint64 loadMs = load.elapsed();

    Generator generator(places);
    QList<Generator::Block> blocks;
    // All blocks are made before the timer starts, so generation is never counted in the parse
    // time.
    for (int i = 0; i < kBlocks; ++i)
        blocks << generator.next();

    QList<ParsedAddress> results;
    // Reserving keeps list growth out of the timed loop.
    results.reserve(kBlocks);
    QElapsedTimer timer;
    timer.start();
    for (const Generator::Block& b : blocks)
        results << ParseAddress(b.text);
    const double parseMs = timer.nsecsElapsed() / 1e6;

    int allRight = 0, phoneRight = 0, postcodeRight = 0;
    int shown = 0;
    // When the variable is unset, 10 misses print. If it is set but not a number,
    // qEnvironmentVariableIntValue gives 0 and no misses print.
    const int showMisses = qEnvironmentVariableIsSet("BENCH_ADDRESS_MISSES")
                               ? qEnvironmentVariableIntValue("BENCH_ADDRESS_MISSES")
                               : 10;
    for (int i = 0; i < kBlocks; ++i) {
        const ParsedAddress& got = results.at(i);
        const ParsedAddress& want = blocks.at(i).expected;
        // A bool adds 0 or 1.
        phoneRight += got.phone == want.phone;
        postcodeRight += got.postcode == want.postcode;
        const bool right = got.name == want.name && got.phone == want.phone &&
                           got.postcode == want.postcode && got.province == want.province &&
                           got.city == want.city && got.district == want.district &&
                           Squeezed(got.detail) == Squeezed(want.detail);
        allRight += right;
        // shown advances only on misses, and printing stops once showMisses have been printed.
        // Newlines in the block are shown as ⏎ so each block stays on one line.
        if (!right && shown++ < showMisses)
            std::printf("miss: %s\n  want %s\n  got  %s\n",
                        qPrintable(QString(blocks.at(i).text).replace(QLatin1Char('\n'), u'⏎')),
                        qPrintable(Show(want)), qPrintable(Show(got)));
    }
    std::printf("blocks=%d table_load_ms=%lld\n", kBlocks, static_cast<long long>(loadMs));
    std::printf("address_ok_percent=%.2f phone_ok_percent=%.2f postcode_ok_percent=%.2f "
                "parse_10000_ms=%.0f\n",
                100.0 * allRight / kBlocks, 100.0 * phoneRight / kBlocks,
                100.0 * postcodeRight / kBlocks, parseMs * 10000.0 / kBlocks);
    return 0;
}
