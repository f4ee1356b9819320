#pragma once

#include "model/printer_offsets.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;

// "打印机边距": where the default printer's offsets for a courier live (the
// courier's own, a set shared by every desk with a printer of that name, or
// one for this desk only) and their values.
class TPrinterOffsetsForm : public QDialog
{
    Q_OBJECT
public:
    TPrinterOffsetsForm(const WaybillCourier& courier, const QString& printer,
                        QWidget* parent = nullptr);

    // In the order of OffsetSource: Courier, Database, Desk.
    QComboBox* PlaceBox() const { return m_place; }
    // "左边距", "上边距", "下边距", "缩放".
    QDoubleSpinBox* ValueBox(const QString& caption) const;
    // Stores what is entered, taking the printer's set away from the place
    // it no longer lives; says so when that fails.
    bool Save();

private:
    void showPlace();

    WaybillCourier m_courier;
    QString m_printer;
    PrinterOffsets m_before;
    QComboBox* m_place;
    QList<QDoubleSpinBox*> m_values;
};

// The print window's "打印机边距": the dialog for the default printer, saved
// when the operator confirms. False when nothing changed.
bool EditPrinterOffsets(const WaybillCourier& courier, QWidget* parent);
