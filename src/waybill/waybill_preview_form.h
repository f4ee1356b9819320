#pragma once

#include "model/courier.h"

#include <QDialog>
#include <QHash>
#include <optional>

class CourierSizeBox;
class LayoutWaybillView;
class QPushButton;
class TKWQuery;

// "快递单据打印预览窗口": the current shipment record in red over the
// selected courier's form, the three print offsets, and a test print.
class TFastPrintPreviewForm : public QDialog
{
    Q_OBJECT
public:
    TFastPrintPreviewForm(TKWQuery* records, TKWQuery* couriers, QWidget* parent = nullptr);

    LayoutWaybillView* View() const { return m_view; }
    CourierSizeBox* Offsets() const { return m_offsets; }
    QPushButton* PrintButton() const { return m_print; }
    // Shows this layout instead of the stored one of the selected courier
    // (the designer's, as edited). Printing prints what is stored, so it is
    // offered only when `saved`.
    void ShowLayout(const WaybillCourier& courier, const QList<WaybillField>& fields, bool saved);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TKWQuery* m_records;
    TKWQuery* m_couriers;
    QHash<QString, QString> m_sender;
    LayoutWaybillView* m_view;
    CourierSizeBox* m_offsets;
    QPushButton* m_print;
    std::optional<std::pair<WaybillCourier, QList<WaybillField>>> m_layout;
};
