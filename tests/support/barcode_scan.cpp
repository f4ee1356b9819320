#include "barcode_scan.h"

#include <QDebug>
#include <QProcess>

QImage RasterisePdf(const QString& pdf, const QString& png)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
             QStringLiteral("-aa"), QStringLiteral("no"), QStringLiteral("-aaVector"),
             QStringLiteral("no"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
             png.chopped(4)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning() << "pdftoppm:" << p.readAllStandardError();
    return QImage(png).convertToFormat(QImage::Format_Grayscale8);
}

QString ScanBarcodes(const QString& png)
{
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).chopped(1);
}
