#pragma once

#include "labels/desk_printers.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QTableWidget;

// "标签打印机": the desk's thermal label printers, each a name and the URI
// it is reached by. Add, change, remove and a test print (the calibration
// page) through the printer itself; every change is kept at once.
class TLabelPrintersForm : public QDialog
{
    Q_OBJECT
public:
    explicit TLabelPrintersForm(QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* UriEdit() const { return m_uri; }
    QTableWidget* List() const { return m_list; }

private:
    void showList(int selected);
    void showSelected();
    int selectedRow() const;
    NamedLabelPrinter typed() const;
    bool accepted(const NamedLabelPrinter& printer, int replacing);
    bool store(const QList<NamedLabelPrinter>& printers, int selected);
    void add();
    void change();
    void remove();
    void testPrint();

    QList<NamedLabelPrinter> m_printers;
    QTableWidget* m_list;
    QLineEdit* m_name;
    QLineEdit* m_uri;
};

// Opens the window over `parent`.
void EditLabelPrinters(QWidget* parent);
