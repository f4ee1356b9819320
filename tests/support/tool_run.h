#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>

// How a program a test ran ended, and what it said.
struct ToolRun
{
    int exitCode = -1; // -1: it did not end by itself in time (crashed, killed, hung)
    QString out;
    QString err;

    // stdout's lines, without empty ones.
    QStringList outLines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};

// What to start and how to wait for it:
//   ToolCall(args).withEnv("KWFAST_HOME", home).within(60000)
struct ToolCall
{
    explicit ToolCall(QStringList arguments = {}) : args(std::move(arguments)) {}
    // Added to the test's own environment.
    ToolCall& withEnv(const QString& name, const QString& value)
    {
        env.insert(name, value);
        return *this;
    }
    // Written to stdin, which is then closed.
    ToolCall& withInput(const QByteArray& bytes)
    {
        input = bytes;
        return *this;
    }
    // Killed after this long.
    ToolCall& within(int milliseconds)
    {
        timeoutMs = milliseconds;
        return *this;
    }

    QStringList args;
    QHash<QString, QString> env;
    QByteArray input;
    int timeoutMs = 120000;
};

// The path of one of this build's programs (kwfast-print, kwfast-backup,
// kwfast-initdb, kwfast-xls-reader); the test's CMake line makes it depend
// on that program.
QString BuiltProgram(const QString& name);

// Starts `program` (a path, or a name found on PATH) as `call` says, for a
// test that runs several at once or stops one itself.
void StartTool(QProcess& process, const QString& program, const ToolCall& call);
// Waits for a started program to end (killing it after the call's timeout)
// and collects what it said.
ToolRun FinishTool(QProcess& process, int timeoutMs = ToolCall().timeoutMs);

// Runs `program` to its end.
ToolRun RunTool(const QString& program, const ToolCall& call);
inline ToolRun RunTool(const QString& program, const QStringList& args = {})
{
    return RunTool(program, ToolCall(args));
}
