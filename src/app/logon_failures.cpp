#include "app/logon_failures.h"

#include "platform/clock.h"
#include "platform/config.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

QString LogonFailureLogPath()
{
    return QFileInfo(config::IniPath()).absolutePath() + QStringLiteral("/logon-failures.log");
}

void LogLogonFailure(const QString& typedUserId)
{
    const QString path = LogonFailureLogPath();
    // What was typed as a user ID is at times a passcode: the owner's alone.
    if (!config::MakePrivateFile(path))
        return;
    QFile log(path);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    // One line per failure, whatever was typed.
    QString id = typedUserId;
    for (QChar& c : id)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    const QString line = QStringLiteral("%1\t%2\t%3\n")
                             .arg(CurrentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                  QSysInfo::machineHostName(), id);
    log.write(line.toUtf8());
}

int LogonRetryDelay(int failures)
{
    constexpr int kFirst = 1000;
    constexpr int kLongest = 30000;
    if (failures < 2)
        return 0;
    const int doublings = std::min(failures - 2, 5);
    return std::min(kFirst << doublings, kLongest);
}
