/*
 * Turns a recognised address block into the changes a paste makes to the receiver of a record, and
 * words the notes and the question the operator sees. PlanReceiverFill pairs each part of the
 * block with a record field. Fixed fields go by their column names; the province, city and company
 * fields are found by FindReceiverTextFields from the captions the editor shows. Each value is
 * compared with the field's current value, so only real changes are listed. Missing fields, values
 * too long for a column, values given two ways, masked numbers and leftover text become notes, and
 * ReplaceQuestion lists the changes for confirmation.
 */
#include "model/address_fill.h"

#include "platform/gbk.h"

#include <algorithm>

namespace {

// Column names of the fixed receiver fields; ReadAddressBlock names the fields of
// AddressBlock::TwoWays with these same strings.
const QString kName = QStringLiteral("CLIENT_NAME");
const QString kMobile = QStringLiteral("CLIENT_HANDSET_PHONE");
const QString kLandline = QStringLiteral("CLIENT_PHONE");
const QString kAddress = QStringLiteral("CLIENT_ADD");
const QString kPostcode = QStringLiteral("CLIENT_POSTCODE");

// What the operator calls a fixed field the editor does not show.
QString PlainCaption(const QString& field)
{
    static const QHash<QString, QString> captions{
        {kName, QStringLiteral("收件人")},   {kMobile, QStringLiteral("手机")},
        {kLandline, QStringLiteral("电话")}, {kAddress, QStringLiteral("地址")},
        {kPostcode, QStringLiteral("邮编")},
    };
    // A field not in the table is shown by its column name.
    return captions.value(field, field);
}

// Long values are shown by their beginning; the box keeps them whole.
QString Shortened(const QString& value)
{
    constexpr qsizetype kShown = 40;
    // A 50-character value shows its first 40 characters and "…"; one of exactly 40 stays whole.
    return value.size() > kShown ? value.left(kShown) + QStringLiteral("…") : value;
}

QString Listed(const QStringList& values)
{
    QStringList shown;
    for (const QString& v : values)
        shown << Shortened(v);
    // Each value is cut to 40 characters before joining.
    return shown.join(QStringLiteral("、"));
}

bool IsSenders(const QString& caption)
{
    // A caption opening with 发 or 寄, such as "发件单位", marks a sender's field, and it is never taken
    // for the receiver.
    return caption.startsWith(u'发') || caption.startsWith(u'寄');
}

} // namespace

QString AddressLine(const ParsedAddress& address)
{
    QString line = address.province;
    // A municipality is its own city, so "北京市" appears once rather than "北京市北京市".
    if (address.city != address.province)
        line += address.city;
    return line + address.district + address.detail;
}

QList<std::pair<QString, QString>> RecordFieldsOf(const AddressBlock& block)
{
    QList<std::pair<QString, QString>> fields;
    auto add = [&](const QString& field, const QString& value) {
        // Empty parts give no entry, so the list may hold fewer than five pairs.
        if (!value.isEmpty())
            fields << std::pair{field, value};
    };
    add(kName, block.parts.name);
    add(kMobile, block.mobile);
    add(kLandline, block.landline);
    add(kAddress, AddressLine(block.parts));
    add(kPostcode, block.parts.postcode);
    return fields;
}

ReceiverTextFields FindReceiverTextFields(const QHash<QString, QString>& captions)
{
    ReceiverTextFields found;
    // In the order of the text fields, so the first of two alike wins.
    for (int i = 1; i <= 9; ++i) {
        const QString field = QStringLiteral("TEXT_FIELD%1").arg(i);
        const QString caption = captions.value(field).trimmed();
        if (caption.isEmpty() || IsSenders(caption))
            continue;
        // The order of the tests settles a caption that fits two roles: "收件省市" contains 省 and
        // becomes the province field. A later caption with 省 is then tried as a city or company
        // one.
        if (found.province.isEmpty() && caption.contains(u'省'))
            found.province = field;
        else if (found.city.isEmpty() &&
                 (caption.contains(QStringLiteral("城市")) || caption.endsWith(u'市')))
            found.city = field;
        else if (found.company.isEmpty() && (caption.contains(QStringLiteral("单位")) ||
                                             caption.contains(QStringLiteral("公司"))))
            found.company = field;
    }
    return found;
}

bool ReceiverFill::Overwrites() const
{
    // Only a non-blank former value counts, so filling empty or blank fields needs no question.
    for (const FieldChange& c : changes)
        if (!c.before.trimmed().isEmpty())
            return true;
    return false;
}

