/*
 * Pulls phone numbers, postcodes and field labels out of a pasted address block. ScanBlock narrows
 * the text into a working copy of equal length, then runs the takers in a fixed order: masked
 * numbers, mobiles, landlines, postcodes, labels. Each taker overwrites what it recognised with
 * kTakenOut, which counts as a separator, so later patterns cannot read those characters again
 * while every position still matches the original text. AgreedValue folds values that say the same
 * number into the one that says most.
 */
#include "model/address_contacts.h"

#include <QMultiHash>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Maps one character to one character, so lengths never change: full-width forms shift down by
// 0xFEE0 (U+FF11 '１' becomes U+0031 '1'), ideographic and no-break spaces become ' ', dash
// variants become '-', and '\r' becomes a newline.
QChar Narrow(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E) // full-width forms of ASCII
        return QChar(char16_t(u - 0xFEE0));
    switch (u) {
    case 0x3000:
    case 0x00A0:
        return u' ';
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212:
        return u'-';
    case u'\r':
        return u'\n';
    default:
        return c;
    }
}

// Overwrites instead of removing, keeping every offset valid for later patterns and for the label
// positions recorded by TakeLabels.
void TakeOut(QString& work, qsizetype from, qsizetype length)
{
    for (qsizetype i = from; i < from + length; ++i)
        work[i] = QChar(kTakenOut);
}

// Labels a number follows are taken with the number ("电话：0755-86001234").
#define PHONE_LABEL_WORD                                                                           \
    "(?:手机号码|手机号|手机|联系电话|电话号码|电话|联系方式|固话|座机|[Tt][Ee][Ll]|[Mm]obile)"
// The optional label is matched with the number, so TakeOut clears "电话：" as well and TakeLabels
// never sees it; a full-width colon has already been narrowed, so "[: ]" covers it.
#define PHONE_LABEL "(?:" PHONE_LABEL_WORD "[: ]*)?"
// An extension after a number: "-1234", "转1234", "ext 1234", "分机1234"; not
// a house number ("-3栋").
#define EXTENSION                                                                                            \
    "(?: *(?:-|转|分机号?|[Ee][Xx][Tt]\\.?|[Xx]) *([0-9]{1,5})(?![0-9号栋幢楼室层单元座户]))?" \
    "(?![0-9])"

