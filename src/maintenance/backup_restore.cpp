#include "maintenance/backup_archive.h"

#include "maintenance/archive_codec.h"
#include "platform/file_modes.h"
#include "platform/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

using namespace archive_format;

// Reads the archive and its volumes.
class TKWBackupFile::Reader
{
public:
    Reader(TKWBackupFile& owner, const QString& archive) : m_owner(owner), m_archive(archive) {}

    bool open()
    {
        m_file.setFileName(m_archive);
        if (!m_file.open(QIODevice::ReadOnly)) {
            m_owner.fail(CannotReadArchive, m_archive);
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
    bool readString(QByteArray& text, qint32 longest)
    {
        qint32 size = 0;
        if (!readInt(size))
            return false;
        if (size > longest) {
            m_owner.fail(InvalidArchive);
            return false;
        }
        return readBytes(size, text);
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
            // A piece never holds more than 16 384 bytes, packed or not.
            if (n < -kPiece || n > kPiece) {
                m_owner.fail(InvalidArchive);
                return false;
            }
            if (!readBytes(qAbs(n), piece)) {
                m_owner.fail(CannotReadArchive);
                return false;
            }
            if (n > 0 && !m_inflater.piece(piece, plain)) {
                m_owner.fail(CompressionError);
                return false;
            }
            const QByteArray& bytes = n > 0 ? plain : piece;
            if (out && out->write(bytes) != bytes.size()) {
                m_owner.fail(CannotReadFile, name);
                return false;
            }
            written += bytes.size();
            done += bytes.size();
            if (m_owner.OnProgress)
                m_owner.OnProgress(name,
                                   total > 0 ? int(qMin<qint64>(done * 100 / total, 100)) : 100,
                                   m_owner.m_go);
        }
        return false;
    }
    // After "NEXT:DISK" + digits: the next volume, once it is there. Only the
    // volume after this one is taken, so a volume never leads back.
    bool nextVolume(const QByteArray& marker)
    {
        const QByteArray digits = marker.mid(kNextDisk.size());
        bool ok = false;
        const int number = digits.toInt(&ok);
        if (!ok || digits.size() < 3 || number != m_volume + 1) {
            m_owner.fail(InvalidArchive, m_file.fileName());
            return false;
        }
        m_file.close();
        QString name;
        while (true) {
            for (const QString& candidate :
                 {VolumeName(m_archive, number), OldVolumeName(m_archive, number)})
                if (name.isEmpty() && QFileInfo(candidate).isFile())
                    name = candidate;
            if (!name.isEmpty())
                break;
            if (m_owner.OnNeedDisk)
                m_owner.OnNeedDisk(number, m_owner.m_go);
            else
                m_owner.m_go = AskYesNo(
                    QStringLiteral("请插入一个空白的磁盘%1并且按《确定》按钮继续。").arg(number));
            if (!m_owner.m_go)
                return false;
        }
        m_volume = number;
        m_file.setFileName(name);
        if (!m_file.open(QIODevice::ReadOnly)) {
            m_owner.fail(CannotReadArchive, name);
            return false;
        }
        return true;
    }

private:
    TKWBackupFile& m_owner;
    QString m_archive;
    QFile m_file;
    int m_volume = 1;
    Inflater m_inflater;
};

bool TKWBackupFile::readArchive(
    const QString& archive,
    const std::function<QIODevice*(const QString& path, const QDateTime&)>& begin,
    const std::function<void(qint64 size)>& end)
{
    m_error = NoError;
    m_errorFile.clear();
    m_go = true;
    Reader reader(*this, archive);
    QByteArray title;
    qint32 total = 0;
    qint32 count = 0;
    if (!reader.open() || !reader.readString(title, 1 << 20) || !reader.readInt(total) ||
        !reader.readInt(count)) {
        if (m_error == InvalidArchive)
            m_error = CannotReadArchive;
        return false;
    }
    qint64 done = 0;
    qint64 bytes = 0; // every section's, against the header's total
    qint32 files = 0; // against the header's count
    qint64 size = 0;  // of the current file
    QIODevice* out = nullptr;
    QString current;
    bool inFile = false;
    auto finish = [&] {
        if (inFile && end)
            end(size);
        inFile = false;
        out = nullptr;
    };
    while (m_go) {
        qint32 length = 0;
        if (!reader.readInt(length))
            break;
        if (length == 0) {
            finish();
            // A volume of another set spliced in, or one missing, shows here.
            if (files != count || quint32(bytes) != quint32(total)) {
                fail(InvalidArchive, archive);
                break;
            }
            return m_go;
        }
        if (length < 0)
            continue;
        if (length > kMaxName) {
            fail(InvalidArchive);
            break;
        }
        QByteArray name;
        if (!reader.readBytes(length, name))
            break;
        if (name.startsWith(kNextDisk)) {
            qint64 more = 0;
            if (!reader.nextVolume(name) || !reader.section(out, more, done, total, current))
                break;
            size += more;
            bytes += more;
            continue;
        }
        finish();
        qint32 dos = 0;
        if (!reader.readInt(dos))
            break;
        const bool list = name == kFileList;
        current = decodeName(name);
        if (!list) {
            // The system ends a name at a NUL: "a\0b" would be written as "a".
            if (isDotName(storedFileName(current)) || current.contains(QChar(u'\0'))) {
                fail(InvalidArchive, current);
                break;
            }
            ++files;
            inFile = true;
            out = begin ? begin(current, FromDosDateTime(quint32(dos))) : nullptr;
            if (m_error != NoError)
                break;
        }
        size = 0;
        if (!reader.section(out, size, done, total, current))
            break;
        bytes += size;
    }
    inFile = false;
    return false;
}

bool TKWBackupFile::Restore(const QString& archive, const QString& destination)
{
    if (!QFile::exists(archive))
        return false;
    QFile current; // the file being restored, open until its last section
    QDateTime stored;
    QSet<QString> targets;
    QString folder = QDir::cleanPath(destination);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    auto begin = [&](const QString& path, const QDateTime& date) -> QIODevice* {
        stored = date;
        // Joined by hand: QDir::filePath takes a name beginning with ":" for a
        // resource path and returns it as it is, outside the destination.
        QString target = destination.isEmpty() ? path : folder + storedFileName(path);
        if (destination.isEmpty() && QDir::fromNativeSeparators(path)
                                         .split(QLatin1Char('/'))
                                         .contains(QLatin1String(".."))) {
            fail(InvalidArchive, path);
            return nullptr;
        }
        // Two entries of one name: the second would replace the first.
        if (!destination.isEmpty() && targets.contains(target)) {
            fail(InvalidArchive, path);
            return nullptr;
        }
        targets << target;
        const QFileInfo existing(target);
        bool restore = true;
        switch (Restoring) {
        case RestoreMode::All:
            break;
        case RestoreMode::NoOverwrite:
            restore = !existing.exists();
            break;
        case RestoreMode::Newer:
            restore = !existing.exists() || existing.lastModified() < stored;
            break;
        case RestoreMode::Existing:
            restore = existing.exists();
            break;
        case RestoreMode::ExistingNewer:
            restore = existing.exists() && existing.lastModified() < stored;
            break;
        }
        if (restore && OnRestoreFile)
            OnRestoreFile(target, stored, restore);
        const QString folder = QFileInfo(target).absolutePath();
        if (restore && !MakeFolder(folder))
            restore = false;
        if (!restore)
            return nullptr;
        current.setFileName(target);
        const bool made = !existing.exists();
        if (!current.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail(CannotReadFile, target);
            return nullptr;
        }
        // A file replaced keeps its mode; a new one gets its folder's before it is written.
        if (made)
            SetNewFileMode(current, folder);
        return &current;
    };
    auto end = [&](qint64) {
        if (!current.isOpen())
            return;
        current.close();
        current.open(QIODevice::Append);
        current.setFileTime(stored, QFileDevice::FileModificationTime);
        current.close();
    };
    const bool complete = readArchive(archive, begin, end) && m_error == NoError;
    current.close();
    if (OnProgress) {
        bool ignored = true;
        OnProgress(QString(), 100, ignored);
    }
    report();
    return complete;
}

QList<TKWBackupFile::Entry> TKWBackupFile::List(const QString& archive)
{
    QList<Entry> entries;
    auto begin = [&entries](const QString& path, const QDateTime& stored) -> QIODevice* {
        entries << Entry{path, 0, stored};
        return nullptr;
    };
    auto end = [&entries](qint64 size) { entries.last().size = size; };
    if (!readArchive(archive, begin, end))
        return {};
    return entries;
}
