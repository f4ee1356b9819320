#pragma once

#include "reports/excel_export.h"

#include <QDialog>
#include <QStyle>
#include <functional>
#include <memory>

class PageSource;
class QAction;
class QLabel;
class QScrollArea;
class QToolBar;
class QToolButton;

// "打印预览窗口": the finished pages of a list report on screen, page by
// page and zoomed, with printing, a PDF copy and optionally the export of
// the report's records. Shown without waiting it frees itself on close.
class TPrevForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPrevForm(std::shared_ptr<PageSource> pages, QWidget* parent = nullptr);
    ~TPrevForm() override;

    // Opens a preview of `pages` (kept alive as long as the window) without
    // waiting; the window is freed when closed.
    static TPrevForm* ShowPages(std::shared_ptr<PageSource> pages, const QString& title,
                                QWidget* owner);

    // The report's title: the print job's and the PDF file's name.
    QString Title;
    bool ExcelSerial = false;
    TKWExcel* KWExcel;
    TExcelFieldArray ExcelFields;
    TExcelFieldArray ExcelFooters;
    // "导到Excel" is offered only when the owner shows it.
    void SetExcelVisible(bool visible);

    int CurrentPage() const { return m_page; } // from 1
    int Zoom() const { return m_zoom; }        // percent of true size
    QString StatusText() const;
    QWidget* PageView() const { return m_view; }

    void GoToPage(int page);
    void SetZoom(int percent);
    // The zoom at which the whole page fits the preview area.
    void FitPage();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Tool { Actual, Fit, First, Prior, Next, Last, Print, Excel, Pdf, Close };
    struct ToolBar
    {
        QToolBar* bar;
        QToolButton* printButton;
    };
    ToolBar buildToolBar();
    QAction* addTool(QToolBar* bar, Tool kind, const QString& caption, QStyle::StandardPixmap icon,
                     const char* theme);
    void runTool(Tool kind);
    void buildPopupMenu(QToolButton* printButton);
    void layOut(QToolBar* bar);
    void followPages();
    void coverScreen(QWidget* parent);
    void pageButton(int page);
    void pageAdded();
    void showStatus();
    void print();
    void exportRecords();
    void savePdf();

    std::shared_ptr<PageSource> m_pages;
    std::function<void(int)> m_previousOnPageAdded;
    int m_page = 1;
    int m_zoom = 100;
    QScrollArea* m_area;
    QWidget* m_view;
    QLabel* m_status;
    QAction* m_excel = nullptr;
};
