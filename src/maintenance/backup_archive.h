#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <functional>

class QIODevice;

// The system's backup archive: files cut into 16 384-byte pieces, each
// compressed on its own with zlib (or stored as it is when it does not
// shrink), optionally split into volumes. All integers are 32-bit signed
// little-endian; names are GB18030 text (GBK for every name GBK holds).
//
//   header   title (string), total bytes, number of files
//   entry    path (string), DOS date and time, data section
//   section  "EC2\0", pieces (n > 0: zlib stream, n < 0: -n raw bytes), 0
//   end      0 in place of a path length
//
// A volume that fills up in the middle of a file ends its section and is
// followed by the string "NEXT:DISK" + three digits; the next volume (the
// archive name + "." + the digits; archives made before used the name with
// its extension replaced, and are still read) goes on with a new section of
// the same file.
class TKWBackupFile
{
public:
    enum class RestoreMode { All, NoOverwrite, Newer, Existing, ExistingNewer };

    // Error codes and their texts.
    enum Error {
        NoError = 0,
        CannotReadFile = 1,
        CannotOverwrite = 2,
        CannotReadArchive = 3,
        CannotWriteArchive = 4,
        InvalidArchive = 5,
        CompressionError = 6,
        CannotWriteFileList = 7,
        // A name the archive cannot hold: not valid UTF-8, or holding "\".
        UnstorableName = 8,
    };
    static QString ErrorText(int code);

    struct Entry
    {
        QString name;
        qint64 size = 0;
        QDateTime modified;
    };

    QString BackupTitle;
    int CompressionLevel = 1; // zlib level: 1 fastest … 9, 0 none
    RestoreMode Restoring = RestoreMode::All;
    qint64 MaxSize = 0; // volume size in bytes, 0: one file
    bool SaveFileID = false;

    // Each may stop the operation by setting `go` to false.
    std::function<void(const QString& file, int percent, bool& go)> OnProgress;
    // Unset: asks "请插入一个空白的磁盘%s并且按《确定》按钮继续。".
    std::function<void(int disk, bool& go)> OnNeedDisk;
    std::function<void(QString& target, const QDateTime& stored, bool& restore)> OnRestoreFile;
    // Unset: the error box with the text.
    std::function<void(int code, const QString& text)> OnError;

    // Every file of `folder` (not of its sub-folders) into `archive`; false
    // when it failed or was stopped, and then an archive of that name (and its
    // volumes) is as it was: every volume is written under a temporary name
    // and all are renamed at the end.
    bool Backup(const QString& folder, const QString& archive);
    // A file stored under `path`, its bytes read from `readFrom` (a snapshot
    // of a live database, say).
    struct Source
    {
        QString path;
        QString readFrom;
    };
    bool Backup(const QList<Source>& files, const QString& archive);
    // Every stored file into `destination` under its file name (or, with an
    // empty destination, to its stored path); true only when the archive was
    // read to its end without error and holds the files and bytes its header
    // counts.
    bool Restore(const QString& archive, const QString& destination);
    // The stored files, with their sizes; empty and an error code when the
    // archive cannot be read.
    QList<Entry> List(const QString& archive);

    int ErrorCode() const { return m_error; }
    // The error text with the file it is about.
    QString ErrorMessage() const;
    // The file of volume `number` (2, 3, …) of `archive`: "kw.bak.002".
    static QString VolumeName(const QString& archive, int number);
    // The name archives made before gave it: "kw.002".
    static QString OldVolumeName(const QString& archive, int number);

    // The regular files of `folder` (links to files count; FIFOs, sockets and
    // devices do not, as reading them may block for ever); false with
    // `badName` set when a name cannot be read back (not valid UTF-8).
    static bool FolderFiles(const QString& folder, QList<QFileInfo>& files, QString* badName);

private:
    class Writer;
    class Reader;
    void fail(int code, const QString& file = QString());
    void report();
    // Reads the archive to its end. `begin` gets each stored file (never the
    // name list) and gives where its bytes go (nullptr: read over them);
    // `end` follows its last section with its size.
    bool readArchive(const QString& archive,
                     const std::function<QIODevice*(const QString& path, const QDateTime&)>& begin,
                     const std::function<void(qint64 size)>& end);

    int m_error = NoError;
    QString m_errorFile;
    bool m_go = true;
};

// DOS packed date and time (date in the high 16 bits), as stored per file.
quint32 DosDateTime(const QDateTime& time);
QDateTime FromDosDateTime(quint32 packed);