// Keeps only digit characters: "139 1234 5678" gives "13912345678".
QString Digits(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

QString WithExtension(QString number, const QRegularExpressionMatch& m, int group)
{
    if (!m.captured(group).isEmpty())
        number += QLatin1Char('-') + m.captured(group);
    return number;
}

// True when each side is a separator or lies past an end of the text.
bool OpenAt(const QString& work, qsizetype before, qsizetype after)
{
    return (before < 0 || IsSeparator(work.at(before))) &&
           (after >= work.size() || IsSeparator(work.at(after)));
}

// "138****1234", "0755-****1234": hidden digits make no number to call,
// and such a number must not be read as part of the address.
void TakeMasked(BlockScan& scan)
{
    static const QRegularExpression masked(QStringLiteral(
        PHONE_LABEL "(?<![0-9*])((?:(?:\\+|00)86[ -]?)?[0-9]{2,4}[ -]?(?:\\*{3,6}|[Xx]{4})[ -]?"
                    "[0-9]{2,4}(?: *(?:-|转) *[0-9]{1,5})?)(?![0-9*])"));
    // Most blocks hide nothing: no need to try the pattern at every place.
    if (!scan.work.contains(u'*') &&
        !scan.work.contains(QLatin1String("xxxx"), Qt::CaseInsensitive))
        return;
    // Masked numbers are taken first, so their visible digit runs are gone before any other
    // pattern runs.
    for (auto it = masked.globalMatch(scan.work); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        scan.masked << m.captured(1);
        TakeOut(scan.work, m.capturedStart(), m.capturedLength());
    }
}

// "+86 139 1234 5678", "138-0013-8000" → the eleven digits; an extension
// stays ("13812345678-1234").
void TakeMobiles(BlockScan& scan)
{
    static const QRegularExpression mobile(QStringLiteral(
        PHONE_LABEL
        "(?<![0-9])(?:(?:\\+|00)?86[ -]?|\\(\\+?86\\)[ -]?)?(1[3-9][0-9](?:[ -]?[0-9]){8})"
        "(?![0-9])" EXTENSION));
    // Only the digits of group 1 are kept, without the country prefix: "+86 139-1234-5678 转12"
    // yields "13912345678-12".
    for (auto it = mobile.globalMatch(scan.work); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        scan.mobiles << WithExtension(Digits(m.captured(1)), m, 2);
        TakeOut(scan.work, m.capturedStart(), m.capturedLength());
    }
}

// "(0755)8600 1234", "+86 10 12345678" → "0755-86001234"; an extension stays
// ("0755-86001234-801"). Without its area code a number is taken after a
// phone label, or eight digits standing alone ("86001234").
void TakeLandlines(BlockScan& scan)
{
    static const QRegularExpression landline(QStringLiteral(
        PHONE_LABEL "(?<![0-9])(?:(?:\\+|00)86[ -]?\\(?0?|\\(?0)(10|2[0-9]|[3-9][0-9]{2})\\)?[ -]?"
                    "([1-9][0-9]{2,3}[ -]?[0-9]{4})" EXTENSION));
    static const QRegularExpression labelledLocal(
        QStringLiteral(PHONE_LABEL_WORD "[: ]*(?<![0-9])([2-9][0-9]{2,3}[ -]?[0-9]{4})" EXTENSION));
    static const QRegularExpression aloneLocal(
        QStringLiteral("(?<![0-9A-Za-z#*+-])([2-9][0-9]{7})" EXTENSION));
    for (auto it = landline.globalMatch(scan.work); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The area code gets its leading 0 back: "(0755)8600 1234" gives "0755-86001234", and "+86
        // 10 12345678" gives "010-12345678".
        scan.landlines << WithExtension(
            QLatin1Char('0') + m.captured(1) + QLatin1Char('-') + Digits(m.captured(2)), m, 3);
        TakeOut(scan.work, m.capturedStart(), m.capturedLength());
    }
    // Both kinds in the order of the text.
    QList<std::pair<qsizetype, QRegularExpressionMatch>> local;
    for (auto it = labelledLocal.globalMatch(scan.work); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        local << std::pair{m.capturedStart(), m};
    }
    for (auto it = aloneLocal.globalMatch(scan.work); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A lone eight-digit run counts only with a separator or a text end on each side.
        if (OpenAt(scan.work, m.capturedStart() - 1, m.capturedEnd()))
            local << std::pair{m.capturedStart(), m};
    }
    // A labelled match starts at its label and a lone one at its digits, so "电话 86001234", found
    // by both, sorts labelled first; the lone match then starts before takenTo and is skipped.
    std::sort(local.begin(), local.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    qsizetype takenTo = 0;
    for (const auto& [start, m] : local) {
        if (start < takenTo)
            continue; // a labelled number found alone as well
        scan.landlines << WithExtension(Digits(m.captured(1)), m, 2);
        TakeOut(scan.work, m.capturedStart(), m.capturedLength());
        takenTo = m.capturedEnd();
    }
}

bool IsUnitMark(QChar c)
{
    return QStringView(u"号栋幢楼室层单元弄巷座户#-").contains(c);
}

// Six digits after "邮编", or standing alone between separators (not a
// house or room number: "510620号" is none).
void TakePostcodes(BlockScan& scan)
{
    static const QRegularExpression labelled(
        QStringLiteral("(?:邮编|邮政编码)[: ]*([0-9]{6})(?![0-9])"));
    static const QRegularExpression alone(
        QStringLiteral("(?<![0-9A-Za-z#-])[0-8][0-9]{5}(?![0-9])"));
    QList<std::pair<qsizetype, QString>> found;
    for (auto it = labelled.globalMatch(scan.work); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found << std::pair{m.capturedStart(), m.captured(1)};
        TakeOut(scan.work, m.capturedStart(), m.capturedLength());
    }
    for (auto it = alone.globalMatch(scan.work); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype before = m.capturedStart() - 1;
        const qsizetype after = m.capturedEnd();
        const bool openBefore = before < 0 || IsSeparator(scan.work.at(before));
        const bool openAfter = after >= scan.work.size() || IsSeparator(scan.work.at(after));
        // Skipped when a unit mark follows or when neither side is a separator: "510620 广州" is
        // taken, while "510620号" and "A区510620B" are not.
        if ((after < scan.work.size() && IsUnitMark(scan.work.at(after))) ||
            !(openBefore || openAfter))
            continue;
        found << std::pair{m.capturedStart(), m.captured()};
        TakeOut(scan.work, m.capturedStart(), m.capturedLength());
    }
    // Labelled codes were collected before lone ones; sorting restores the order of the text.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [start, code] : found)
        scan.postcodes << code;
}

// With needsColon set, a label counts only when ':' follows it directly: "公司:" is a label, "公司"
// alone is not.
struct Label
{
    const char16_t* text;
    FieldHint hint;
    bool needsColon;
};

// Longer labels first, so "收件人姓名" is not read as "收件人" and a name.
const Label kLabels[] = {
    {u"收件人姓名", FieldHint::Name, false},    {u"收货人姓名", FieldHint::Name, false},
    {u"收件人地址", FieldHint::Address, false}, {u"收货人地址", FieldHint::Address, false},
    {u"详细地址", FieldHint::Address, false},   {u"收货地址", FieldHint::Address, false},
    {u"收件地址", FieldHint::Address, false},   {u"联系地址", FieldHint::Address, false},
    {u"所在地区", FieldHint::Address, false},   {u"手机号码", FieldHint::Phone, false},
    {u"联系电话", FieldHint::Phone, false},     {u"电话号码", FieldHint::Phone, false},
    {u"联系方式", FieldHint::Phone, false},     {u"邮政编码", FieldHint::Postcode, false},
    {u"收件单位", FieldHint::Company, false},   {u"收件人", FieldHint::Name, false},
    {u"收货人", FieldHint::Name, false},        {u"联系人", FieldHint::Name, false},
    {u"手机号", FieldHint::Phone, false},       {u"省市区", FieldHint::Address, false},
    {u"所在地", FieldHint::Address, true},      {u"姓名", FieldHint::Name, false},
    {u"名字", FieldHint::Name, true},           {u"地址", FieldHint::Address, false},
    {u"地区", FieldHint::Address, true},        {u"手机", FieldHint::Phone, false},
    {u"电话", FieldHint::Phone, false},         {u"邮编", FieldHint::Postcode, false},
    {u"备注", FieldHint::Other, true},          {u"公司", FieldHint::Company, true},
    {u"单位", FieldHint::Company, true},
};

// A label starts a piece: at the beginning or after a separator.
void TakeLabels(BlockScan& scan)
{
    QString& work = scan.work;
    // Only positions that start a piece are tried, and the first entry of kLabels matching there
    // wins. The label and an immediate ':' are taken out, and the position just past them is
    // recorded as the start of the value: for "收件人:张三" that is the index of '张', with Name.
    for (qsizetype i = 0; i < work.size(); ++i) {
        if (i > 0 && !IsSeparator(work.at(i - 1)))
            continue;
        for (const Label& label : kLabels) {
            const QStringView text(label.text);
            if (!QStringView(work).mid(i).startsWith(text))
                continue;
            qsizetype end = i + text.size();
            const bool colon = end < work.size() && work.at(end) == u':';
            if (label.needsColon && !colon)
                continue;
            if (colon)
                ++end;
            TakeOut(work, i, end - i);
            scan.labels << std::pair{end, label.hint};
            // The loop's ++i then lands on end, the first character of the value.
            i = end - 1;
            break;
        }
    }
}

} // namespace

bool IsSeparator(QChar c)
{
    // Because kTakenOut counts as a separator, text right after a taken-out number can still start
    // a labelled piece.
    return c.isSpace() || c == QChar(kTakenOut) || QStringView(u",;:|。、").contains(c);
}

BlockScan ScanBlock(const QString& text)
{
    BlockScan scan;
    // Same length as the input, so an index into work is also an index into text.
    scan.work.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        scan.work[i] = Narrow(text.at(i));
    TakeMasked(scan);
    TakeMobiles(scan);
    TakeLandlines(scan);
    TakePostcodes(scan);
    TakeLabels(scan);
    return scan;
}

namespace {

// `more` says what `less` says and more: an extension or an area code added.
bool SaysMore(QStringView more, QStringView less)
{
    // Equal lengths count only when the strings are equal. Otherwise less must appear in more
    // bounded by '-' or an end: "0755-86001234" and "86001234-801" say more than "86001234", but
    // "186001234" does not.
    if (more.size() < less.size())
        return false;
    if (more.size() == less.size())
        return more == less;
    const qsizetype at = more.indexOf(less);
    return at >= 0 && (at == 0 || more.at(at - 1) == u'-') &&
           (at + less.size() == more.size() || more.at(at + less.size()) == u'-');
}

// The number itself, without area code or extension: values that may say
// the same share it.
QStringView Core(QStringView value)
{
    // The longest part between dashes, the first one on a tie: for "0755-86001234-801" it is
    // "86001234".
    QStringView core;
    for (QStringView part : value.split(u'-'))
        if (part.size() > core.size())
            core = part;
    return core;
}

} // namespace

QString AgreedValue(const QStringList& values, QStringList* differing)
{
    QStringList distinct;
    // Only values sharing a core are compared. The keys are views into the strings of values,
    // which stay alive until the function returns.
    QMultiHash<QStringView, qsizetype> byCore; // views into `values`
    for (const QString& v : values) {
        bool said = false;
        const QStringView core = Core(v);
        for (auto it = byCore.constFind(core); it != byCore.cend() && it.key() == core; ++it) {
            // A wider value replaces the stored entry in place, so the index held in byCore stays
            // right.
            QString& kept = distinct[it.value()];
            if (SaysMore(kept, v)) {
                said = true;
                break;
            }
            if (SaysMore(v, kept)) {
                kept = v;
                said = true;
                break;
            }
        }
        if (!said) {
            byCore.insert(core, distinct.size());
            distinct << v;
        }
    }
    // With ["86001234", "0755-86001234"], the second replaces the first and is returned. With
    // ["13812345678", "13912345678"], both stay, the result is empty, and both go to differing.
    if (distinct.size() == 1)
        return distinct.first();
    // With no values at all, differing is set to an empty list and the result is empty.
    if (differing)
        *differing = distinct;
    return {};
}
