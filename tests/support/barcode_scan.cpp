#include "barcode_scan.h"

#include "tool_run.h"

#include <QDebug>

QImage RasterisePdf(const QString& pdf, const QString& png)
{
    const ToolRun run =
        RunTool(QStringLiteral("pdftoppm"),
                ToolCall(QStringList{QStringLiteral("-r"), QStringLiteral("300"),
                                     QStringLiteral("-gray"), QStringLiteral("-aa"),
                                     QStringLiteral("no"), QStringLiteral("-aaVector"),
                                     QStringLiteral("no"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, png.chopped(4)})
                    .within(60000));
    if (run.exitCode != 0)
        qWarning() << "pdftoppm:" << run.err;
    return QImage(png).convertToFormat(QImage::Format_Grayscale8);
}

QString ScanBarcodes(const QString& png)
{
    return RunTool(QStringLiteral("zbarimg"),
                   ToolCall(QStringList{QStringLiteral("--raw"), QStringLiteral("-q"), png})
                       .within(60000))
        .out.chopped(1);
}
