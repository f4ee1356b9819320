#include "maintenance/backup_archive.h"

#include "platform/gbk.h"
#include "platform/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtEndian>
#include <limits>
#include <zlib.h>

namespace {

constexpr int kPiece = 16384;
constexpr qint64 kMargin = kPiece + 100;
const QByteArray kSection("EC2\0", 4);
const QByteArray kNextDisk("NEXT:DISK");
const QByteArray kFileList("FILE:LIST");

// A compressor and a decompressor kept for a whole run: reset between
// pieces, each piece is still a complete zlib stream of its own.
class Deflater
{
public:
    explicit Deflater(int level)
    {
        m_ok = deflateInit2(&m_z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (m_ok)
            deflateEnd(&m_z);
    }
    // The piece compressed, or empty when it does not fit into a piece's
    // room (it is then stored as it is). -1: zlib failed.
    int piece(const char* data, int size, QByteArray& out)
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

private:
    z_stream m_z{};
    bool m_ok = false;
};

class Inflater
{
public:
    Inflater() { m_ok = inflateInit(&m_z) == Z_OK; }
    ~Inflater()
    {
        if (m_ok)
            inflateEnd(&m_z);
    }
    bool piece(const QByteArray& in, QByteArray& out)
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

private:
    z_stream m_z{};
    bool m_ok = false;
};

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

} // namespace

QString TKWBackupFile::ErrorText(int code)
{
    switch (code) {
    case CannotReadFile:
        return QStringLiteral("不能读文件");
    case CannotOverwrite:
        return QStringLiteral("覆盖文件失败");
    case CannotReadArchive:
        return QStringLiteral("不能读备份的文件");
    case CannotWriteArchive:
        return QStringLiteral("不能写备份的文件");
    case InvalidArchive:
        return QStringLiteral("无效的备份文件");
    case CompressionError:
        return QStringLiteral("压缩错误");
    case CannotWriteFileList:
        return QStringLiteral("不能建立临时文件去保存文件标示");
    default:
        return {};
    }
}

quint32 DosDateTime(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    if (!d.isValid() || d.year() < 1980)
        return (1u << 5 | 1u) << 16;
    const quint32 date = quint32(d.year() - 1980) << 9 | quint32(d.month()) << 5 | quint32(d.day());
    const quint32 clock =
        quint32(t.hour()) << 11 | quint32(t.minute()) << 5 | quint32(t.second() / 2);
    return date << 16 | clock;
}

QDateTime FromDosDateTime(quint32 packed)
{
    const quint32 date = packed >> 16;
    const quint32 clock = packed & 0xFFFF;
    return QDateTime(QDate(int(date >> 9) + 1980, int(date >> 5 & 15), int(date & 31)),
                     QTime(int(clock >> 11), int(clock >> 5 & 63), int(clock & 31) * 2));
}

QString TKWBackupFile::VolumeName(const QString& archive, int number)
{
    const QString digits = QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
    const int dot = int(archive.lastIndexOf(QLatin1Char('.')));
    const int slash = int(archive.lastIndexOf(QLatin1Char('/')));
    if (dot <= slash)
        return archive + QLatin1Char('.') + digits;
    return archive.left(dot + 1) + digits;
}

void TKWBackupFile::fail(int code)
{
    if (m_error == NoError)
        m_error = code;
    m_go = false;
}

void TKWBackupFile::report()
{
    if (m_error == NoError)
        return;
    if (OnError)
        OnError(m_error, ErrorText(m_error));
    else
        ShowErrorMsg(ErrorText(m_error));
}

// Writes the archive and its volumes.
class TKWBackupFile::Writer
{
public:
    Writer(TKWBackupFile& owner, const QString& archive)
        : m_owner(owner), m_archive(archive), m_deflater(owner.CompressionLevel)
    {
    }

