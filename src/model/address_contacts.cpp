#include "model/address_contacts.h"

#include <QRegularExpression>

namespace {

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

void TakeOut(QString& work, qsizetype from, qsizetype length)
{
    for (qsizetype i = from; i < from + length; ++i)
        work[i] = QChar(kTakenOut);
}

// Labels a number follows are taken with the number ("电话：0755-86001234").
#define PHONE_LABEL                                                                                                           \
    "(?:(?:手机号码|手机号|手机|联系电话|电话号码|电话|联系方式|固话|座机|[Tt][Ee][Ll]|[Mm]obile)" \
    "[: ]*)?"

QString Digits(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

// "+86 139 1234 5678", "138-0013-8000" → the eleven digits.
void TakeMobiles(BlockScan& scan, QStringList& mobiles)
{
    static const QRegularExpression mobile(QStringLiteral(
        PHONE_LABEL
        "(?<![0-9])(?:(?:\\+|00)?86[ -]?|\\(\\+?86\\)[ -]?)?(1[3-9][0-9](?:[ -]?[0-9]){8})"
        "(?![0-9])"));
    for (auto it = mobile.globalMatch(scan.work); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        mobiles << Digits(m.captured(1));
        TakeOut(scan.work, m.capturedStart(), m.capturedLength());
    }
}

// "(0755)8600 1234", "+86 10 12345678" → "0755-86001234"; an extension stays
// ("0755-86001234-801").
void TakeLandlines(BlockScan& scan, QStringList& landlines)
{
    static const QRegularExpression landline(QStringLiteral(
        PHONE_LABEL
        "(?<![0-9])(?:(?:\\+|00)86[ -]?\\(?0?|\\(?0)(10|2[0-9]|[3-9][0-9]{2})\\)?[ -]?"
        "([1-9][0-9]{2,3}[ -]?[0-9]{4})(?:(?:-|转|[Ee]xt\\.?|[Xx])([0-9]{1,5}))?(?![0-9])"));
    for (auto it = landline.globalMatch(scan.work); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString number =
            QLatin1Char('0') + m.captured(1) + QLatin1Char('-') + Digits(m.captured(2));
        if (m.hasCaptured(3) && !m.captured(3).isEmpty())
            number += QLatin1Char('-') + m.captured(3);
        landlines << number;
        TakeOut(scan.work, m.capturedStart(), m.capturedLength());
    }
}

bool IsUnitMark(QChar c)
{
    return QStringView(u"号栋幢楼室层单元弄巷座户#-").contains(c);
}

// Six digits after "邮编", or standing alone between separators (not a
// house or room number: "510620号" is none).
void TakePostcode(BlockScan& scan)
{
    static const QRegularExpression labelled(
        QStringLiteral("(?:邮编|邮政编码)[: ]*([0-9]{6})(?![0-9])"));
    static const QRegularExpression alone(
        QStringLiteral("(?<![0-9A-Za-z#-])[0-8][0-9]{5}(?![0-9])"));
    QRegularExpressionMatch m = labelled.match(scan.work);
    if (m.hasMatch()) {
        scan.postcode = m.captured(1);
        TakeOut(scan.work, m.capturedStart(), m.capturedLength());
        return;
    }
    for (auto it = alone.globalMatch(scan.work); it.hasNext();) {
        m = it.next();
        const qsizetype before = m.capturedStart() - 1;
        const qsizetype after = m.capturedEnd();
        const bool openBefore = before < 0 || IsSeparator(scan.work.at(before));
        const bool openAfter = after >= scan.work.size() || IsSeparator(scan.work.at(after));
        if ((after < scan.work.size() && IsUnitMark(scan.work.at(after))) ||
            !(openBefore || openAfter))
            continue;
        scan.postcode = m.captured();
        TakeOut(scan.work, m.capturedStart(), m.capturedLength());
        return;
    }
}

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
    {u"收件单位", FieldHint::Other, false},     {u"收件人", FieldHint::Name, false},
    {u"收货人", FieldHint::Name, false},        {u"联系人", FieldHint::Name, false},
    {u"手机号", FieldHint::Phone, false},       {u"省市区", FieldHint::Address, false},
    {u"所在地", FieldHint::Address, true},      {u"姓名", FieldHint::Name, false},
    {u"名字", FieldHint::Name, true},           {u"地址", FieldHint::Address, false},
    {u"地区", FieldHint::Address, true},        {u"手机", FieldHint::Phone, false},
    {u"电话", FieldHint::Phone, false},         {u"邮编", FieldHint::Postcode, false},
    {u"备注", FieldHint::Other, true},          {u"公司", FieldHint::Other, true},
    {u"单位", FieldHint::Other, true},
};

// A label starts a piece: at the beginning or after a separator.
void TakeLabels(BlockScan& scan)
{
    QString& work = scan.work;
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
            i = end - 1;
            break;
        }
    }
}

} // namespace

bool IsSeparator(QChar c)
{
    return c.isSpace() || c == QChar(kTakenOut) || QStringView(u",;:|。、").contains(c);
}

BlockScan ScanBlock(const QString& text)
{
    BlockScan scan;
    scan.work.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        scan.work[i] = Narrow(text.at(i));
    QStringList mobiles;
    QStringList landlines;
    TakeMobiles(scan, mobiles);
    TakeLandlines(scan, landlines);
    scan.phone = !mobiles.isEmpty() ? mobiles.first() : landlines.value(0);
    scan.landline = landlines.value(0);
    scan.otherPhones = mobiles.mid(1) + landlines.mid(1);
    TakePostcode(scan);
    TakeLabels(scan);
    return scan;
}
