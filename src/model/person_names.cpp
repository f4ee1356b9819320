/*
 * Decides whether a short piece of text reads as a Chinese personal name, using a table of common
 * single and double surnames and a set of characters that mark places. LooksLikePersonName applies
 * its checks in a fixed order: length, titles, the characters used, then place marks. It consults
 * the surname tables through HasSurname only when the caller asks for a surname.
 */
#include "model/person_names.h"

#include <QString>

namespace {

// Common surnames, single and double; enough to tell "张伟" from "科技园".
const char16_t kSingle[] = u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董"
                           u"袁潘于蒋蔡余杜叶程苏魏吕丁"
                           u"任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶"
                           u"黎贺顾毛郝龚邵万钱严覃武"
                           u"戴莫孔向汤常温康施文牛樊葛邢安齐易乔伍庞颜倪庄聂章鲁岳翟殷詹申欧耿关兰"
                           u"焦俞左柳甘祝包宁尚符舒阮"
                           u"柯纪梅童凌毕单季裴霍涂成苗谷盛曲翁冉骆蓝路游辛靳管柴蒙鲍华喻祁蒲房滕屈"
                           u"饶解牟艾尤阳时穆农司卓古"
                           u"吉缪简车项连芦麦褚娄窦戚岑景党宫费卜冷晏席卫米柏宗瞿桂全佟应臧闵苟邬边"
                           u"卞姬师和仇栾隋商刁沙荣巫"
                           u"寇桑郎甄丛仲虞敖巩明佘池查麻苑迟邝官封谈匡鞠惠荆乐冀郁胥南班储原栗燕楚"
                           u"鄢劳谌奚皮粟冼蔺楼盘满闻"
                           u"位厉伊仝区郜海阚花权强帅屠豆朴盖练廉禹井祖漆巴丰支卿国狄平计索宣晋相初"
                           u"门云容敬来扈晁芮都普阙浦"
                           u"戈伏鹿薄邸雍辜羊阿乌母裘亓修邰赫杭况那宿鲜印逯隆茹诸战慕危玉银亢嵇公哈"
                           u"湛宾戎勾茅利於呼居揭干但"
                           u"尉冶斯元束檀衣信展阴昝智幸奉植衡富尧闭由";
// Double surnames are matched as a prefix, so "欧阳娜" matches here. A name whose first character is
// in kSingle is accepted as well.
const char16_t* const kDouble[] = {u"欧阳", u"司马", u"上官", u"诸葛", u"东方", u"皇甫", u"尉迟",
                                   u"公孙", u"慕容", u"长孙", u"宇文", u"司徒", u"夏侯", u"令狐",
                                   u"端木", u"西门", u"南宫", u"独孤", u"轩辕", u"澹台"};

// Characters that make a piece read as a place rather than a person.
const char16_t kPlaceMarks[] =
    u"省市区县镇乡村路街道巷弄号楼栋室座层园苑府厦院场站店部司馆所庄湾城";

// Only the CJK Unified Ideographs block U+4E00 to U+9FFF counts. Characters from extension blocks,
// stored as surrogate pairs, are not treated as Han.
bool IsHan(QChar c)
{
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
}

// text.front() needs non-empty text. LooksLikePersonName calls this only after rejecting pieces
// shorter than 2.
bool HasSurname(QStringView text)
{
    for (const char16_t* d : kDouble)
        if (text.startsWith(QStringView(d)))
            return true;
    return QStringView(kSingle).contains(text.front());
}

} // namespace

bool LooksLikePersonName(QStringView text, bool needSurname)
{
    if (text.size() < 2)
        return false;
    // A title at the end of a piece of at most four characters, with a Han first character,
    // returns true before any other check. So "王先生" passes with no surname or place-mark test.
    for (const QString& title :
         {QStringLiteral("先生"), QStringLiteral("女士"), QStringLiteral("小姐")})
        if (text.size() <= 4 && text.endsWith(title) && IsHan(text.front()))
            return true; // a title says "person" by itself
    // Either middle dot marks a transliterated name, which may run to 16 characters including the
    // dots.
    const bool dotted = text.contains(u'·') || text.contains(u'•');
    if (text.size() > (dotted ? 16 : 4))
        return false;
    for (QChar c : text)
        if (!(IsHan(c) || (dotted && (c == u'·' || c == u'•'))))
            return false;
    // Place marks are looked for only after the first character. Surnames such as 路 or 庄 are also
    // place marks and would otherwise reject the piece, while "张庄" is still rejected by its second
    // character.
    if (!dotted)
        for (QChar c : text.mid(1))
            if (QStringView(kPlaceMarks).contains(c))
                return false;
    // A transliterated name with its dot needs no surname either.
    return dotted || !needSurname || HasSurname(text);
}