    bool open()
    {
        m_volume = 1;
        return openVolume(m_archive);
    }
    bool write(const QByteArray& bytes)
    {
        if (m_file.write(bytes) != bytes.size()) {
            m_owner.fail(CannotWriteArchive);
            return false;
        }
        return true;
    }
    // One file's data: as many sections as the volumes need.
    bool writeData(QFile& source, const QString& name, qint64& done, qint64 total)
    {
        QByteArray piece(kPiece, '\0');
        QByteArray packed;
        while (true) {
            if (!write(kSection))
                return false;
            bool full = false;
            while (m_owner.m_go && !source.atEnd()) {
                if (m_owner.MaxSize > 0 && m_file.pos() >= m_owner.MaxSize - kMargin) {
                    full = true;
                    break;
                }
                const qint64 read = source.read(piece.data(), kPiece);
                if (read < 0) {
                    m_owner.fail(CannotReadFile);
                    return false;
                }
                const int size = m_deflater.piece(piece.constData(), int(read), packed);
                if (size < 0) {
                    m_owner.fail(CompressionError);
                    return false;
                }
                const bool stored =
                    size > 0 ? write(int32(size) + packed)
                             : write(int32(-qint32(read)) +
                                     QByteArray::fromRawData(piece.constData(), int(read)));
                if (!stored)
                    return false;
                done += read;
                if (m_owner.OnProgress)
                    m_owner.OnProgress(name, total > 0 ? int(done * 100 / total) : 100,
                                       m_owner.m_go);
            }
            if (!write(int32(0)))
                return false;
            if (!full || !m_owner.m_go)
                return m_owner.m_go;
            if (!nextVolume())
                return false;
        }
    }
    bool close()
    {
        if (m_file.isOpen() && !m_file.commit()) {
            m_owner.fail(CannotWriteArchive);
            return false;
        }
        return true;
    }
    // A failed or stopped backup leaves no file that looks like a backup.
    void discard()
    {
        m_file.cancelWriting();
        for (const QString& volume : std::as_const(m_written))
            QFile::remove(volume);
    }

private:
    bool openVolume(const QString& name)
    {
        m_file.setFileName(name);
        if (!m_file.open(QIODevice::WriteOnly)) {
            m_owner.fail(CannotWriteArchive);
            return false;
        }
        return true;
    }
    bool nextVolume()
    {
        ++m_volume;
        const QByteArray digits = QByteArray::number(m_volume).rightJustified(3, '0');
        if (!write(string(kNextDisk + digits)) || !close())
            return false;
        m_written << m_file.fileName();
        if (m_owner.OnNeedDisk)
            m_owner.OnNeedDisk(m_volume, m_owner.m_go);
        else
            m_owner.m_go = AskYesNo(
                QStringLiteral("请插入一个空白的磁盘%1并且按《确定》按钮继续。").arg(m_volume));
        return m_owner.m_go && openVolume(VolumeName(m_archive, m_volume));
    }

