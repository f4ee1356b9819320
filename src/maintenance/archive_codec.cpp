#include "maintenance/archive_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

namespace archive_format {

Deflater::Deflater(int level)
{
    m_ok = deflateInit2(&m_z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

Deflater::~Deflater()
{
    if (m_ok)
        deflateEnd(&m_z);
}

int Deflater::piece(const char* data, int size, QByteArray& out)
{
    if (!m_ok || deflateReset(&m_z) != Z_OK)
        return -1;
    out.resize(kPiece);
    m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_z.avail_in = uInt(size);
    m_z.next_out = reinterpret_cast<Bytef*>(out.data());
    m_z.avail_out = kPiece;
    const int result = deflate(&m_z, Z_FINISH);
    if (result == Z_STREAM_END) {
        out.resize(int(kPiece - m_z.avail_out));
        return int(out.size());
    }
    out.clear();
    return result == Z_OK || result == Z_BUF_ERROR ? 0 : -1;
}

Inflater::Inflater()
{
    m_ok = inflateInit(&m_z) == Z_OK;
}

Inflater::~Inflater()
{
    if (m_ok)
        inflateEnd(&m_z);
}

bool Inflater::piece(const QByteArray& in, QByteArray& out)
{
    if (!m_ok || inflateReset(&m_z) != Z_OK)
        return false;
    out.resize(kPiece);
    m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    m_z.avail_in = uInt(in.size());
    m_z.next_out = reinterpret_cast<Bytef*>(out.data());
    m_z.avail_out = kPiece;
    const int result = inflate(&m_z, Z_FINISH);
    out.resize(int(kPiece - m_z.avail_out));
    return result == Z_STREAM_END;
}

QByteArray int32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray string(const QByteArray& text)
{
    return int32(qint32(text.size())) + text;
}

bool encodeName(const QString& name, QByteArray& bytes)
{
    if (name.contains(QLatin1Char('\\')) || name.contains(QChar::ReplacementCharacter))
        return false;
    QStringEncoder encoder("GB18030");
    bytes = encoder.encode(name);
    return encoder.isValid() && !encoder.hasError();
}

QByteArray encodeText(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8();
}

QString decodeName(const QByteArray& bytes)
{
    QStringDecoder decoder("GB18030");
    return decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromLatin1(bytes);
}

QString storedFileName(const QString& path)
{
    return path.mid(qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) +
                    1);
}

bool isDotName(const QString& name)
{
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
}

} // namespace archive_format
