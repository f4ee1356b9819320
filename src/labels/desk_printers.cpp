#include "labels/desk_printers.h"

#include "labels/label_address.h"
#include "labels/label_printers.h"
#include "platform/config.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

DeskPrinters* g_installed = nullptr;

QString listPath()
{
    return QDir(config::HomeFolder()).filePath(QStringLiteral("label-printers.ini"));
}

const QString kChosen = QStringLiteral("chosen");

QString chosenPrinter()
{
    if (!QFileInfo::exists(listPath()))
        return {};
    return QSettings(listPath(), QSettings::IniFormat).value(kChosen).toString();
}

void storeChoice(const QString& printer)
{
    if (chosenPrinter() == printer || !config::MakePrivateFile(listPath()))
        return;
    QSettings file(listPath(), QSettings::IniFormat);
    file.setValue(kChosen, printer);
}

} // namespace

QList<NamedLabelPrinter> DeskLabelPrinters()
{
    QList<NamedLabelPrinter> printers;
    if (!QFileInfo::exists(listPath()))
        return printers;
    QSettings file(listPath(), QSettings::IniFormat);
    const int count = file.beginReadArray(QStringLiteral("printers"));
    for (int i = 0; i < count; ++i) {
        file.setArrayIndex(i);
        NamedLabelPrinter printer{file.value(QStringLiteral("name")).toString().trimmed(),
                                  file.value(QStringLiteral("uri")).toString().trimmed()};
        if (!printer.name.isEmpty())
            printers << printer;
    }
    file.endArray();
    return printers;
}

bool StoreDeskLabelPrinters(const QList<NamedLabelPrinter>& printers)
{
    if (!config::MakePrivateFile(listPath()))
        return false;
    QSettings file(listPath(), QSettings::IniFormat);
    file.remove(QStringLiteral("printers"));
    file.beginWriteArray(QStringLiteral("printers"), int(printers.size()));
    for (int i = 0; i < printers.size(); ++i) {
        file.setArrayIndex(i);
        file.setValue(QStringLiteral("name"), printers[i].name);
        file.setValue(QStringLiteral("uri"), printers[i].uri);
    }
    file.endArray();
    file.sync();
    return file.status() == QSettings::NoError;
}

QString DeskLabelPrinterProblem(const NamedLabelPrinter& printer,
                                const QList<NamedLabelPrinter>& others,
                                const QStringList& systemPrinters)
{
    const QString name = printer.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("请输入标签打印机的名称");
    if (name.size() > 80)
        return QStringLiteral("标签打印机的名称不能超过 80 个字");
    if (IsLabelPrinterUri(name))
        return QStringLiteral("标签打印机的名称不能是地址");
    if (systemPrinters.contains(name))
        return QStringLiteral("“%1”已是系统中的打印机名称").arg(name);
    for (const NamedLabelPrinter& other : others)
        if (other.name == name)
            return QStringLiteral("已有名为“%1”的标签打印机").arg(name);
    QString reason;
    if (!ParseLabelPrinterUri(printer.uri.trimmed(), &reason))
        return reason;
    return {};
}

std::unique_ptr<LabelPrinters> LabelPrintersNamed(const QString& name, QString* reason)
{
    QString uri;
    if (IsLabelPrinterUri(name)) {
        uri = name;
    } else {
        for (const NamedLabelPrinter& printer : DeskLabelPrinters())
            if (printer.name == name)
                uri = printer.uri;
        if (uri.isEmpty())
            return nullptr;
    }
    const std::optional<LabelPrinterAddress> address = ParseLabelPrinterUri(uri, reason);
    if (!address)
        return nullptr;
    return std::make_unique<LabelPrinters>(name, *address);
}

DeskPrinters::DeskPrinters() = default;
DeskPrinters::~DeskPrinters() = default;

void DeskPrinters::reload()
{
    m_loaded = false;
}

PrinterBackend& DeskPrinters::active()
{
    // Read when first used: the system's printers are installed by then.
    if (!m_loaded) {
        m_loaded = true;
        m_label.reset();
        m_chosen = chosenPrinter();
        if (!m_chosen.isEmpty())
            choose(m_chosen);
    }
    return m_label ? static_cast<PrinterBackend&>(*m_label) : BasePrinters();
}

const PrinterBackend& DeskPrinters::active() const
{
    return const_cast<DeskPrinters*>(this)->active();
}

void DeskPrinters::choose(const QString& printer)
{
    QString reason;
    m_label = LabelPrintersNamed(printer, &reason);
    if (!m_label && BasePrinters().printerNames().contains(printer))
        BasePrinters().usePrinter(printer);
}

QStringList DeskPrinters::printerNames()
{
    QStringList names = BasePrinters().printerNames();
    for (const NamedLabelPrinter& printer : DeskLabelPrinters())
        if (!names.contains(printer.name))
            names << printer.name;
    return names;
}

QString DeskPrinters::defaultPrinter()
{
    return active().defaultPrinter();
}

int DeskPrinters::queueLength(const QString& printer)
{
    return active().queueLength(printer);
}

bool DeskPrinters::writesFiles() const
{
    return active().writesFiles();
}

bool DeskPrinters::confirmsEachJob() const
{
    return active().confirmsEachJob();
}

bool DeskPrinters::stagesPages() const
{
    return active().stagesPages();
}

void DeskPrinters::startRun(const QString& database, const Claimed& claimed)
{
    active().startRun(database, claimed);
}

QString DeskPrinters::problem()
{
    return active().problem();
}

void DeskPrinters::usePrinter(const QString& printer)
{
    active();
    if (printer == m_chosen)
        return;
    m_chosen = printer;
    storeChoice(printer);
    choose(printer);
}

std::unique_ptr<PrintJob> DeskPrinters::beginJob(const QString& title, const QSizeF& paperMm)
{
    return active().beginJob(title, paperMm);
}

bool DeskPrinters::printPages(const QString& title, const QSizeF& paperMm, int pageCount,
                              const PaintPage& paint)
{
    // Lists and reports are sheets of paper, never labels.
    return BasePrinters().printPages(title, paperMm, pageCount, paint);
}

void InstallDeskPrinters()
{
    static DeskPrinters desk;
    g_installed = &desk;
    SetDeskPrinters(&desk);
}

void DeskPrintersChanged()
{
    if (g_installed)
        g_installed->reload();
}
