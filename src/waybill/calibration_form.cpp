#include "waybill/calibration_form.h"

#include "platform/printers.h"
#include "platform/prompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QDoubleSpinBox* millimetres(QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(-500, 1000);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" 毫米"));
    return box;
}

} // namespace

void PrintCalibrationCommand(const WaybillCourier& courier)
{
    if (!PrintersExist()) {
        ShowMsg(QStringLiteral("没有安装打印机"));
        return;
    }
    if (const QString failure = PrintCalibrationPage(courier); !failure.isEmpty())
        ShowMsg(failure);
}

TCalibrationForm::TCalibrationForm(const WaybillCourier& courier, const QList<WaybillField>& fields,
                                   QWidget* parent)
    : QDialog(parent), m_courier(courier), m_fields(fields), m_item(new QComboBox(this)),
      m_left(millimetres(this)), m_top(millimetres(this)), m_result(new QLabel(this))
{
    setWindowTitle(QStringLiteral("校准打印位置"));
    setAccessibleName(windowTitle());
    for (const CalibrationMark& mark : CalibrationMarks(courier, fields))
        m_item->addItem(mark.name);
    auto* form = new QFormLayout(this);
    form->addRow(new QLabel(
        QStringLiteral("在快递单上量出校准页中一个十字的位置（从快递单左边、上边量起）："), this));
    form->addRow(QStringLiteral("项目"), m_item);
    form->addRow(QStringLiteral("量得离左边"), m_left);
    form->addRow(QStringLiteral("量得离上边"), m_top);
    form->addRow(m_result);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("使用这组边距"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Until measured, the crosshair is where the layout wants it.
    connect(m_item, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < m_fields.size()) {
            m_left->setValue(m_fields[index].leftMm);
            m_top->setValue(m_fields[index].topMm);
        }
        update();
    });
    connect(m_left, &QDoubleSpinBox::valueChanged, this, [this] { update(); });
    connect(m_top, &QDoubleSpinBox::valueChanged, this, [this] { update(); });
    if (!m_fields.isEmpty()) {
        m_left->setValue(m_fields.first().leftMm);
        m_top->setValue(m_fields.first().topMm);
    }
    m_use = qobject_cast<QPushButton*>(buttons->buttons().first());
    update();
}

CalibratedOffsets TCalibrationForm::Offsets() const
{
    const int index = m_item->currentIndex();
    if (index < 0 || index >= m_fields.size())
        return {m_courier.leftMm, m_courier.topMm};
    const WaybillField& field = m_fields[index];
    return CalibrateOffsets(m_courier, QPointF(field.leftMm, field.topMm),
                            QPointF(m_left->value(), m_top->value()));
}

void TCalibrationForm::update()
{
    const CalibratedOffsets offsets = Offsets();
    QString text = QStringLiteral("左边距 %1 毫米，上边距 %2 毫米（原来 %3 / %4）")
                       .arg(offsets.leftMm, 0, 'f', 1)
                       .arg(offsets.topMm, 0, 'f', 1)
                       .arg(m_courier.leftMm, 0, 'f', 1)
                       .arg(m_courier.topMm, 0, 'f', 1);
    // A measurement that puts the print off the page is a misreading.
    const QString problem =
        OffsetsProblem(m_courier, offsets.leftMm, offsets.topMm, m_courier.bottomMm);
    if (!problem.isEmpty())
        text += QStringLiteral("\n") + problem + QStringLiteral("，请检查量得的位置");
    m_result->setText(text);
    if (m_use)
        m_use->setEnabled(!m_fields.isEmpty() && problem.isEmpty());
}
