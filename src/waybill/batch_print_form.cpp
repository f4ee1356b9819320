#include "waybill/batch_print_form.h"
#include "waybill/operator_print_questions.h"

#include "controls/slot_guard.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "model/courier.h"
#include "model/print_pipeline.h"
#include "model/waybill_number_use.h"
#include "model/waybill_printing.h"
#include "platform/printers.h"
#include "platform/prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTimer>

namespace {

QLabel* label(const QString& text, QWidget* parent, const QRect& geometry)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

} // namespace

TPrintForm::TPrintForm(TKWQuery* records, const WaybillCourier& courier,
                       const QHash<QString, QString>& sender, bool fromFirst, QWidget* parent)
    : QDialog(parent), m_records(records), m_courier(courier), m_sender(sender),
      m_fromFirst(fromFirst), m_timer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("快递单连续打印窗口"));
    setFixedSize(561, 242);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(10);
    setFont(font);
    m_totalCaption = label(QStringLiteral("快递数量:"), this, {20, 16, 110, 22});
    m_total = label(QString(), this, {130, 16, 90, 22});
    m_sentCaption = label(QStringLiteral("已发出打印指令数:"), this, {220, 16, 150, 22});
    m_sentNumber = label(QString(), this, {340, 16, 80, 22});
    label(QStringLiteral("状态是已打单的数量:"), this, {220, 44, 150, 22});
    m_printer = label(QString(), this, {20, 44, 195, 22});
    m_printer->setAccessibleName(QStringLiteral("打印机"));
    m_skippedNumber = label(QString(), this, {360, 44, 80, 22});
    m_progress = new QProgressBar(this);
    m_progress->setGeometry(20, 76, 521, 22);
    m_animation = new QProgressBar(this);
    m_animation->setGeometry(20, 76, 521, 22);
    m_animation->setRange(0, 0);
    m_animation->hide();
    const QString notes[] = {
        QStringLiteral("按停止打印按钮后打印机要把已发出的打印指令执行完后才能停止打印。"),
        QStringLiteral("打单状态是 已打单 的快递将不打印")};
    for (int i = 0; i < 2; ++i) {
        QLabel* note = label(notes[i], this, {20, 110 + i * 24, 521, 22});
        note->setStyleSheet(QStringLiteral("color: red"));
    }
    m_continue = new QPushButton(QStringLiteral("继续打印"), this);
    m_stop = new QPushButton(QStringLiteral("停止打印"), this);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    int left = 120;
    for (QPushButton* b : {m_continue, m_stop, m_close}) {
        b->setGeometry(left, 190, 96, 30);
        b->setAutoDefault(false);
        left += 110;
    }
    m_continue->setEnabled(false);
    connect(m_continue, &QPushButton::clicked, this, Guarded(this, &TPrintForm::resume));
    connect(m_stop, &QPushButton::clicked, this, Guarded(this, &TPrintForm::stop));
    connect(m_close, &QPushButton::clicked, this, Guarded(this, &TPrintForm::reject));
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, Guarded(this, &TPrintForm::Tick));
    if (!m_courier.numberRule.isEmpty())
        buildNumberRun();
}

TPrintForm::~TPrintForm() = default;

// The pages drawn ahead, for a run to printers that stage their pages (PDF
// files, label printers) and gives no numbers:
// a numbered record's page is known only once it has its number.
WaybillPagesAhead* TPrintForm::pagesAhead()
{
    if (!m_number.isEmpty())
        return nullptr;
    if (!m_ahead)
        if (PrinterBackend* printers = WaybillPagesAhead::Printers())
            m_ahead = std::make_unique<WaybillPagesAhead>(*printers, *m_records, m_sender,
                                                          [this](int) { return m_courier; });
    if (m_ahead)
        m_ahead->drawFrom(m_records->RecNo());
    return m_ahead.get();
}

void TPrintForm::buildNumberRun()
{
    label(QStringLiteral("首个快递单号:"), this, {20, 158, 120, 22});
    m_nextNumber = new QLineEdit(ProposedFirstNumber(m_courier), this);
    m_nextNumber->setGeometry(140, 158, 220, 22);
    m_nextNumber->setMaxLength(40);
    m_nextNumber->setPlaceholderText(QStringLiteral("空白:不改快递单号"));
    m_nextNumber->setToolTip(m_courier.numberRule.describe());
    m_continue->setText(QStringLiteral("开始打印"));
    m_continue->setDefault(true);
    connect(m_nextNumber, &QLineEdit::returnPressed, m_continue, &QPushButton::click);
}