ReceiverFill PlanReceiverFill(const AddressBlock& block, const QList<ShownField>& shown)
{
    ReceiverFill fill;
    QHash<QString, QString> captions;
    for (const ShownField& f : shown)
        captions.insert(f.field, f.caption);
    auto captionOf = [&](const QString& field) {
        const QString caption = captions.value(field);
        return caption.isEmpty() ? PlainCaption(field) : caption;
    };
    const ReceiverTextFields text = FindReceiverTextFields(captions);
    const QString address = AddressLine(block.parts);
    // A role no caption matched has an empty field name and is skipped in the loop. The order here
    // is the order of the changes and of the not-shown note.
    const std::pair<QString, QString> values[] = {
        {kName, block.parts.name},
        {kMobile, block.mobile},
        {kLandline, block.landline},
        {text.company, block.company},
        {text.province, block.parts.province},
        {text.city, block.parts.city},
        {kAddress, address},
        {kPostcode, block.parts.postcode},
    };
    // When there is a name or an address, empty values are not skipped: an empty value against a
    // filled field plans a clearing change. A block of only a mobile leaves the name field as it
    // is.
    const bool namesReceiver = !block.parts.name.isEmpty() || !address.isEmpty();
    bool companyTaken = false;
    QStringList notShown;
    for (const auto& [field, value] : values) {
        if (field.isEmpty())
            continue; // no field of the catalogue takes it (the address line has it)
        const auto f =
            std::find_if(shown.cbegin(), shown.cend(),
                         [&wanted = field](const ShownField& s) { return s.field == wanted; });
        if (f == shown.cend()) {
            if (!value.isEmpty())
                notShown << PlainCaption(field) + QLatin1Char(' ') + Shortened(value);
            continue;
        }
        // The company counts as taken only when its field is shown, so that it is left out of the
        // unrecognised-text note.
        companyTaken |= field == text.company && !value.isEmpty();
        if (value.isEmpty() && !namesReceiver)
            continue;
        // The length is counted in GBK bytes: 30 Chinese characters are 60 bytes, which gives a
        // note for a 50-byte column. The change is still planned.
        if (f->widthBytes > 0 && GbkByteLength(value) > f->widthBytes)
            fill.notes << QStringLiteral("%1太长：%2字节，最多%3字节，保存前请删减")
                              .arg(f->caption)
                              .arg(GbkByteLength(value))
                              .arg(f->widthBytes);
        // The trimmed current value is compared, so blanks around it alone give no change;
        // `before` keeps the untrimmed text.
        if (f->current.trimmed() != value)
            fill.changes << FieldChange{field, f->caption, f->current, value};
    }

    // TwoWays names a column; captionOf prefers the editor's caption and falls back to
    // PlainCaption.
    for (const AddressBlock::TwoWays& t : block.twoWays)
        fill.notes << QStringLiteral("%1有两个不同的：%2，没有填入，请核对后输入")
                          .arg(captionOf(t.field), Listed(t.values));
    if (!block.masked.isEmpty())
        fill.notes << QStringLiteral("号码中有隐藏的数字：%1，不能使用，没有填入")
                          .arg(Listed(block.masked));
    // ReadAddressBlock already put the differing values and masked numbers into unused. One copy
    // of each is removed so they are not reported twice.
    QStringList unused = block.unused;
    for (const AddressBlock::TwoWays& t : block.twoWays)
        for (const QString& v : t.values)
            unused.removeOne(v);
    for (const QString& m : block.masked)
        unused.removeOne(m);
    if (companyTaken)
        unused.removeOne(block.company);
    if (!unused.isEmpty())
        fill.notes << QStringLiteral("没有识别的内容：%1，请核对后填入").arg(Listed(unused));
    if (!notShown.isEmpty())
        fill.notes
            << QStringLiteral("窗口中没有可填的字段：%1").arg(notShown.join(QStringLiteral("、")));
    return fill;
}

QString ReplaceQuestion(const QList<FieldChange>& changes)
{
    QString text = QStringLiteral("识别出的收件人将替换记录中已有的内容：");
    for (const FieldChange& c : changes) {
        // An empty `after` is a field the new receiver clears.
        const QString before = c.before.isEmpty() ? QStringLiteral("（空）") : Shortened(c.before);
        const QString after = c.after.isEmpty() ? QStringLiteral("（清空）") : Shortened(c.after);
        text += QStringLiteral("\n%1：%2 → %3").arg(c.caption, before, after);
    }
    return text + QStringLiteral("\n是否替换？");
}
