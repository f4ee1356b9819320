#pragma once

#include <QByteArray>
#include <QString>
#include <zlib.h>

// The pieces of the backup archive's format shared by its writer and its
// reader: numbers, strings, names, and the zlib piece codec.
namespace archive_format {

constexpr int kPiece = 16384;
constexpr qint64 kMargin = kPiece + 100;
inline const QByteArray kSection("EC2\0", 4);
inline const QByteArray kNextDisk("NEXT:DISK");
inline const QByteArray kFileList("FILE:LIST");
// Room a section needs to end and hand over to the next volume: the end
// integer and "NEXT:DISK" + three digits.
constexpr qint64 kBreak = 4 + 4 + 12;
// Below this a volume cannot hold a piece and its break.
constexpr qint64 kMinVolume = 40000;
// Longest stored name and title read back; a real one is far shorter.
constexpr qint32 kMaxName = 65536;

// A compressor and a decompressor kept for a whole run: reset between
// pieces, each piece is still a complete zlib stream of its own.
class Deflater
{
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    // The piece compressed, or empty when it does not fit into a piece's
    // room (it is then stored as it is). -1: zlib failed.
    int piece(const char* data, int size, QByteArray& out);

private:
    z_stream m_z{};
    bool m_ok = false;
};

class Inflater
{
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool piece(const QByteArray& in, QByteArray& out);

private:
    z_stream m_z{};
    bool m_ok = false;
};

QByteArray int32(qint32 value);
QByteArray string(const QByteArray& text);

// Names go as GB18030: GBK for every name GBK holds, so older archives read
// the same, and every other character too. False for a name that cannot be
// stored: a "\\" would split it on restore; U+FFFD stands for bytes that
// were not UTF-8.
bool encodeName(const QString& name, QByteArray& bytes);
QByteArray encodeText(const QString& text);
QString decodeName(const QByteArray& bytes);

// The file part of a stored path, whichever separator it was written with.
QString storedFileName(const QString& path);
// A file part that names no file: empty, "." or "..".
bool isDotName(const QString& name);

} // namespace archive_format
