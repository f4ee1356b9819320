// The backup archive reader on any bytes: it lists the archive, then
// restores it into a folder of its own. Whatever the archive holds, nothing
// may be written outside that folder ("../", absolute and drive-letter
// names), and a failed read says why.
//
// An input holding kSecondVolume is two volumes: the bytes before it are
// the archive, those after it its volume .002, so volume changes are fuzzed
// too.

#include "fuzz_support.h"
#include "maintenance/archive_codec.h"
#include "maintenance/backup_archive.h"

#include <QDirIterator>
#include <QFileInfo>
#include <cstddef>
#include <cstdint>

namespace {

const QByteArray kSecondVolume("\n--volume 2--\n");

bool Inside(const QString& path, const QString& folder)
{
    return path.startsWith(folder + u'/');
}

// Every file and folder under the scratch folder but the archive's own and
// what is inside the destination.
QStringList StrayEntries(const QString& scratch, const QString& destination)
{
    QStringList stray;
    QDirIterator it(scratch, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        const bool archive = QFileInfo(path).path() == scratch &&
                             (name == u"in.bak" || name == u"in.bak.002" || name == u"out");
        if (!archive && !Inside(path, destination))
            stray << path;
    }
    return stray;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString scratch = fuzz::ScratchFolder();
    static const QString archive = scratch + QStringLiteral("/in.bak");
    static const QString destination = scratch + QStringLiteral("/out");

    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf(kSecondVolume);
    fuzz::WriteFile(archive, split < 0 ? input : input.left(split));
    const QString volume = TKWBackupFile::VolumeName(archive, 2);
    if (split >= 0)
        fuzz::WriteFile(volume, input.mid(split + kSecondVolume.size()));
    else
        QFile::remove(volume);
    QDir(destination).removeRecursively();

    TKWBackupFile backup;
    QString lastError;
    backup.OnError = [&lastError](int, const QString& text) { lastError = text; };
    // A volume that is not there is not waited for: the operator stops,
    // which is no fault of the archive (the restore says "恢复已停止").
    bool stopped = false;
    backup.OnNeedDisk = [&stopped](int, bool& go) {
        go = false;
        stopped = true;
    };
    backup.OnRestoreFile = [](QString& target, const QDateTime&, bool&) {
        const QString folder = QFileInfo(QFileInfo(target).absolutePath()).absoluteFilePath();
        fuzz::Require(QDir::cleanPath(folder) == destination, "a restore target outside the folder",
                      target);
    };

    const QList<TKWBackupFile::Entry> entries = backup.List(archive);
    const bool listed = backup.ErrorCode() == TKWBackupFile::NoError;
    for (const TKWBackupFile::Entry& entry : entries)
        fuzz::Require(entry.size >= 0, "a negative size listed", entry.name);

    stopped = false;
    const bool restored = backup.Restore(archive, destination);
    fuzz::Require(restored || stopped || backup.ErrorCode() != TKWBackupFile::NoError,
                  "a failed restore without an error");
    const QStringList stray = StrayEntries(scratch, destination);
    fuzz::Require(stray.isEmpty(), "written outside the restore folder", stray.join(u' '));
    fuzz::Require(QDir(destination).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(),
                  "a folder made inside the restore folder");
    // An archive read whole both times gives every listed file.
    if (restored && listed)
        for (const TKWBackupFile::Entry& entry : entries)
            fuzz::Require(
                QFileInfo(destination + u'/' + archive_format::storedFileName(entry.name)).isFile(),
                "a listed file not restored", entry.name);
    return 0;
}
