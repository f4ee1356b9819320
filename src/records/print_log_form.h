#pragma once

#include "frame/window_family.h"
#include "model/print_log.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class TKWNDBGrid;

// "打印记录": every printed waybill, newest first, by printing date and a
// find window's conditions; printed through the report engine and exported
// to .xlsx like the main list. Read-only; rows are deleted only by users who
// hold the add right on the program (administrators do).
class TPrintLogForm : public TKWDForm
{
    Q_OBJECT
public:
    explicit TPrintLogForm(TKWMain* mainFrame, QWidget* parent = nullptr);

    QDateEdit* FromEdit() const { return m_from; }
    QDateEdit* ToEdit() const { return m_to; }
    TKWNDBGrid* Grid() const { return m_grid; }
    // Lists the rows of the dates and the find condition again.
    void Reload();
    // The listed rows as a workbook; false when it could not be written.
    bool ExportTo(const QString& path);
    bool MayDelete() const { return m_mayDelete; }

protected:
    void showEvent(QShowEvent* event) override;
    void deleteClicked() override;
    void findClicked() override;
    void printClicked() override;

private:
    QWidget* buildFilterBar();
    void exportClicked();

    QDateEdit* m_from;
    QDateEdit* m_to;
    QLabel* m_condition;
    TKWNDBGrid* m_grid;
    PrintLogFilter m_filter;
    bool m_mayDelete = false;
};

// One record's print history, from the record editor.
class TPrintHistoryForm : public QDialog
{
    Q_OBJECT
public:
    TPrintHistoryForm(const QString& recordKey, QWidget* parent = nullptr);
    TKWQuery* Query() const { return m_rows; }

private:
    TKWQuery* m_rows;
};

// The log's columns for a grid, a record set and the find window.
TFieldsDataArray PrintLogFields();
