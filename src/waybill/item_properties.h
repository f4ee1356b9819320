#pragma once

#include "model/courier.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLineEdit;
class QSpinBox;

// "项目属性": the settings of the designer's selected layout item, only those
// its kind has (font size, bold, rotation, text, size, line thickness,
// symbology, module width, human-readable text), all lengths in
// millimetres. Emits the whole item after each change the operator makes.
class ItemPropertyPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit ItemPropertyPanel(QWidget* parent = nullptr);

    // Shows `item` (nothing selected: nullptr) without emitting.
    void Show(const WaybillField* item);
    // By caption, for tests and screen readers: "左", "上", "宽", …
    QWidget* Edit(const QString& caption) const;

Q_SIGNALS:
    void changed(const WaybillField& item);

private:
    template <class W> W* addRow(const QString& caption, W* edit);
    QDoubleSpinBox* millimetres(double maximum, double step);
    void emitChanged();

    QFormLayout* m_form;
    WaybillField m_item;
    bool m_filling = false;
    QDoubleSpinBox* m_left;
    QDoubleSpinBox* m_top;
    QDoubleSpinBox* m_width;
    QDoubleSpinBox* m_height;
    QComboBox* m_rotation;
    QSpinBox* m_fontSize;
    QCheckBox* m_bold;
    QLineEdit* m_text;
    QDoubleSpinBox* m_line;
    QComboBox* m_symbology;
    QDoubleSpinBox* m_module;
    QCheckBox* m_humanReadable;
};
