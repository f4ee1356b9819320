#include "labels/label_address.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace {

const QString kTspl = QStringLiteral("tspl:");
const QString kZpl = QStringLiteral("zpl:");

QString Number(double value)
{
    return QString::number(value, 'g', 10);
}

bool Fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

QString OptionReason(const QString& name, const QString& should)
{
    return QStringLiteral("标签打印机地址的 %1 应%2").arg(name, should);
}

std::optional<double> ReadNumber(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> ReadWhole(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toInt();
}

std::optional<bool> ReadSwitch(const QString& text)
{
    if (text == QLatin1String("0"))
        return false;
    if (text == QLatin1String("1"))
        return true;
    return std::nullopt;
}

bool ReadHost(const QString& authority, LabelPrinterAddress& address, QString* reason)
{
    QString host = authority;
    QString port;
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype end = authority.indexOf(QLatin1Char(']'));
        if (end < 0)
            return Fail(reason, QStringLiteral("标签打印机地址的 IPv6 主机缺少 ]"));
        host = authority.mid(1, end - 1);
        const QString rest = authority.mid(end + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return Fail(reason, QStringLiteral("标签打印机地址的主机名不对：%1").arg(authority));
        port = rest.mid(1);
        if (rest.startsWith(QLatin1Char(':')) && port.isEmpty())
            return Fail(reason, QStringLiteral("标签打印机地址的端口应在 1 到 65535 之间"));
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return Fail(reason, QStringLiteral("标签打印机地址的主机名不对：%1").arg(authority));
    } else if (const qsizetype colon = authority.indexOf(QLatin1Char(':')); colon >= 0) {
        host = authority.left(colon);
        port = authority.mid(colon + 1);
        if (port.isEmpty())
            return Fail(reason, QStringLiteral("标签打印机地址的端口应在 1 到 65535 之间"));
    }
    if (host.isEmpty())
        return Fail(reason, QStringLiteral("标签打印机地址缺少主机名"));
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (!authority.startsWith(QLatin1Char('[')) && !name.match(host).hasMatch())
        return Fail(reason, QStringLiteral("标签打印机地址的主机名不对：%1").arg(host));
    if (!port.isEmpty()) {
        const std::optional<int> number = ReadWhole(port);
        if (!number || *number < 1 || *number > 65535)
            return Fail(reason, QStringLiteral("标签打印机地址的端口应在 1 到 65535 之间"));
        address.port = quint16(*number);
    }
    address.host = host;
    return true;
}

bool ReadOption(const QString& name, const QString& value, LabelPrinterAddress& address,
                QString* reason)
{
    if (name == QLatin1String("dpi")) {
        const std::optional<int> dpi = ReadWhole(value);
        if (!dpi || (*dpi != 203 && *dpi != 300 && *dpi != 600))
            return Fail(reason, OptionReason(name, QStringLiteral("为 203、300 或 600")));
        address.dpi = *dpi;
    } else if (name == QLatin1String("darkness")) {
        const int most = address.language == LabelLanguage::Tspl ? 15 : 30;
        const std::optional<int> darkness = ReadWhole(value);
        if (!darkness || *darkness > most)
            return Fail(reason, OptionReason(name, QStringLiteral("在 0 到 %1 之间").arg(most)));
        address.darkness = darkness;
    } else if (name == QLatin1String("speed")) {
        // ZPL takes whole inches per second only.
        const std::optional<double> speed = ReadNumber(value);
        if (!speed || *speed < 1 || *speed > 14 ||
            (address.language == LabelLanguage::Zpl && *speed != std::floor(*speed)))
            return Fail(reason, OptionReason(name, address.language == LabelLanguage::Zpl
                                                       ? QStringLiteral("为 1 到 14 的整数")
                                                       : QStringLiteral("在 1 到 14 之间")));
        address.speed = speed;
    } else if (name == QLatin1String("media")) {
        if (value == QLatin1String("gap"))
            address.media = LabelMedia::Gap;
        else if (value == QLatin1String("mark"))
            address.media = LabelMedia::Mark;
        else if (value == QLatin1String("continuous"))
            address.media = LabelMedia::Continuous;
        else
            return Fail(reason, OptionReason(name, QStringLiteral("为 gap、mark 或 continuous")));
    } else if (name == QLatin1String("gap")) {
        const std::optional<double> gap = ReadNumber(value);
        if (!gap || *gap < 0 || *gap > 20)
            return Fail(reason, OptionReason(name, QStringLiteral("在 0 到 20 毫米之间")));
        address.gapMm = *gap;
    } else if (name == QLatin1String("invert") || name == QLatin1String("status")) {
        const std::optional<bool> on = ReadSwitch(value);
        if (!on)
            return Fail(reason, OptionReason(name, QStringLiteral("为 0 或 1")));
        (name == QLatin1String("invert") ? address.invert : address.askStatus) = *on;
    } else if (name == QLatin1String("timeout")) {
        const std::optional<double> seconds = ReadNumber(value);
        if (!seconds || *seconds < 0.5 || *seconds > 60)
            return Fail(reason, OptionReason(name, QStringLiteral("在 0.5 到 60 秒之间")));
        address.timeoutMs = int(std::lround(*seconds * 1000));
    } else {
        return Fail(reason, QStringLiteral("标签打印机地址有未知的选项 %1").arg(name));
    }
    return true;
}

} // namespace

