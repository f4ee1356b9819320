#include "import/xls_child.h"

#include "import/xls_cells.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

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

SheetFailure ReadXlsInChild(const QString& path, SheetBuilder* out, SheetReadControl* control)
{
    QProcess child;
    // What the child says on its error channel (a sanitizer's report, say)
    // is of no use to the operator; its outcome is in the stream.
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(XlsReaderProgram(), {path}, QIODevice::ReadOnly);
    if (!child.waitForStarted())
        return SheetFailure::ReaderMissing;

    XlsCellReader reader([out](int row, int column, QString text, bool longNumber) {
        return out->Set(row, column, std::move(text), longNumber);
    });
    bool reading = true;
    while (reading) {
        if (control && control->stop.load()) {
            child.kill();
            child.waitForFinished();
            return SheetFailure::Stopped;
        }
        // Short waits, so that a stop is seen soon.
        const bool running = child.state() != QProcess::NotRunning;
        if (running)
            child.waitForReadyRead(100);
        reading = reader.Feed(child.readAllStandardOutput());
        if (control)
            control->permille.store(reader.Permille());
        if (!running)
            break;
    }
    // A child that said its outcome ends by itself; one cut off (cells past
    // the bounds, a stream that makes no sense) is ended here.
    if (!reader.Finished() || reader.Outcome() != SheetFailure::None || !child.waitForFinished())
        child.kill();
    child.waitForFinished();
    const SheetFailure outcome = reader.Outcome();
    if (outcome == SheetFailure::None &&
        (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0))
        return SheetFailure::Damaged;
    return outcome;
}
