#pragma once

#include "model/field_catalogue.h"
#include "sheets/sheet_reader.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableView;
class SheetModel;
class TKWQuery;

// "EXCEL导入字段设置窗口": pairs of a sheet column and a record field, kept
// for the next import. Line k of one list goes with line k of the other.
class TSelectFastExcelFieldForm : public QDialog
{
    Q_OBJECT
public:
    TSelectFastExcelFieldForm(const QStringList& sheetColumns, const QList<CatalogueRow>& catalogue,
                              QWidget* parent = nullptr);

    QComboBox* SheetColumnBox() const { return m_columnBox; }
    QComboBox* RecordFieldBox() const { return m_fieldBox; }
    QListWidget* SheetColumns() const { return m_columns; }
    QListWidget* RecordFields() const { return m_fields; }

    // "增加导入字段", "删除导入字段", "确定".
    void AddPair();
    void RemovePair();
    void Confirm();

private:
    QString fieldNameOf(const QString& displayName) const;

    QList<CatalogueRow> m_catalogue;
    QComboBox* m_columnBox;
    QComboBox* m_fieldBox;
    QListWidget* m_columns;
    QListWidget* m_fields;
};

// "快递记录从Excel文件导入窗口": the first sheet of a workbook shown as read,
// then one new shipment record per non-empty row of it.
class TSelectFastExcelIntoForm : public QDialog
{
    Q_OBJECT
public:
    // `records` is the main window's list: its rules make the new records.
    explicit TSelectFastExcelIntoForm(TKWQuery* records, QWidget* parent = nullptr);
    ~TSelectFastExcelIntoForm() override;

    // Reads the workbook off the interface thread, with progress and 停止;
    // a failure or a stop is told and leaves no sheet open.
    void OpenFile(const QString& path);
    // "开始导入".
    void StartImport();

    QLineEdit* FileName() const { return m_fileName; }
    QTableView* SheetView() const { return m_view; }
    QProgressBar* Progress() const { return m_progress; }
    QPushButton* StopButton() const { return m_stop; }
    // "识别地址列": the address column read as whole pasted blocks.
    QCheckBox* SplitAddresses() const { return m_splitAddresses; }

    void reject() override;

private:
    void chooseFile();
    std::optional<Sheet> readSheet(const QString& path, QString* reason);

    TKWQuery* m_records;
    QLineEdit* m_fileName;
    QTableView* m_view;
    SheetModel* m_model;
    QProgressBar* m_progress;
    QPushButton* m_stop;
    QCheckBox* m_splitAddresses;
    QList<QPushButton*> m_idleButtons;
    SheetReadControl* m_reading = nullptr;
    std::optional<Sheet> m_sheet;
};
