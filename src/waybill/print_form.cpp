#include "waybill/print_form.h"
#include "waybill/operator_print_questions.h"

#include "controls/edits.h"
#include "controls/form_keys.h"
#include "controls/grid.h"
#include "controls/slot_guard.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "model/calibration_page.h"
#include "model/printer_offsets.h"
#include "model/renderer.h"
#include "model/waybill_printing.h"
#include "platform/printers.h"
#include "waybill/batch_print_form.h"
#include "waybill/calibration_form.h"
#include "waybill/courier_widgets.h"
#include "waybill/label_printers_form.h"
#include "waybill/printer_offsets_form.h"
#include "waybill/waybill_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kHelpLines[] = {
    QStringLiteral(
        "当整体打印位置与快第单上的位置对不上，就是打印位置有偏移时可以通过改变上边距和左"
        "边距来修正，上边距和左边距可以是负数，当连续批量打印快递单时，如果"),
    QStringLiteral(
        "下一单的走纸量小可以通过加大下边距来修正，如果下一单的走纸量大可以通过减小下边距"
        "来修正，下边距可以是负数。各行之间打印错位，可改变快递单高度来调整"),
};

// Says why the printer in use cannot print now (out of paper, switched
// off …); true when nothing is wrong that it can tell.
bool PrinterSaysReady()
{
    const QString problem = CurrentPrinters().problem();
    if (problem.isEmpty())
        return true;
    ShowMsg(problem);
    return false;
}

} // namespace

TFastPrintForm::TFastPrintForm(TKWQuery* records, TKWQuery* couriers, QWidget* parent)
    : QDialog(parent), m_records(records), m_couriers(couriers), m_sender(ReadSenderRow()),
      m_defaultCourier(DefaultCourierName())
{
    setWindowTitle(QStringLiteral("快递单据打印窗口"));
    resize(1056, 668);
    StartPrintRun(m_records->DatabaseName);

    m_list = MakeCourierNameList(couriers, this);
    m_sizes = new CourierSizeBox(couriers, CourierSizeBox::Kind::SizeAndOffsets, this);
    connect(
        m_sizes, &CourierSizeBox::sizeChanged, this,
        Guarded(this, [this](double width, double height) { m_view->ResizePanel(width, height); }));

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("快递名称"), this));
    left->addWidget(m_list, 1);
    left->addWidget(m_sizes);
    m_printer = new QComboBox(this);
    m_printer->setAccessibleName(QStringLiteral("打印机"));
    auto* printerCaption = new QLabel(QStringLiteral("打印机"), this);
    printerCaption->setBuddy(m_printer);
    left->addWidget(printerCaption);
    left->addWidget(m_printer);
    auto* labelPrinters = new QPushButton(QStringLiteral("标签打印机…"), this);
    labelPrinters->setAutoDefault(false);
    left->addWidget(labelPrinters);
    connect(labelPrinters, &QPushButton::clicked, this, Guarded(this, [this] {
                EditLabelPrinters(this);
                showPrinters();
                showCourier();
            }));
    connect(m_printer, &QComboBox::activated, this, Guarded(this, [this] {
                CurrentPrinters().usePrinter(m_printer->currentText());
                showCourier();
            }));
    m_offsetSource = new QLabel(this);
    m_offsetSource->setWordWrap(true);
    m_offsetSource->setAccessibleName(QStringLiteral("边距来源"));
    left->addWidget(m_offsetSource);
    auto* leftPanel = new QWidget(this);
    leftPanel->setLayout(left);
    leftPanel->setFixedWidth(178);
    left->setContentsMargins(0, 0, 0, 0);

    m_view = new LayoutWaybillView(this);
    auto* top = new QHBoxLayout;
    top->addWidget(leftPanel);
    top->addWidget(m_view, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    AddHelpLines(layout, {std::begin(kHelpLines), std::end(kHelpLines)});
    AddCommandRow(layout, {
                              {"首单", [this] { move(RecordMove::First); }},
                              {"前一单", [this] { move(RecordMove::Prior); }},
                              {"下一单", [this] { move(RecordMove::Next); }},
                              {"末单", [this] { move(RecordMove::Last); }},
                              {"快递单据打印", [this] { printOne(); }},
                              {"快递单批打印", [this] { printBatch(); }},
                              {"打印校准页", [this] { printCalibration(); }},
                              {"校准", [this] { calibrate(); }},
                              {"打印机边距", [this] { editPrinterOffsets(); }},
                              {"关闭", [this] { reject(); }},
                          });

    connect(couriers, &TKWQuery::currentChanged, this, Guarded(this, [this] {
                if (isVisible())
                    showCourier();
            }));
}

TKWLComboEdit* TFastPrintForm::SizeEdit(const QString& caption) const
{
    return m_sizes->Edit(caption);
}

QString TFastPrintForm::OffsetSource() const
{
    return m_offsetSource->text();
}

void TFastPrintForm::showEvent(QShowEvent* event)
{
    RunGuarded(this, [&] {
        QDialog::showEvent(event);
        showPrinters();
        showCourier();
        selectRecordCourier();
        m_list->setFocus();
    });
}

void TFastPrintForm::showPrinters()
{
    PrinterBackend& printers = CurrentPrinters();
    m_printer->clear();
    m_printer->addItems(printers.printerNames());
    m_printer->setCurrentText(printers.defaultPrinter());
}

