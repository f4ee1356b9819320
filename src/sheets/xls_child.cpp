#include "sheets/xls_child.h"

#include "sheets/xls_cells.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

QString XlsReaderProgram()
{
    const QString configured = qEnvironmentVariable("KWFAST_XLS_READER");
    if (!configured.isEmpty())
        return configured;
    if (QCoreApplication::instance()) {
        const QString beside =
            QCoreApplication::applicationDirPath() + QStringLiteral("/kwfast-xls-reader");
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(KWFAST_XLS_READER_INSTALLED);
}

SheetFailure ReadXlsInChild(const QString& path, SheetBuilder* out, SheetReadControl* control,
                            const XlsChildBounds& bounds)
{
    QProcess child;
    // What the child says on its error channel (a sanitizer's report, say)
    // is of no use to the operator; its outcome is in the stream.
    child.setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kXlsParentVariable),
                       QString::number(QCoreApplication::applicationPid()));
    child.setProcessEnvironment(environment);
    child.start(XlsReaderProgram(), {path}, QIODevice::ReadOnly);
    if (!child.waitForStarted())
        return SheetFailure::ReaderMissing;
    auto end = [&child](SheetFailure outcome) {
        child.kill();
        child.waitForFinished();
        return outcome;
    };

    XlsCellReader reader([out](int row, int column, QString text, bool longNumber) {
        return out->Set(row, column, std::move(text), longNumber);
    });
    QElapsedTimer whole;
    whole.start();
    QElapsedTimer silent;
    silent.start();
    bool reading = true;
    while (reading) {
        if (control && control->stop.load())
            return end(SheetFailure::Stopped);
        if (whole.hasExpired(bounds.totalMs) || silent.hasExpired(bounds.silenceMs))
            return end(SheetFailure::TimedOut);
        // Short waits, so that a stop or a bound is seen soon.
        const bool running = child.state() != QProcess::NotRunning;
        if (running)
            child.waitForReadyRead(std::min(100, std::max(1, bounds.silenceMs / 4)));
        const QByteArray bytes = child.readAllStandardOutput();
        if (!bytes.isEmpty())
            silent.restart();
        reading = reader.Feed(bytes);
        if (control)
            control->permille.store(reader.Permille());
        if (!running)
            break;
    }
    const SheetFailure outcome = reader.Outcome();
    // A child cut off (cells past the bounds, a stream that makes no sense)
    // is ended here.
    if (!reader.Finished() || outcome != SheetFailure::None)
        return end(outcome);
    // All was said: a child slow to end does not undo a complete read.
    if (!child.waitForFinished(bounds.exitMs))
        return end(outcome);
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return SheetFailure::Damaged;
    return outcome;
}
