#include "platform/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace config {

namespace {

const QString kRegistryGroup = QStringLiteral("KWSOFTWARE");

bool storeReadable()
{
    QFileInfo file(IniPath());
    return !file.exists() || file.isReadable();
}

// Like the registry key, the store is created when missing. Settings name
// the database and its server: the file is its owner's alone.
bool storeWritable()
{
    return MakePrivateFile(IniPath()) && QFileInfo(IniPath()).isWritable();
}

} // namespace

QString HomeFolder()
{
    const QString home = qEnvironmentVariable("KWFAST_HOME");
    if (!home.isEmpty())
        return home;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kwsoftware");
}

QString IniPath()
{
    return HomeFolder() + QStringLiteral("/kwsoftware.ini");
}

bool MakePrivateFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return false;
        ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) == 0) {
        // Taking rights away is enough; a file the owner cannot write stays so.
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            ::chmod(name.constData(), info.st_mode & S_IRWXU);
        return true;
    }
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return QFileInfo::exists(path); // made meanwhile by another start
    ::close(fd);
    return true;
}

bool AliasExists(const QString& aliasName)
{
    if (!storeReadable())
        return false;
    QSettings ini(IniPath(), QSettings::IniFormat);
    return ini.contains(aliasName + QStringLiteral("/Path")) ||
           ini.contains(aliasName + QStringLiteral("/Connection"));
}

Alias ReadAlias(const QString& aliasName)
{
    Alias alias;
    if (!storeReadable())
        return alias;
    QSettings ini(IniPath(), QSettings::IniFormat);
    ini.beginGroup(aliasName);
    alias.driver = ini.value(QStringLiteral("Driver"), alias.driver).toString();
    alias.path = ini.value(QStringLiteral("Path")).toString();
    alias.connection = ini.value(QStringLiteral("Connection")).toString();
    return alias;
}

bool WriteAlias(const QString& aliasName, const Alias& alias)
{
    if (!storeWritable())
        return false;
    QSettings ini(IniPath(), QSettings::IniFormat);
    ini.beginGroup(aliasName);
    ini.remove(QString());
    ini.setValue(QStringLiteral("Driver"), alias.driver);
    if (!alias.path.isEmpty())
        ini.setValue(QStringLiteral("Path"), alias.path);
    if (!alias.connection.isEmpty())
        ini.setValue(QStringLiteral("Connection"), alias.connection);
    ini.endGroup();
    ini.sync();
    return ini.status() == QSettings::NoError;
}

bool ReadValue(const QString& name, QString& value)
{
    value.clear();
    if (!storeReadable())
        return false;
    QSettings ini(IniPath(), QSettings::IniFormat);
    value = ini.value(kRegistryGroup + QLatin1Char('/') + name).toString();
    return ini.status() == QSettings::NoError;
}

bool WriteValue(const QString& name, const QString& value)
{
    if (!storeWritable())
        return false;
    QSettings ini(IniPath(), QSettings::IniFormat);
    ini.setValue(kRegistryGroup + QLatin1Char('/') + name, value);
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace config
