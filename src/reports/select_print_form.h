#pragma once

#include "reports/report_store.h"
#include "reports/report_template.h"

#include <QDialog>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class TKWQuery;

// What a list window gives its report choice.
struct TPrintSettings
{
    QString windowKey;  // PRINT_INDEX of the window's reports
    QString typeFilter; // one PRINT_TYPE only, when set
    TPrintFieldsArray fieldsM;
    TPrintFieldsArray fieldsMD;
    int newKind = 1; // 1 "M", 2 "MD"
    QString kindCaption1, kindCaption2;
    QString companyName; // empty: the sender company
    QString statusField, statusValue;
    bool singleTemplate = false;
    bool selectOnly = false;
    TKWQuery* records = nullptr;
    // "导到Excel": true to a file the operator names, false to the
    // spreadsheet program; empty: no export.
    std::function<void(bool toFile)> exportRecords;
};

// "打印报表选择窗口": the window's reports; print, preview, design, change,
// delete one, or export the list.
class TSelectPrintTableForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectPrintTableForm(TPrintSettings settings, QWidget* parent = nullptr);

    // The titles offered, at most eight.
    QStringList Titles() const;
    void Choose(const QString& title);
    // The report chosen by "打印[F11]" in select-only mode.
    QString ChosenId() const { return m_chosenId; }

    void PrintChosen(bool preview);
    void NewReport();
    void ChangeChosen();
    void DeleteChosen();
    void Export();

private:
    void reload();
    QString chosenTitle() const;
    // The chosen entry after the checks every command makes; the words
    // finish the messages ("打印" …).
    std::optional<ReportEntry> chosenEntry(const QString& emptyMsg, const QString& noChoiceMsg,
                                           const QString& notFoundMsg) const;
    bool statusAllows() const;
    const TPrintSettings& settings() const { return m_settings; }

    TPrintSettings m_settings;
    QGroupBox* m_box;
    QButtonGroup* m_titles;
    QCheckBox* m_fillPage;
    QList<ReportEntry> m_entries; // behind the buttons, in their order
    QString m_chosenId;
};
