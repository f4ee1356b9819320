#include "waybill/printer_offsets_form.h"

#include "platform/printers.h"
#include "platform/prompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>

namespace {

struct ValueKind
{
    const char* caption;
    double minimum, maximum;
    int decimals;
    double step;
    const char* suffix;
};

// In the order of PrinterOffsets' fields: left, top, bottom, scale.
const ValueKind kValues[] = {{"左边距", -500, 1000, 1, 0.5, " 毫米"},
                             {"上边距", -500, 1000, 1, 0.5, " 毫米"},
                             {"下边距", -500, 1000, 1, 0.5, " 毫米"},
                             {"缩放", 50, 200, 2, 0.1, " %"}};

QDoubleSpinBox* valueBox(const ValueKind& kind, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(kind.minimum, kind.maximum);
    box->setDecimals(kind.decimals);
    box->setSingleStep(kind.step);
    box->setSuffix(QString::fromUtf8(kind.suffix));
    box->setAccessibleName(QString::fromUtf8(kind.caption));
    return box;
}

} // namespace

TPrinterOffsetsForm::TPrinterOffsetsForm(const WaybillCourier& courier, const QString& printer,
                                         QWidget* parent)
    : QDialog(parent), m_courier(courier), m_printer(printer),
      m_before(OffsetsFor(courier, printer)), m_place(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("打印机边距"));
    setAccessibleName(windowTitle());
    m_place->addItems({QStringLiteral("用快递公司的边距"),
                       QStringLiteral("本打印机的边距，各台电脑共用"),
                       QStringLiteral("本打印机的边距，只在本机")});
    m_place->setAccessibleName(QStringLiteral("边距来源"));
    auto* form = new QFormLayout(this);
    form->addRow(
        new QLabel(QStringLiteral("快递公司：%1\n打印机：%2").arg(courier.name, printer), this));
    form->addRow(QStringLiteral("边距来源"), m_place);
    for (const ValueKind& kind : kValues) {
        m_values << valueBox(kind, this);
        form->addRow(QString::fromUtf8(kind.caption), m_values.last());
    }
    // Offsets move the whole print: no further than the page still shows it.
    if (LabelSizeProblem(courier.widthMm, courier.heightMm).isEmpty()) {
        const double halves[] = {courier.widthMm / 2, courier.heightMm / 2, courier.heightMm / 2};
        for (int i = 0; i < 3; ++i) {
            m_values[i]->setRange(-halves[i], halves[i]);
            m_values[i]->setToolTip(QStringLiteral("最多±%1毫米").arg(halves[i]));
        }
    }
    form->addRow(new QLabel(QStringLiteral("缩放用于整体打得偏大或偏小的打印机，例如 99.5"), this));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const PrinterOffsets& shown = m_before;
    const double values[] = {shown.leftMm, shown.topMm, shown.bottomMm, shown.scalePercent};
    for (int i = 0; i < m_values.size(); ++i)
        m_values[i]->setValue(values[i]);
    m_place->setCurrentIndex(int(m_before.source));
    showPlace();
    connect(m_place, &QComboBox::currentIndexChanged, this, [this] { showPlace(); });
}

QDoubleSpinBox* TPrinterOffsetsForm::ValueBox(const QString& caption) const
{
    for (QDoubleSpinBox* box : m_values)
        if (box->accessibleName() == caption)
            return box;
    return nullptr;
}

void TPrinterOffsetsForm::showPlace()
{
    // The courier's own offsets are edited in the print window's size box.
    const bool courierOwn = OffsetSource(m_place->currentIndex()) == OffsetSource::Courier;
    if (courierOwn) {
        const double values[] = {m_courier.leftMm, m_courier.topMm, m_courier.bottomMm, 100};
        for (int i = 0; i < m_values.size(); ++i)
            m_values[i]->setValue(values[i]);
    }
    for (QDoubleSpinBox* box : m_values)
        box->setEnabled(!courierOwn);
}

bool TPrinterOffsetsForm::Save()
{
    const auto place = OffsetSource(m_place->currentIndex());
    bool saved = true;
    if (place != OffsetSource::Courier) {
        PrinterOffsets offsets;
        offsets.leftMm = m_values[0]->value();
        offsets.topMm = m_values[1]->value();
        offsets.bottomMm = m_values[2]->value();
        offsets.scalePercent = m_values[3]->value();
        offsets.source = place;
        if (const QString problem =
                OffsetsProblem(m_courier, offsets.leftMm, offsets.topMm, offsets.bottomMm);
            !problem.isEmpty()) {
            ShowMsg(problem);
            return false;
        }
        saved = StorePrinterOffsets(m_courier, m_printer, offsets);
    }
    // The desk's own set comes first: it goes for any other choice. The
    // shared set goes only when the courier's own is chosen.
    if (saved && place != OffsetSource::Desk)
        saved = RemovePrinterOffsets(m_courier, m_printer, OffsetSource::Desk);
    if (saved && place == OffsetSource::Courier)
        saved = RemovePrinterOffsets(m_courier, m_printer, OffsetSource::Database);
    if (!saved)
        ShowMsg(QStringLiteral("数据保存过程发生错误"));
    return saved;
}

bool EditPrinterOffsets(const WaybillCourier& courier, QWidget* parent)
{
    const QString printer = CurrentPrinters().defaultPrinter();
    if (printer.isEmpty()) {
        ShowMsg(QStringLiteral("没有安装打印机"));
        return false;
    }
    TPrinterOffsetsForm form(courier, printer, parent);
    return form.exec() == QDialog::Accepted && form.Save();
}
