#include "platform/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

int GbkCharBytes(char32_t ch)
{
    if (ch < 0x80)
        return 1;
    return ch > 0xFFFF ? 4 : 2;
}

int GbkByteLength(QStringView text)
{
    int bytes = 0;
    for (char32_t ch : text.toUcs4())
        bytes += GbkCharBytes(ch);
    return bytes;
}

QByteArray ToGbk(QStringView text)
{
    QStringEncoder encoder("GBK");
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8();
}

QString FromGbk(const QByteArray& bytes)
{
    QStringDecoder decoder("GBK");
    return decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromUtf8(bytes);
}

GbkLengthValidator::GbkLengthValidator(int maxBytes, bool upperCase, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes), m_upperCase(upperCase)
{
}

QValidator::State GbkLengthValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    if (m_upperCase)
        input = input.toUpper();
    return GbkByteLength(input) <= m_maxBytes ? Acceptable : Invalid;
}
