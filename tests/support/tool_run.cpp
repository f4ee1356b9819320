#include "tool_run.h"

#include <QProcessEnvironment>

QString BuiltProgram(const QString& name)
{
    return QStringLiteral(KWFAST_PROGRAMS_DIR "/") + name;
}

void StartTool(QProcess& process, const QString& program, const ToolCall& call)
{
    if (!call.env.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = call.env.begin(); it != call.env.end(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
    }
    process.start(program, call.args);
    if (process.waitForStarted(call.timeoutMs)) {
        process.write(call.input);
        process.closeWriteChannel();
    }
}

ToolRun FinishTool(QProcess& process, int timeoutMs)
{
    ToolRun run;
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit &&
               process.error() != QProcess::FailedToStart) {
        run.exitCode = process.exitCode();
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    if (process.error() == QProcess::FailedToStart)
        run.err = process.program() + QStringLiteral(": ") + process.errorString();
    return run;
}

ToolRun RunTool(const QString& program, const ToolCall& call)
{
    QProcess process;
    StartTool(process, program, call);
    return FinishTool(process, call.timeoutMs);
}
