#pragma once

#include "frame/window_family.h"
#include "model/rights.h"

#include <QHash>

class AddressPasteBox;
class TKWEdit;

// The window in which the operator types one shipment record, laid out from
// the field catalogue, working on the main window's record set.
class TEditClientForm : public TKWBasePopEditShowForm
{
    Q_OBJECT
public:
    TEditClientForm(TKWQuery* records, const TRights& recordRights, TKWMain* mainFrame,
                    QWidget* parent = nullptr);

    // The control of a record field, nullptr when the field is not shown.
    TKWEdit* Control(const QString& fieldName) const;
    // The "识别地址" box under the fields.
    AddressPasteBox* PasteBox() const { return m_paste; }

protected:
    bool checkBeforeSave() override;
    void printClicked() override;
    void showEvent(QShowEvent* event) override;

private:
    void buildFields();
    void showPrintHistory();
    bool pickInto(const QString& fieldName);
    bool pickCourier();
    bool pickDate(const QString& fieldName, bool onlyWhenEmpty);

    TRights m_rights;
    QHash<QString, QString> m_captions;
    AddressPasteBox* m_paste = nullptr;
};