bool IsLabelPrinterUri(const QString& uri)
{
    return uri.startsWith(kTspl, Qt::CaseInsensitive) || uri.startsWith(kZpl, Qt::CaseInsensitive);
}

std::optional<LabelPrinterAddress> ParseLabelPrinterUri(const QString& uri, QString* reason)
{
    if (!IsLabelPrinterUri(uri)) {
        Fail(reason, QStringLiteral("标签打印机地址应以 tspl: 或 zpl: 开头"));
        return std::nullopt;
    }
    LabelPrinterAddress address;
    const bool tspl = uri.startsWith(kTspl, Qt::CaseInsensitive);
    address.language = tspl ? LabelLanguage::Tspl : LabelLanguage::Zpl;
    QString rest = uri.mid(tspl ? kTspl.size() : kZpl.size());
    QString query;
    if (const qsizetype mark = rest.indexOf(QLatin1Char('?')); mark >= 0) {
        query = rest.mid(mark + 1);
        rest.truncate(mark);
    }
    if (rest.startsWith(QLatin1String("//"))) {
        QString authority = rest.mid(2);
        if (authority.endsWith(QLatin1Char('/')))
            authority.chop(1);
        if (authority.contains(QLatin1Char('/'))) {
            Fail(reason, QStringLiteral("标签打印机地址的主机名后不能有路径：%1").arg(authority));
            return std::nullopt;
        }
        if (!ReadHost(authority, address, reason))
            return std::nullopt;
    } else {
        if (!rest.startsWith(QLatin1Char('/')) || rest.size() < 2 ||
            rest.endsWith(QLatin1Char('/'))) {
            Fail(reason,
                 QStringLiteral(
                     "标签打印机地址应为 tspl://主机[:端口] 或 tspl:/dev/usb/lp0 这样的设备"));
            return std::nullopt;
        }
        address.device = rest;
    }
    QStringList seen;
    for (const QString& option : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = option.indexOf(QLatin1Char('='));
        const QString name = option.left(equals).toLower();
        const QString value = equals < 0 ? QString() : option.mid(equals + 1);
        if (seen.contains(name)) {
            Fail(reason, QStringLiteral("标签打印机地址的选项 %1 重复").arg(name));
            return std::nullopt;
        }
        seen.append(name);
        if (!ReadOption(name, value, address, reason))
            return std::nullopt;
    }
    if (address.dpi == 0) {
        Fail(reason, QStringLiteral("标签打印机地址缺少 dpi（203、300 或 600）"));
        return std::nullopt;
    }
    return address;
}

QString LabelPrinterAddress::place() const
{
    if (!device.isEmpty())
        return device;
    const bool v6 = host.contains(QLatin1Char(':'));
    return (v6 ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2")).arg(host).arg(port);
}

QString LabelPrinterAddress::uri() const
{
    QString text = language == LabelLanguage::Tspl ? kTspl : kZpl;
    if (device.isEmpty()) {
        text += QStringLiteral("//") +
                (host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host);
        if (port != 9100)
            text += QStringLiteral(":%1").arg(port);
    } else {
        text += device;
    }
    QStringList options{QStringLiteral("dpi=%1").arg(dpi)};
    if (darkness)
        options << QStringLiteral("darkness=%1").arg(*darkness);
    if (speed)
        options << QStringLiteral("speed=") + Number(*speed);
    if (media == LabelMedia::Mark)
        options << QStringLiteral("media=mark");
    else if (media == LabelMedia::Continuous)
        options << QStringLiteral("media=continuous");
    if (gapMm != 3)
        options << QStringLiteral("gap=") + Number(gapMm);
    if (invert)
        options << QStringLiteral("invert=1");
    if (timeoutMs != 5000)
        options << QStringLiteral("timeout=") + Number(timeoutMs / 1000.0);
    if (!askStatus)
        options << QStringLiteral("status=0");
    return text + QLatin1Char('?') + options.join(QLatin1Char('&'));
}