// The number typed for the next form, checked against the rule; false
// (with the reason shown) when it breaks it.
bool TPrintForm::takeNextNumber()
{
    if (!m_nextNumber)
        return true;
    const QString number = m_nextNumber->text().trimmed();
    if (const QString problem = WaybillNumberProblem(number, m_courier.numberRule);
        !problem.isEmpty()) {
        ShowMsg(problem);
        m_nextNumber->setFocus();
        return false;
    }
    // Restarted at a number already printed: the forms would carry it twice.
    QSqlDatabase db = QSqlDatabase::database(m_records->DatabaseName);
    if (const QString held = WaybillNumberHeldElsewhere(db, m_courier.name, number, QString());
        !held.isEmpty()) {
        ShowMsg(held);
        m_nextNumber->setFocus();
        return false;
    }
    m_number = number;
    return true;
}

// The record printed took m_number: the next form gets the one after it.
void TPrintForm::numberUsed()
{
    const std::optional<QString> next = NextWaybillNumber(m_number, m_courier.numberRule);
    m_number = next.value_or(QString());
    m_nextNumber->setText(m_number);
    if (!next) {
        stop();
        ShowMsg(QStringLiteral("快递单号已到单号规则的最后一个号码,请输入下一叠快递单的首个单号"));
    }
}

// A number already on the record (typed, or imported) gives way to the
// stack's only when the operator agrees, once for the run; declined, the run
// stops on the record, which keeps its number and stays unprinted.
bool TPrintForm::mayReplaceNumber()
{
    if (m_number.isEmpty() || m_replaceAgreed)
        return true;
    const QString held = m_records->FieldText(QStringLiteral("FAST_ID")).trimmed();
    if (held.isEmpty() || held == m_number)
        return true;
    m_replaceAgreed = agreedForTheRun(
        QStringLiteral("快件记录（%1）已有快递单号 %2，打印时将改为 %3。"
                       "本次打印把记录中已有的快递单号都改为这叠快递单的单号，"
                       "是否继续（选否则停止打印；要保留已有单号，请清空首个快递单号）")
            .arg(RecordDescription(*m_records), held, m_number));
    return m_replaceAgreed;
}

// A record that names another courier is printed on this run's courier,
// which becomes its 快递名称, only when the operator agrees, once for the
// run; declined, the run stops on the record.
bool TPrintForm::mayChangeCourier()
{
    m_courierAgreed = agreedForTheRun(
        OtherCourierNote(*m_records, m_courier) +
        QStringLiteral("。本次打印中其它快递的记录都这样处理，是否继续（选否则停止打印）"));
    return m_courierAgreed;
}

// A question whose answer holds for the rest of the run; no tick runs under
// it. Declined, the run stops on the record.
bool TPrintForm::agreedForTheRun(const QString& question)
{
    const bool wasRunning = Running();
    m_timer->stop();
    if (!AskYesNo(question)) {
        stop();
        return false;
    }
    if (wasRunning)
        m_timer->start();
    return true;
}

bool TPrintForm::Running() const
{
    return m_timer->isActive();
}

void TPrintForm::showEvent(QShowEvent* event)
{
    RunGuarded(this, [&] {
        QDialog::showEvent(event);
        StartPrintRun(m_records->DatabaseName);
        const QString printer = CurrentPrinters().defaultPrinter();
        m_printer->setText(m_printer->fontMetrics().elidedText(QStringLiteral("打印机: ") + printer,
                                                               Qt::ElideRight, m_printer->width()));
        m_printer->setToolTip(printer);
        m_sentNumber->setText(QStringLiteral("0"));
        m_skippedNumber->clear();
        if (m_fromFirst) {
            m_progress->setMaximum(m_records->RecordCount());
            m_progress->setValue(0);
            m_total->setText(QString::number(m_records->RecordCount()));
        } else {
            // Started mid-list: the total means nothing, an animation shows the run.
            m_progress->hide();
            m_total->hide();
            m_totalCaption->hide();
            m_animation->show();
            m_sentCaption->move(53, m_sentCaption->y());
            m_sentCaption->adjustSize();
            m_sentNumber->move(qMax(166, m_sentCaption->geometry().right() + 6), m_sentNumber->y());
        }
        if (m_nextNumber) {
            // The stack's first number first: the run starts on 开始打印.
            m_stop->setEnabled(false);
            m_continue->setEnabled(true);
            m_nextNumber->setFocus();
            m_nextNumber->selectAll();
            return;
        }
        if (!printerReady())
            return;
        m_timer->start();
        Tick();
    });
}

