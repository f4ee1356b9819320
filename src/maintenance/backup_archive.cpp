#include "maintenance/backup_archive.h"

#include "maintenance/archive_codec.h"
#include "platform/file_modes.h"
#include "platform/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <dirent.h>
#include <memory>

using namespace archive_format;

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
    case UnstorableName:
        return QStringLiteral("文件名不能保存到备份文件中");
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
    return archive + QLatin1Char('.') + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

QString TKWBackupFile::OldVolumeName(const QString& archive, int number)
{
    const QString digits = QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
    const int dot = int(archive.lastIndexOf(QLatin1Char('.')));
    const int slash = int(archive.lastIndexOf(QLatin1Char('/')));
    if (dot <= slash)
        return archive + QLatin1Char('.') + digits;
    return archive.left(dot + 1) + digits;
}

namespace {

// QDir leaves out names that are not valid UTF-8; the folder itself tells.
QString undecodableName(const QString& folder)
{
    QString bad;
    if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (bad.isEmpty() && QFile::encodeName(QFile::decodeName(name)) != name)
                bad = QDir(folder).filePath(QFile::decodeName(name));
        }
        ::closedir(dir);
    }
    return bad;
}

} // namespace

bool TKWBackupFile::FolderFiles(const QString& folder, QList<QFileInfo>& files, QString* badName)
{
    files.clear();
    if (const QString bad = undecodableName(folder); !bad.isEmpty()) {
        if (badName)
            *badName = bad;
        return false;
    }
    for (const QFileInfo& file :
         QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (file.isFile())
            files << file;
    return true;
}

void TKWBackupFile::fail(int code, const QString& file)
{
    if (m_error == NoError) {
        m_error = code;
        m_errorFile = file;
    }
    m_go = false;
}

QString TKWBackupFile::ErrorMessage() const
{
    const QString text = ErrorText(m_error);
    return m_errorFile.isEmpty() || text.isEmpty() ? text
                                                   : text + QStringLiteral(": ") + m_errorFile;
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

// Writes the archive and its volumes, each under a temporary name beside
// its own; `commit` gives them their names, the archive itself last.
class TKWBackupFile::Writer
{
public:
    Writer(TKWBackupFile& owner, const QString& archive)
        : m_owner(owner), m_archive(archive), m_deflater(owner.CompressionLevel)
    {
    }
    ~Writer() { discard(); }

    bool open()
    {
        m_volume = 1;
        return openVolume(m_archive);
    }
    bool write(const QByteArray& bytes)
    {
        if (m_file->write(bytes) != bytes.size()) {
            m_owner.fail(CannotWriteArchive, m_archive);
            return false;
        }
        return true;
    }
    // Room for `bytes` more on this volume.
    bool fits(qint64 bytes)
    {
        if (m_owner.MaxSize <= 0 || m_file->pos() + bytes <= m_owner.MaxSize)
            return true;
        m_owner.fail(CannotWriteArchive, m_name);
        return false;
    }
    // One file's data: as many sections as the volumes need. `after` is what
    // must still fit on the volume that holds the section's end (the next
    // entry's head, or the archive's end).
    bool writeData(QFile& source, const QString& name, qint64& done, qint64 total, qint64 after)
    {
        QByteArray piece(kPiece, '\0');
        QByteArray packed;
        while (true) {
            const bool volumeStart = m_file->pos() == 0;
            if (!write(kSection))
                return false;
            bool full = false;
            while (m_owner.m_go && !source.atEnd()) {
                if (m_owner.MaxSize > 0 && m_file->pos() >= m_owner.MaxSize - kMargin) {
                    full = true;
                    break;
                }
                const qint64 read = source.read(piece.data(), kPiece);
                if (read < 0) {
                    m_owner.fail(CannotReadFile, name);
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
            // What follows does not fit: the file's last section goes on the
            // next volume, empty.
            full = full || (source.atEnd() && m_owner.MaxSize > 0 &&
                            m_file->pos() + 4 + after > m_owner.MaxSize);
            if (!write(int32(0)))
                return false;
            if (full && volumeStart && source.atEnd()) // would never fit
                return fits(4 + after);
            if (!full || !m_owner.m_go)
                return m_owner.m_go;
            if (!nextVolume())
                return false;
        }
    }
    bool commit()
    {
        if (!closeVolume())
            return false;
        // Volumes first: until the archive takes its name, an older archive
        // of that name stays whole.
        for (qsizetype i = m_volumes.size() - 1; i >= 0; --i) {
            const auto& [temporary, name] = m_volumes[i];
            if (std::rename(QFile::encodeName(temporary).constData(),
                            QFile::encodeName(name).constData()) != 0) {
                m_owner.fail(CannotWriteArchive, name);
                return false;
            }
        }
        m_volumes.clear();
        return true;
    }
    // A failed or stopped backup leaves no file behind.
    void discard()
    {
        if (m_file)
            m_file->remove();
        m_file.reset();
        for (const auto& volume : std::as_const(m_volumes))
            QFile::remove(volume.first);
        m_volumes.clear();
    }

private:
    bool openVolume(const QString& name)
    {
        const QFileInfo info(name);
        m_file = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") +
                                                  info.fileName() + QStringLiteral(".XXXXXX"));
        m_file->setAutoRemove(false);
        m_name = name;
        if (!m_file->open()) {
            m_owner.fail(CannotWriteArchive, name);
            m_file.reset();
            return false;
        }
        // Every volume holds the whole database: private, or the shared folder's.
        SetNewFileMode(*m_file, info.absolutePath());
        return true;
    }
    bool closeVolume()
    {
        if (!m_file)
            return true;
        const bool flushed = m_file->flush();
        m_file->close();
        m_volumes << std::pair{m_file->fileName(), m_name};
        m_file.reset();
        if (!flushed)
            m_owner.fail(CannotWriteArchive, m_name);
        return flushed;
    }
    // Only a volume of an earlier archive of this name may be replaced, never
    // an archive or any other file that happens to have the name.
    static bool mayReplace(const QString& name)
    {
        QFile file(name);
        if (!file.exists())
            return true;
        return file.open(QIODevice::ReadOnly) && file.read(4) == kSection;
    }
    bool nextVolume()
    {
        ++m_volume;
        const QByteArray digits = QByteArray::number(m_volume).rightJustified(3, '0');
        if (!write(string(kNextDisk + digits)) || !closeVolume())
            return false;
        if (m_owner.OnNeedDisk)
            m_owner.OnNeedDisk(m_volume, m_owner.m_go);
        else
            m_owner.m_go = AskYesNo(
                QStringLiteral("请插入一个空白的磁盘%1并且按《确定》按钮继续。").arg(m_volume));
        if (!m_owner.m_go)
            return false;
        const QString name = VolumeName(m_archive, m_volume);
        if (!mayReplace(name)) {
            m_owner.fail(CannotWriteArchive, name);
            return false;
        }
        return openVolume(name);
    }

    TKWBackupFile& m_owner;
    QString m_archive;
    std::unique_ptr<QTemporaryFile> m_file;
    QString m_name;                               // of the open volume
    QList<std::pair<QString, QString>> m_volumes; // closed: temporary name, name
    int m_volume = 1;
    Deflater m_deflater;
};

bool TKWBackupFile::Backup(const QString& folder, const QString& archive)
{
    m_error = NoError;
    m_errorFile.clear();
    const QString archivePath = QFileInfo(archive).absoluteFilePath();
    QList<QFileInfo> found;
    QString badName;
    if (!FolderFiles(folder, found, &badName)) {
        fail(UnstorableName, badName);
        report();
        return false;
    }
    QList<Source> files;
    for (const QFileInfo& file : std::as_const(found))
        if (file.absoluteFilePath() != archivePath)
            files << Source{file.absoluteFilePath(), file.absoluteFilePath()};
    return Backup(files, archive);
}

bool TKWBackupFile::Backup(const QList<Source>& sources, const QString& archive)
{
    m_error = NoError;
    m_errorFile.clear();
    m_go = true;
    const QString archivePath = QFileInfo(archive).absoluteFilePath();
    if (MaxSize > 0 && MaxSize < kMinVolume) {
        fail(CannotWriteArchive, archivePath);
        report();
        return false;
    }
    struct Stored
    {
        QByteArray name;
        QFileInfo file;
        QString path;
    };
    QList<Stored> files;
    qint64 total = 0;
    for (const Source& source : sources) {
        const QFileInfo file(source.readFrom);
        if (!file.exists())
            continue;
        QByteArray name;
        if (!encodeName(source.path, name)) {
            fail(UnstorableName, source.path);
            report();
            return false;
        }
        files << Stored{name, file, source.path};
        total += file.size();
    }
    QTemporaryFile list(QDir::tempPath() + QStringLiteral("/FIDXXXXXX"));
    if (SaveFileID) {
        QByteArray lines;
        for (const Stored& f : std::as_const(files))
            lines += f.name + '\t' + QByteArray::number(DosDateTime(f.file.lastModified())) + '=' +
                     QByteArray::number(f.file.size()) + "\r\n";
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

    // What must fit behind the section before entry `i`: its head, an empty
    // section and a break; behind the last, the end.
    auto headOf = [&files](qsizetype i) -> qint64 {
        return i < files.size() ? 4 + files[i].name.size() + 4 + 8 + kBreak : 4;
    };
    Writer writer(*this, archivePath);
    qint64 done = 0;
    bool complete =
        writer.open() && writer.write(string(encodeText(BackupTitle)) + int32(qint32(total)) +
                                      int32(qint32(files.size())));
    complete =
        complete && writer.fits(SaveFileID ? 4 + kFileList.size() + 4 + 8 + kBreak : headOf(0));
    if (complete && SaveFileID)
        complete = writer.write(string(kFileList) +
                                int32(qint32(DosDateTime(QDateTime::currentDateTime())))) &&
                   writer.writeData(list, QString(), done, total, headOf(0));
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!complete || !m_go)
            break;
        const Stored& f = files[i];
        QFile source(f.file.absoluteFilePath());
        if (!source.open(QIODevice::ReadOnly)) {
            fail(CannotReadFile, f.path);
            break;
        }
        complete =
            writer.write(string(f.name) + int32(qint32(DosDateTime(f.file.lastModified())))) &&
            writer.writeData(source, f.path, done, total, headOf(i + 1));
    }
    complete = complete && m_go && writer.write(int32(0)) && writer.commit();
    if (!complete)
        writer.discard();
    if (OnProgress) {
        bool ignored = true;
        OnProgress(QString(), 100, ignored);
    }
    report();
    return complete;
}