    TKWBackupFile& m_owner;
    QString m_archive;
    QSaveFile m_file;
    QStringList m_written;
    int m_volume = 1;
    Deflater m_deflater;
};

bool TKWBackupFile::Backup(const QString& folder, const QString& archive)
{
    const QString archivePath = QFileInfo(archive).absoluteFilePath();
    QList<Source> files;
    for (const QFileInfo& file :
         QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (file.absoluteFilePath() != archivePath)
            files << Source{file.absoluteFilePath(), file.absoluteFilePath()};
    return Backup(files, archive);
}

bool TKWBackupFile::Backup(const QList<Source>& sources, const QString& archive)
{
    m_error = NoError;
    m_go = true;
    const QString archivePath = QFileInfo(archive).absoluteFilePath();
    QList<std::pair<QString, QFileInfo>> files; // stored path, file read
    qint64 total = 0;
    for (const Source& source : sources) {
        const QFileInfo file(source.readFrom);
        if (!file.exists())
            continue;
        files << std::pair{source.path, file};
        total += file.size();
    }
    QTemporaryFile list(QDir::tempPath() + QStringLiteral("/FIDXXXXXX"));
    if (SaveFileID) {
        QByteArray lines;
        for (const auto& [path, file] : files)
            lines += ToGbk(path) + '\t' + QByteArray::number(DosDateTime(file.lastModified())) +
                     '=' + QByteArray::number(file.size()) + "\r\n";
        if (!list.open() || list.write(lines) != lines.size() || !list.flush()) {
            fail(CannotWriteFileList);
            report();
            return false;
        }
        list.seek(0);
        total += lines.size();
    }
    if (OnProgress)
        OnProgress(QString(), 0, m_go);

    Writer writer(*this, archivePath);
    qint64 done = 0;
    bool complete =
        writer.open() && writer.write(string(ToGbk(BackupTitle)) + int32(qint32(total)) +
                                      int32(qint32(files.size())));
    if (complete && SaveFileID)
        complete = writer.write(string(kFileList) +
                                int32(qint32(DosDateTime(QDateTime::currentDateTime())))) &&
                   writer.writeData(list, QString(), done, total);
    for (const auto& [path, info] : std::as_const(files)) {
        if (!complete || !m_go)
            break;
        QFile source(info.absoluteFilePath());
        if (!source.open(QIODevice::ReadOnly)) {
            fail(CannotReadFile);
            break;
        }
        complete =
            writer.write(string(ToGbk(path)) + int32(qint32(DosDateTime(info.lastModified())))) &&
            writer.writeData(source, path, done, total);
    }
    complete = complete && m_go && writer.write(int32(0)) && writer.close();
    if (!complete)
        writer.discard();
    if (OnProgress) {
        bool ignored = true;
        OnProgress(QString(), 100, ignored);
    }
    report();
    return complete;
}

// Reads the archive and its volumes.
class TKWBackupFile::Reader
{
public:
    Reader(TKWBackupFile& owner, const QString& archive) : m_owner(owner), m_archive(archive) {}

    bool open()
    {
        m_file.setFileName(m_archive);
        if (!m_file.open(QIODevice::ReadOnly)) {
            m_owner.fail(CannotReadArchive);
            return false;
        }
        return true;
    }
    bool readInt(qint32& value)
    {
        char bytes[4];
        if (m_file.read(bytes, 4) != 4) {
            m_owner.fail(CannotReadArchive);
            return false;
        }
        value = qFromLittleEndian<qint32>(bytes);
        return true;
    }
    bool readBytes(qint64 size, QByteArray& bytes)
    {
        if (size < 0 || size > m_file.size() - m_file.pos()) {
            m_owner.fail(CannotReadArchive);
            return false;
        }
        bytes = m_file.read(size);
        return bytes.size() == size;
    }
    bool readString(QByteArray& text)
    {
        qint32 size = 0;
        return readInt(size) && readBytes(size, text);
    }
    // One data section into `out` (nullptr: read over it); `written` counts
    // the bytes it holds.
    bool section(QIODevice* out, qint64& written, qint64& done, qint64 total, const QString& name)
    {
        QByteArray mark;
        if (!readBytes(4, mark))
            return false;
        if (mark != kSection) {
            m_owner.fail(InvalidArchive);
            return false;
        }
        QByteArray piece;
        QByteArray plain;
        while (m_owner.m_go) {
            qint32 n = 0;
            if (!readInt(n))
                return false;
            if (n == 0)
                return true;
            if (n == std::numeric_limits<qint32>::min() || !readBytes(qAbs(n), piece)) {
                m_owner.fail(CannotReadArchive);
                return false;
            }
            if (n > 0 && !m_inflater.piece(piece, plain)) {
                m_owner.fail(CompressionError);
                return false;
            }
            const QByteArray& bytes = n > 0 ? plain : piece;
            if (out && out->write(bytes) != bytes.size()) {
                m_owner.fail(CannotReadFile);
                return false;
            }
            written += bytes.size();
            if (out) {
                done += bytes.size();
                if (m_owner.OnProgress)
                    m_owner.OnProgress(name,
                                       total > 0 ? int(qMin<qint64>(done * 100 / total, 100)) : 100,
                                       m_owner.m_go);
            }
        }
        return false;
    }
    // After "NEXT:DISK" + digits: the next volume, once it is there.
    bool nextVolume(const QByteArray& marker)
    {
        const int number = marker.mid(kNextDisk.size()).toInt();
        m_file.close();
        const QString name = VolumeName(m_archive, number);
        while (!QFile::exists(name)) {
            if (m_owner.OnNeedDisk)
                m_owner.OnNeedDisk(number, m_owner.m_go);
            else
                m_owner.m_go = AskYesNo(
                    QStringLiteral("请插入一个空白的磁盘%1并且按《确定》按钮继续。").arg(number));
            if (!m_owner.m_go)
                return false;
        }
        m_file.setFileName(name);
        if (!m_file.open(QIODevice::ReadOnly)) {
            m_owner.fail(CannotReadArchive);
            return false;
        }
        return true;
    }

private:
    TKWBackupFile& m_owner;
    QString m_archive;
    QFile m_file;
    Inflater m_inflater;
};

namespace {

// The file part of a stored path, whichever separator it was written with.
QString storedFileName(const QString& path)
{
    return path.mid(qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) +
                    1);
}

} // namespace

bool TKWBackupFile::Restore(const QString& archive, const QString& destination)
{
    if (!QFile::exists(archive))
        return false;
    m_error = NoError;
    m_go = true;
    Reader reader(*this, archive);
    QByteArray title;
    qint32 total = 0;
    qint32 count = 0;
    if (!reader.open() || !reader.readString(title) || !reader.readInt(total) ||
        !reader.readInt(count)) {
        report();
        return false;
    }
    qint64 done = 0;
    QFile current; // the file being restored, open until its last section
    QDateTime stored;
    auto finishCurrent = [&] {
        if (!current.isOpen())
            return;
        current.close();
        current.open(QIODevice::Append);
        current.setFileTime(stored, QFileDevice::FileModificationTime);
        current.close();
    };
    bool ended = false;
    while (m_go) {
        qint32 length = 0;
        if (!reader.readInt(length))
            break;
        if (length == 0) {
            ended = true;
            break;
        }
        if (length < 0)
            continue;
        QByteArray name;
        if (!reader.readBytes(length, name))
            break;
        qint64 size = 0;
        if (name.startsWith(kNextDisk)) {
            if (!reader.nextVolume(name) || !reader.section(current.isOpen() ? &current : nullptr,
                                                            size, done, total, current.fileName()))
                break;
            continue;
        }
        finishCurrent();
        qint32 dos = 0;
        if (!reader.readInt(dos))
            break;
        stored = FromDosDateTime(quint32(dos));
        const QString path = FromGbk(name);
        QString target =
            destination.isEmpty() ? path : QDir(destination).filePath(storedFileName(path));
        const QFileInfo existing(target);
        bool restore = name != kFileList;
        switch (Restoring) {
        case RestoreMode::All:
            break;
        case RestoreMode::NoOverwrite:
            restore = restore && !existing.exists();
            break;
        case RestoreMode::Newer:
            restore = restore && (!existing.exists() || existing.lastModified() < stored);
            break;
        case RestoreMode::Existing:
            restore = restore && existing.exists();
            break;
        case RestoreMode::ExistingNewer:
            restore = restore && existing.exists() && existing.lastModified() < stored;
            break;
        }
        if (restore && OnRestoreFile)
            OnRestoreFile(target, stored, restore);
        if (restore && !QDir().mkpath(QFileInfo(target).absolutePath()))
            restore = false;
        if (restore) {
            current.setFileName(target);
            if (!current.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                fail(CannotReadFile);
                break;
            }
        }
        if (!reader.section(restore ? &current : nullptr, size, done, total, target))
            break;
    }
    finishCurrent();
    const bool complete = ended && m_go && m_error == NoError;
    if (OnProgress) {
        bool ignored = true;
        OnProgress(QString(), 100, ignored);
    }
    report();
    return complete;
}

QList<TKWBackupFile::Entry> TKWBackupFile::List(const QString& archive)
{
    m_error = NoError;
    m_go = true;
    QList<Entry> entries;
    Reader reader(*this, archive);
    QByteArray title;
    qint32 total = 0;
    qint32 count = 0;
    if (!reader.open() || !reader.readString(title) || !reader.readInt(total) ||
        !reader.readInt(count))
        return {};
    qint64 done = 0;
    while (true) {
        qint32 length = 0;
        if (!reader.readInt(length))
            return {};
        if (length == 0)
            return entries;
        if (length < 0)
            continue;
        QByteArray name;
        if (!reader.readBytes(length, name))
            return {};
        qint64 size = 0;
        if (name.startsWith(kNextDisk)) {
            if (!reader.nextVolume(name) || !reader.section(nullptr, size, done, total, QString()))
                return {};
            if (!entries.isEmpty())
                entries.last().size += size;
            continue;
        }
        qint32 dos = 0;
        if (!reader.readInt(dos) || !reader.section(nullptr, size, done, total, QString()))
            return {};
        if (name != kFileList)
            entries << Entry{FromGbk(name), size, FromDosDateTime(quint32(dos))};
    }
}
