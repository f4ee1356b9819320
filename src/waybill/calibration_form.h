#pragma once

#include "model/calibration_page.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// "打印校准页" of the print window and the designer: the courier's
// calibration page on the default printer, or the reason it did not print.
void PrintCalibrationCommand(const WaybillCourier& courier);

// "校准打印位置": the operator picks an item of the calibration page and types
// where its crosshair landed on the form (millimetres from the form's left
// and top edges); the window shows the offsets that put it in place.
class TCalibrationForm : public QDialog
{
    Q_OBJECT
public:
    TCalibrationForm(const WaybillCourier& courier, const QList<WaybillField>& fields,
                     QWidget* parent = nullptr);

    QComboBox* ItemBox() const { return m_item; }
    QDoubleSpinBox* MeasuredLeft() const { return m_left; }
    QDoubleSpinBox* MeasuredTop() const { return m_top; }
    // The offsets for what is entered now; "使用这组边距" takes only those
    // that keep the print on the page.
    CalibratedOffsets Offsets() const;

private:
    void update();

    WaybillCourier m_courier;
    QList<WaybillField> m_fields;
    QComboBox* m_item;
    QDoubleSpinBox* m_left;
    QDoubleSpinBox* m_top;
    QLabel* m_result;
    QPushButton* m_use = nullptr; // "使用这组边距"
};
