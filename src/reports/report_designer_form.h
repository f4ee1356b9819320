#pragma once

#include "reports/report_designer.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;
class QVBoxLayout;
class ReportSampleView;

// The report designer: the bands as rows of a table whose columns are the
// report's columns, the chosen cell's look, the fields to insert, and the
// first page as it will print.
class TCreportForm : public QDialog
{
    Q_OBJECT
public:
    TCreportForm(DesignerSetup setup, QWidget* parent = nullptr);
    ~TCreportForm() override;

    void Load(const ReportTemplate& report, const std::optional<ReportEntry>& entry);
    const ReportTemplate& Report() const { return m_report; }
    QTableWidget* Bands() const { return m_bands; }

    // "另存为(&S)" and "打开(&O)"; SaveAs is true once the report is stored.
    bool SaveAs();
    void Open();
    // The chosen cell becomes a field of the list by its caption, as the band
    // wants it, or a text; what the cell held is replaced.
    void InsertField(const QString& caption);
    void InsertText(const QString& text);
    // Delete: the chosen cell empty.
    void ClearCell();
    void AddColumn();
    void RemoveColumn();
    // Changed since it was opened or last saved.
    bool IsModified() const { return m_modified; }
    // Shown while the columns are wider than the page can print.
    QString OverflowWarning() const;

    // Closing (关闭[F12], Esc, the close box) asks to save what changed.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Row { TitleRow, HeadRow, DetailRow, FooterRow, RowCount };
    void setUpEditors();
    void connectEditors();
    QList<QPushButton*> buildFileButtons();
    QList<QPushButton*> buildColumnButtons();
    QList<QPushButton*> buildInsertButtons();
    QHBoxLayout* layOutPageRow(const QList<QPushButton*>& fileButtons);
    QVBoxLayout* layOutSide(const QList<QPushButton*>& columnButtons,
                            const QList<QPushButton*>& insertButtons);
    void layOut(const QList<QPushButton*>& fileButtons, const QList<QPushButton*>& columnButtons,
                const QList<QPushButton*>& insertButtons);
    ReportBand& band(int row);
    ReportCell* cell(int row, int column);
    int columnCount() const;
    void showReport();
    void cellEdited(int row, int column);
    void cellChosen();
    void applyCellLook();
    void applyPage();
    void fitTitle();
    void changed();
    // Hands a cell being typed in over to the report.
    void finishTyping();
    bool saveToCatalogue();
    bool saveToFile();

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
    QLabel* m_overflow;
    ReportSampleView* m_sample;
    QTimer* m_redraw;
    bool m_showing = false;
    bool m_modified = false;
};
