#pragma once

#include "model/courier.h"

#include <QDialog>
#include <QHash>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TKWQuery;
class WaybillPagesAhead;

// "快递单连续打印窗口": prints the shipment list from its current record to
// the end, one job per waybill, paced by the default printer's queue;
// records already printed are skipped and counted. For a courier with a
// waybill number rule the operator may give the first number of a stack of
// forms: the run then waits for 开始打印, and each printed record receives
// the next number with its claim. To PDF files the run goes as fast as the
// pages come, drawn ahead on the other cores.
class TPrintForm : public QDialog
{
    Q_OBJECT
public:
    TPrintForm(TKWQuery* records, const WaybillCourier& courier,
               const QHash<QString, QString>& sender, bool fromFirst, QWidget* parent = nullptr);
    ~TPrintForm() override;

    // One step of the run; the timer calls it every 100 ms (at once when
    // the printers write files: they have no queue to wait for).
    void Tick();
    bool Running() const;
    int Sent() const { return m_sent; }
    int Skipped() const { return m_skipped; }
    QProgressBar* Progress() const { return m_progress; }
    QProgressBar* Animation() const { return m_animation; }
    // The number the next printed record receives; empty: records keep theirs.
    QLineEdit* NextNumber() const { return m_nextNumber; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void stop();
    void resume();
    void finish();
    void noPrinter();
    bool printerReady();
    void buildNumberRun();
    bool takeNextNumber();
    void numberUsed();
    bool mayReplaceNumber();
    bool mayChangeCourier();
    bool agreedForTheRun(const QString& question);
    WaybillPagesAhead* pagesAhead();

    TKWQuery* m_records;
    WaybillCourier m_courier;
    QHash<QString, QString> m_sender;
    bool m_fromFirst;
    bool m_finished = false;
    bool m_replaceAgreed = false; // numbers already on records give way, this run
    bool m_courierAgreed = false; // records of other couriers take this one, this run
    int m_sent = 0;
    int m_skipped = 0;
    QTimer* m_timer;
    std::unique_ptr<WaybillPagesAhead> m_ahead; // only while printing to files
    QLabel* m_total;
    QLabel* m_totalCaption;
    QLabel* m_sentCaption;
    QLabel* m_sentNumber;
    QLabel* m_skippedNumber;
    QLabel* m_printer;
    QProgressBar* m_progress;
    QProgressBar* m_animation;         // busy bar when the total is not known
    QLineEdit* m_nextNumber = nullptr; // only for a courier with a number rule
    QString m_number;                  // the number of the run now; empty: none
    QPushButton* m_continue;
    QPushButton* m_stop;
    QPushButton* m_close;
};
