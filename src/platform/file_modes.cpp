#include "platform/file_modes.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kOwnerFile = S_IRUSR | S_IWUSR;
constexpr mode_t kOwnerFolder = S_IRWXU;

// The mode bits of an existing path; 0 when it cannot be read.
mode_t modeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

} // namespace

bool IsSharedFolder(const QString& folder)
{
    const mode_t mode = modeOf(folder);
    return S_ISDIR(mode) && (mode & S_IWGRP) && !(mode & S_ISVTX);
}

mode_t NewFileMode(const QString& folder)
{
    if (!IsSharedFolder(folder))
        return kOwnerFile;
    const mode_t shared = modeOf(folder);
    return kOwnerFile | (shared & (S_IRGRP | S_IWGRP)) | (shared & S_IROTH);
}

mode_t NewFolderMode(const QString& folder)
{
    if (!IsSharedFolder(folder))
        return kOwnerFolder;
    const mode_t shared = modeOf(folder);
    return kOwnerFolder | (shared & (S_IRWXG | S_ISGID)) | (shared & (S_IROTH | S_IXOTH));
}

bool MakeFolder(const QString& path, QStringList* made)
{
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    for (QString at = target; !QFileInfo::exists(at) && !QFileInfo(at).isSymLink();) {
        missing.prepend(at);
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            break;
        at = up;
    }
    for (const QString& folder : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(folder);
        // Made closed and opened after: the umask has no say.
        if (::mkdir(name.constData(), kOwnerFolder) != 0) {
            if (errno == EEXIST && QFileInfo(folder).isDir())
                continue; // another desk was quicker
            return false;
        }
        SetNewFolderMode(folder);
        if (made)
            *made << folder;
    }
    return QFileInfo(target).isDir();
}

bool SetNewFileMode(const QString& path)
{
    return ::chmod(QFile::encodeName(path).constData(),
                   NewFileMode(QFileInfo(path).absolutePath())) == 0;
}

bool SetNewFolderMode(const QString& path)
{
    const mode_t mode = NewFolderMode(QFileInfo(path).absolutePath());
    // A shared parent's set-group-ID bit, which the system copied, stays.
    return ::chmod(QFile::encodeName(path).constData(), mode | (modeOf(path) & S_ISGID)) == 0;
}

bool SetNewFileMode(QFileDevice& file, const QString& folder)
{
    const int handle = file.handle();
    return handle >= 0 && ::fchmod(handle, NewFileMode(folder)) == 0;
}

bool CreateNewFile(const QString& path)
{
    const int handle = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerFile);
    if (handle < 0)
        return false;
    ::fchmod(handle, NewFileMode(QFileInfo(path).absolutePath()));
    ::close(handle);
    return true;
}

bool TakeFolderRights(const QString& folder, const QString& model)
{
    struct stat info = {};
    const QByteArray name = QFile::encodeName(folder);
    if (::stat(QFile::encodeName(model).constData(), &info) != 0)
        return false;
    // Only a member of the group may hand it on; the rights follow regardless.
    [[maybe_unused]] const int grouped = ::chown(name.constData(), uid_t(-1), info.st_gid);
    return ::chmod(name.constData(), info.st_mode & 07777) == 0;
}

QString ModeText(const QString& path)
{
    return QString::asprintf("%04o", unsigned(modeOf(path) & 07777));
}
