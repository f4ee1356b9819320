#pragma once

#include "reports/report_designer.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QListWidget;
class QTableWidget;
class QTimer;
class ReportSampleView;

// The report designer: the bands as rows of a table whose columns are the
// report's columns, the chosen cell's look, the fields to insert, and the
// first page as it will print.
class TCreportForm : public QDialog
{
    Q_OBJECT
public:
    TCreportForm(DesignerSetup setup, QWidget* parent = nullptr);

    void Load(const ReportTemplate& report, const std::optional<ReportEntry>& entry);
    const ReportTemplate& Report() const { return m_report; }
    QTableWidget* Bands() const { return m_bands; }

    // "另存为(&S)" and "打开(&O)".
    void SaveAs();
    void Open();
    // Into the chosen cell: a field of the list by its caption, as the band wants it.
    void InsertField(const QString& caption);
    void InsertText(const QString& text);
    void AddColumn();
    void RemoveColumn();

private:
    enum Row { TitleRow, HeadRow, DetailRow, FooterRow, RowCount };
    ReportBand& band(int row);
    ReportCell* cell(int row, int column);
    int columnCount() const;
    void showReport();
    void cellEdited(int row, int column);
    void cellChosen();
    void applyCellLook();
    void applyPage();
    void changed();
    bool saveToCatalogue();
    void saveToFile();

    DesignerSetup m_setup;
    ReportTemplate m_report;
    std::optional<ReportEntry> m_entry;
    QTableWidget* m_bands;
    QListWidget* m_fields;
    QDoubleSpinBox* m_width;
    QDoubleSpinBox* m_height;
    QDoubleSpinBox* m_points;
    QCheckBox* m_bold;
    QCheckBox* m_border;
    QComboBox* m_align;
    QComboBox* m_font;
    QDoubleSpinBox* m_pageWidth;
    QDoubleSpinBox* m_pageHeight;
    QCheckBox* m_landscape;
    QDoubleSpinBox* m_margin;
    ReportSampleView* m_sample;
    QTimer* m_redraw;
    bool m_showing = false;
};
