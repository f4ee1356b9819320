#include "waybill/label_printers_form.h"
#include "waybill/calibration_form.h"
#include "waybill/courier_widgets.h"

#include "labels/label_address.h"
#include "labels/label_printers.h"
#include "model/courier.h"
#include "platform/printers.h"
#include "platform/prompts.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kUriHelp = QStringLiteral(
    "地址：网口 tspl://IP地址 或 zpl://IP地址（端口默认 9100），USB 口 tspl:/dev/usb/lp0；"
    "? 后写选项，dpi 必填（203、300 或 600），例如 tspl://192.168.1.50?dpi=203&darkness=8。"
    "其它选项：darkness 浓度、speed 速度（英寸/秒）、media=gap|mark|continuous、gap 间隙（毫米）、"
    "invert=1 位图反色、timeout 等待秒数、status=0 不询问打印机状态");

// The page a test print is drawn for: the default courier's, else a
// 100 × 150 mm label.
WaybillCourier testCourier()
{
    WaybillCourier courier = CourierByName(DefaultCourierName());
    if (courier.fastId.isEmpty()) {
        courier.name = QStringLiteral("标签测试");
        courier.widthMm = 100;
        courier.heightMm = 150;
    }
    return courier;
}

} // namespace

TLabelPrintersForm::TLabelPrintersForm(QWidget* parent)
    : QDialog(parent), m_printers(DeskLabelPrinters()), m_list(new QTableWidget(0, 2, this)),
      m_name(new QLineEdit(this)), m_uri(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("标签打印机"));
    setAccessibleName(windowTitle());
    resize(720, 420);
    m_list->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("地址")});
    m_list->setAccessibleName(QStringLiteral("标签打印机列表"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 180);
    connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] { showSelected(); });

    m_name->setMaxLength(80);
    m_name->setAccessibleName(QStringLiteral("名称"));
    m_uri->setMaxLength(400);
    m_uri->setAccessibleName(QStringLiteral("地址"));
    m_uri->setPlaceholderText(QStringLiteral("tspl://192.168.1.50?dpi=203"));
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("名称"), m_name);
    fields->addRow(QStringLiteral("地址"), m_uri);
    auto* help = new QLabel(kUriHelp, this);
    help->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(fields);
    layout->addWidget(help);
    AddCommandRow(layout, {
                              {"增加", [this] { add(); }},
                              {"修改", [this] { change(); }},
                              {"删除", [this] { remove(); }},
                              {"测试打印", [this] { testPrint(); }},
                              {"关闭", [this] { accept(); }},
                          });
    showList(0);
    m_name->setFocus();
}

void TLabelPrintersForm::showList(int selected)
{
    m_list->setRowCount(int(m_printers.size()));
    for (int row = 0; row < m_printers.size(); ++row) {
        m_list->setItem(row, 0, new QTableWidgetItem(m_printers[row].name));
        m_list->setItem(row, 1, new QTableWidgetItem(m_printers[row].uri));
    }
    if (selected >= 0 && selected < m_printers.size())
        m_list->selectRow(selected);
}

int TLabelPrintersForm::selectedRow() const
{
    const QList<QTableWidgetItem*> items = m_list->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}

void TLabelPrintersForm::showSelected()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    m_name->setText(m_printers[row].name);
    m_uri->setText(m_printers[row].uri);
}

NamedLabelPrinter TLabelPrintersForm::typed() const
{
    return {m_name->text().trimmed(), m_uri->text().trimmed()};
}

// Whether `printer` may take its place (`replacing`, or a new row for -1);
// says why not.
bool TLabelPrintersForm::accepted(const NamedLabelPrinter& printer, int replacing)
{
    QList<NamedLabelPrinter> others = m_printers;
    if (replacing >= 0)
        others.removeAt(replacing);
    const QString problem = DeskLabelPrinterProblem(printer, others, BasePrinters().printerNames());
    if (problem.isEmpty())
        return true;
    ShowMsg(problem);
    (problem.contains(QStringLiteral("名称")) ? m_name : m_uri)->setFocus();
    return false;
}

bool TLabelPrintersForm::store(const QList<NamedLabelPrinter>& printers, int selected)
{
    if (!StoreDeskLabelPrinters(printers)) {
        ShowMsg(QStringLiteral("数据保存过程发生错误"));
        return false;
    }
    m_printers = printers;
    DeskPrintersChanged();
    showList(selected);
    return true;
}

void TLabelPrintersForm::add()
{
    const NamedLabelPrinter printer = typed();
    if (!accepted(printer, -1))
        return;
    QList<NamedLabelPrinter> printers = m_printers;
    printers << printer;
    store(printers, int(printers.size()) - 1);
}

void TLabelPrintersForm::change()
{
    const int row = selectedRow();
    if (row < 0) {
        ShowMsg(QStringLiteral("请先在列表中选择要修改的标签打印机"));
        return;
    }
    const NamedLabelPrinter printer = typed();
    if (!accepted(printer, row))
        return;
    QList<NamedLabelPrinter> printers = m_printers;
    printers[row] = printer;
    store(printers, row);
}

void TLabelPrintersForm::remove()
{
    const int row = selectedRow();
    if (row < 0) {
        ShowMsg(QStringLiteral("请先在列表中选择要删除的标签打印机"));
        return;
    }
    if (!AskYesNo(QStringLiteral("是否删除标签打印机“%1”").arg(m_printers[row].name)))
        return;
    QList<NamedLabelPrinter> printers = m_printers;
    printers.removeAt(row);
    if (store(printers, qMin(row, int(printers.size()) - 1)) && printers.isEmpty()) {
        m_name->clear();
        m_uri->clear();
    }
}

void TLabelPrintersForm::testPrint()
{
    // What the fields say, saved or not: the way to try an address first.
    const NamedLabelPrinter printer = typed();
    QString reason;
    const std::optional<LabelPrinterAddress> address = ParseLabelPrinterUri(printer.uri, &reason);
    if (!address) {
        ShowMsg(reason);
        m_uri->setFocus();
        return;
    }
    // Its own offsets, when the desk set some for it by this name.
    LabelPrinters target(printer.name.isEmpty() ? printer.uri : printer.name, *address);
    PrinterBackend* before = SetPrinterBackend(&target);
    const QString problem = target.problem();
    const QString failure = problem.isEmpty() ? PrintCalibrationPage(testCourier()) : problem;
    SetPrinterBackend(before);
    ShowMsg(failure.isEmpty() ? QStringLiteral("测试页已发送到标签打印机") : failure);
}

void EditLabelPrinters(QWidget* parent)
{
    TLabelPrintersForm form(parent);
    form.exec();
}
