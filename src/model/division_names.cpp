/*
 * Derives the short ways of writing a division's name from the suffix of its official name:
 * trailing 省, 市, 地区, 盟, 区, 县 or 旗 is dropped, and autonomous names are cut before the people they
 * name. Each candidate passes AddIfUseful, so no list holds duplicates, the name itself or
 * anything under two characters.
 */
#include "model/division_names.h"

namespace {

// The peoples named in autonomous divisions ("凉山彝族自治州", "伊犁哈萨克自治州").
const char* const kPeoples[] = {"蒙古",   "回",     "藏",   "维吾尔", "苗",     "彝",   "壮",
                                "布依",   "朝鲜",   "满",   "侗",     "瑶",     "白",   "土家",
                                "哈尼",   "哈萨克", "傣",   "黎",     "傈僳",   "佤",   "畲",
                                "高山",   "拉祜",   "水",   "东乡",   "纳西",   "景颇", "柯尔克孜",
                                "土",     "达斡尔", "仫佬", "羌",     "布朗",   "撒拉", "毛南",
                                "仡佬",   "锡伯",   "阿昌", "普米",   "塔吉克", "怒",   "乌孜别克",
                                "俄罗斯", "鄂温克", "德昂", "保安",   "裕固",   "京",   "塔塔尔",
                                "独龙",   "鄂伦春", "赫哲", "门巴",   "珞巴",   "基诺", "各"};

// The place name in front of the peoples: "凉山彝族自治州" → "凉山"; empty
// when the name names no people.
QString BeforePeoples(const QString& name)
{
    // Starting at the third character keeps the place at least two long: in '凉山彝族自治州' position 2
    // starts '彝', followed by '族', so '凉山' is returned.
    for (qsizetype i = 2; i < name.size(); ++i) {
        const QStringView rest = QStringView(name).mid(i);
        for (const char* people : kPeoples) {
            const QString p = QString::fromUtf8(people);
            if (!rest.startsWith(p))
                continue;
            const QStringView after = rest.mid(p.size());
            if (after.startsWith(u'族') || after.startsWith(u"自治"))
                return name.left(i);
        }
    }
    return {};
}

void AddIfUseful(QStringList& forms, const QString& form, const QString& name)
{
    if (form.size() >= 2 && form != name && !forms.contains(form))
        forms << form;
}

} // namespace

QStringList ProvinceShortForms(const QString& name)
{
    QStringList forms;
    if (name.endsWith(u"自治区")) {
        // '内蒙古' keeps three characters, other places two: '广西壮族自治区' gives '广西', '广西自治区' and '广西省'.
        const QString place = name.startsWith(u"内蒙古") ? name.left(3) : name.left(2);
        AddIfUseful(forms, place, name);
        // Often written so, though not the official name.
        AddIfUseful(forms, place + QStringLiteral("自治区"), name);
        AddIfUseful(forms, place + QStringLiteral("省"), name);
    } else if (name.endsWith(u'省') || name.endsWith(u'市')) {
        AddIfUseful(forms, name.chopped(1), name);
    }
    return forms;
}

QStringList CityShortForms(const QString& name)
{
    QStringList forms;
    if (name.endsWith(u"自治州")) {
        const QString place = BeforePeoples(name);
        AddIfUseful(forms, place, name);
        if (!place.isEmpty())
            AddIfUseful(forms, place + QStringLiteral("州"), name);
    } else if (name.endsWith(u"地区")) {
        // '…地区' loses both of its last characters.
        AddIfUseful(forms, name.chopped(2), name);
    } else if (name.endsWith(u'市') || name.endsWith(u'盟')) {
        AddIfUseful(forms, name.chopped(1), name);
    }
    return forms;
}

QStringList DistrictShortForms(const QString& name)
{
    QStringList forms;
    if (name.endsWith(u"自治县") || name.endsWith(u"自治旗")) {
        AddIfUseful(forms, BeforePeoples(name), name);
    } else if ((name.endsWith(u"新区") || name.endsWith(u"林区") || name.endsWith(u"特区")) &&
               name.size() >= 4) {
        AddIfUseful(forms, name.chopped(2), name); // "浦东新区" → "浦东", but "金林区" → "金林"
    } else if (name.endsWith(u'区') || name.endsWith(u'县') || name.endsWith(u'市') ||
               name.endsWith(u'旗')) {
        // "城区" and the like keep their name: one character says nothing.
        AddIfUseful(forms, name.chopped(1), name);
    }
    return forms;
}