void TFastPrintForm::showCourier()
{
    if (m_couriers->IsEmpty())
        return;
    const WaybillCourier courier = CourierFromRow(*m_couriers);
    m_sizes->Fill();
    // The printer's own offsets, when it has them, replace the courier's.
    const QString printer = CurrentPrinters().defaultPrinter();
    m_offsetSource->setText(OffsetSourceText(OffsetsFor(courier, printer), printer));
    m_view->ShowCourier(courier);
    m_fields = ReadPrintFields(courier.fastId);
    drawRecord();
}

void TFastPrintForm::drawRecord()
{
    // Postcodes spaced as on paper, after a move too: the view shows what prints.
    if (m_records->IsEmpty())
        m_view->ClearOverlay();
    else
        m_view->DrawRecord(m_fields, RecordValues(*m_records, m_sender), WaybillMode::ScreenFull);
}

void TFastPrintForm::selectRecordCourier()
{
    const QString wanted = m_records->IsEmpty()
                               ? QString()
                               : m_records->FieldText(QStringLiteral("FAST_NAME")).trimmed();
    const int column = m_couriers->FieldIndex(QStringLiteral("FAST_NAME"));
    auto rowOf = [this, column](const QString& name) {
        for (int row = 0; row < m_couriers->RecordCount(); ++row)
            if (m_couriers->CellText(row, column) == name)
                return row;
        return -1;
    };
    int row = wanted.isEmpty() ? -1 : rowOf(wanted);
    if (row < 0 && !m_defaultCourier.isEmpty())
        row = rowOf(m_defaultCourier);
    if (row >= 0)
        m_couriers->SetRecNo(row); // draws only when the courier changes
}

void TFastPrintForm::move(RecordMove direction)
{
    if (m_records->IsEmpty())
        return;
    MoveRecord(*m_records, direction);
    drawRecord();
    selectRecordCourier();
}

void TFastPrintForm::printOne()
{
    if (m_records->IsEmpty() || m_couriers->IsEmpty())
        return;
    if (const QString missing = MissingCourierMessage(*m_records); !missing.isEmpty()) {
        ShowMsg(missing);
        return;
    }
    if (!PrinterSaysReady())
        return;
    OperatorPrintQuestions operatorAnswers;
    PrintOneWaybill(*m_records, CourierFromRow(*m_couriers), m_sender, PaperVariant::Single,
                    {.questions = &operatorAnswers});
}

void TFastPrintForm::printBatch()
{
    if (m_records->IsEmpty()) {
        ShowMsg(QStringLiteral("没有快递记录，不能批量打印"));
        return;
    }
    if (!PrintersExist()) {
        ShowMsg(QStringLiteral("没有安装打印机"));
        return;
    }
    if (!AskYesNo(QStringLiteral("是否开始批量打印快递单")))
        return;
    bool fromFirst = true;
    if (m_records->RecNo() > 0) {
        fromFirst = !AskYesNo(QStringLiteral("当前记录不是第一个记录，是否从当前记录开始打印"));
        if (fromFirst)
            m_records->First();
    }
    TPrintForm batch(m_records, CourierFromRow(*m_couriers), m_sender, fromFirst, this);
    batch.raise();
    batch.exec();
    drawRecord();
}

void TFastPrintForm::printCalibration()
{
    if (!m_couriers->IsEmpty())
        PrintCalibrationCommand(CourierFromRow(*m_couriers));
}

void TFastPrintForm::calibrate()
{
    if (m_couriers->IsEmpty())
        return;
    const WaybillCourier courier = CourierFromRow(*m_couriers);
    // The set in use is the one corrected: the printer's own when it has one.
    const QString printer = CurrentPrinters().defaultPrinter();
    PrinterOffsets inUse = OffsetsFor(courier, printer);
    TCalibrationForm form(CourierForPrinter(courier, inUse), ReadPrintFields(courier.fastId), this);
    if (form.exec() != QDialog::Accepted)
        return;
    const CalibratedOffsets offsets = form.Offsets();
    if (inUse.source == OffsetSource::Courier) {
        m_sizes->SetOffsets(offsets.leftMm, offsets.topMm);
    } else {
        inUse.leftMm = offsets.leftMm;
        inUse.topMm = offsets.topMm;
        if (!StorePrinterOffsets(courier, printer, inUse))
            ShowMsg(QStringLiteral("数据保存过程发生错误"));
    }
    drawRecord();
}

void TFastPrintForm::editPrinterOffsets()
{
    if (!m_couriers->IsEmpty() && EditPrinterOffsets(CourierFromRow(*m_couriers), this))
        showCourier();
}

bool PrintRecordWaybill(TKWQuery& records)
{
    if (records.IsEmpty())
        return false;
    WaybillCourier courier =
        CourierByName(records.FieldText(QStringLiteral("FAST_NAME")).trimmed());
    if (courier.fastId.isEmpty())
        courier = CourierByName(DefaultCourierName());
    if (courier.fastId.isEmpty()) {
        // Another courier's form would be wasted.
        const QString missing = MissingCourierMessage(records);
        ShowMsg(missing.isEmpty()
                    ? QStringLiteral("该快递记录没有快递名称,也没有默认快递,不能打印快递单")
                    : missing);
        return false;
    }
    if (!PrinterSaysReady())
        return false;
    OperatorPrintQuestions operatorAnswers;
    return PrintOneWaybill(records, courier, ReadSenderRow(), PaperVariant::Single,
                           {.questions = &operatorAnswers}) == PrintOutcome::Printed;
}