// A printer that says it cannot print (out of paper, head open, switched
// off) stops the run before a record is claimed.
bool TPrintForm::printerReady()
{
    const QString problem = CurrentPrinters().problem();
    if (problem.isEmpty())
        return true;
    stop();
    ShowMsg(problem);
    return false;
}

void TPrintForm::stop()
{
    m_timer->stop();
    // Pages drawn ahead are no print: they go, and are drawn again on 继续打印.
    if (m_ahead)
        m_ahead->discard();
    if (m_nextNumber)
        m_nextNumber->setReadOnly(false);
    m_continue->setEnabled(true);
    m_stop->setEnabled(false);
    if (m_animation->isVisible())
        m_animation->setRange(0, 1);
}

void TPrintForm::resume()
{
    // The number may be corrected while stopped (a jammed form, say).
    if (!takeNextNumber())
        return;
    if (!printerReady())
        return;
    if (m_nextNumber) {
        m_nextNumber->setReadOnly(true);
        m_continue->setText(QStringLiteral("继续打印"));
    }
    m_timer->start();
    m_continue->setEnabled(false);
    m_stop->setEnabled(true);
    if (m_animation->isVisible())
        m_animation->setRange(0, 0);
    Tick();
}

void TPrintForm::finish()
{
    // Nothing is left to stop or to continue.
    m_finished = true;
    m_timer->stop();
    m_ahead.reset();
    m_stop->setEnabled(false);
    m_continue->setEnabled(false);
    if (m_animation->isVisible())
        m_animation->setRange(0, 1);
}

void TPrintForm::noPrinter()
{
    stop();
    ShowMsg(QStringLiteral("没有默认的打印机，不能打印"));
}

void TPrintForm::Tick()
{
    PrinterBackend& printers = CurrentPrinters();
    const QString printer = printers.defaultPrinter();
    if (printer.isEmpty())
        return noPrinter();
    m_timer->setInterval(printers.confirmsEachJob() ? 0 : 100);
    if (printers.queueLength(printer) > 1 || m_finished || m_records->IsEmpty())
        return;
    try {
        if (m_records->FieldText(QStringLiteral("STATUS")) == QStringLiteral("已打单")) {
            ++m_skipped;
            m_skippedNumber->setText(QString::number(m_skipped));
        } else {
            // Stopped before the message: a tick must not run under it.
            if (const QString missing = MissingCourierMessage(*m_records); !missing.isEmpty()) {
                stop();
                ShowMsg(missing);
                return;
            }
            if (!mayReplaceNumber())
                return;
            const int waiting = printers.queueLength(printer);
            if (waiting == -1)
                return noPrinter();
            if (waiting > 1)
                return;
            if (!m_courierAgreed && NamesOtherCourier(*m_records, m_courier) && !mayChangeCourier())
                return;
            // No tick runs under a question about a barcode; stopped there,
            // the run waits on this record for "继续打印".
            const bool wasRunning = Running();
            m_timer->stop();
            OperatorPrintQuestions operatorAnswers;
            const PrintOutcome outcome =
                PrintOneWaybill(*m_records, m_courier, m_sender, PaperVariant::Batch,
                                {.waybillNumber = m_number,
                                 .pagesAhead = pagesAhead(),
                                 .otherCourierAgreed = m_courierAgreed,
                                 .questions = &operatorAnswers});
            if (outcome == PrintOutcome::Stopped || outcome == PrintOutcome::OtherCourier)
                return stop();
            if (wasRunning)
                m_timer->start();
            if (outcome == PrintOutcome::Printed) {
                ++m_sent;
                m_sentNumber->setText(QString::number(m_sent));
                if (!m_number.isEmpty())
                    numberUsed();
            } else {
                // Printed by another desk meanwhile, or deleted there.
                ++m_skipped;
                m_skippedNumber->setText(QString::number(m_skipped));
            }
        }
        if (m_progress->isVisible())
            m_progress->setValue(m_sent + m_skipped);
        if (m_records->Eof()) {
            // The cursor stays on the last record; the run is over.
            finish();
            ShowMsg(QStringLiteral("打印命令全部发送完毕"));
            return;
        }
        m_records->Next();
    } catch (const PrinterFailed& e) {
        // The printer's own words (out of paper, no answer …) when it said why.
        stop();
        ShowMsg(e.printerSays().isEmpty() ? QStringLiteral("打印过程发生错误") : e.printerSays());
    } catch (const std::exception&) {
        stop();
        ShowMsg(QStringLiteral("打印过程发生错误"));
    }
}

void TPrintForm::reject()
{
    if (!AskYesNo(QStringLiteral("是否关闭")))
        return;
    m_timer->stop();
    QDialog::reject();
}
