/*
 * Builds the window for typing one shipment record. The fields are placed from the catalogue
 * layout and registered with the data source, which binds them to the shared record set. The
 * pick-list, courier and date pickers write into the record only while it is being edited. The
 * delete button is rewired to remove the record together with its attachments. When the window is
 * shown, the main window's rights are applied and the source is started. Saving is refused while
 * the order id is blank, and printing prints only a stored record's waybill.
 */
#include "records/record_editor.h"

#include "controls/data_source.h"
#include "controls/date_picker.h"
#include "controls/edits.h"
#include "controls/grid.h"
#include "controls/slot_guard.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "model/field_catalogue.h"
#include "model/settings.h"
#include "records/address_paste_box.h"
#include "records/editor_layout.h"
#include "records/pick_list.h"
#include "records/print_log_form.h"
#include "records/record_deletion.h"
#include "session/app_globals.h"
#include "waybill/courier_forms.h"
#include "waybill/print_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TEditClientForm::TEditClientForm(TKWQuery* records, const TRights& recordRights, TKWMain* mainFrame,
                                 QWidget* parent)
    : TKWBasePopEditShowForm(records, mainFrame, parent), m_rights(recordRights)
{
    setWindowTitle(QStringLiteral("发件记录录入编辑窗口"));
    // The family's confirm button has no use here; F3 does nothing.
    ChooseButton()->hide();
    // buildFields runs first so that m_captions is already filled when the paste box receives it.
    buildFields();
    m_paste = new AddressPasteBox(Query(), m_captions, Body());
    Body()->setFixedSize(807, 344);
    auto* history = new QPushButton(QStringLiteral("打印记录"), this);
    history->setAutoDefault(false);
    history->setAccessibleName(history->text());
    ButtonRow()->insertWidget(ButtonRow()->count() - 1, history);
    connect(history, &QPushButton::clicked, this, Guarded(this, [this] { showPrintHistory(); }));
    // 删除[F7] takes the record's pictures and documents with it, as the list's delete does.
    QPushButton* remove = Button(TKWDataSource::Role::Delete);
    // Drops every handler the window family connected from this button to this window, so a click
    // runs only the attachment-aware delete below.
    disconnect(remove, &QPushButton::clicked, this, nullptr);
    connect(remove, &QPushButton::clicked, this, Guarded(this, [this] {
                if (!Query()->Active())
                    Abort();
                // Ask puts the question here, once, for this single record. The result is ignored:
                // on a refusal the window simply stays as it was.
                DeleteRecordWithAttachments(*Query(), DeletionQuestion::Ask);
            }));
}

// Every print of the record, from the log.
void TEditClientForm::showPrintHistory()
{
    if (Query()->IsEmpty())
        return;
    // The log is looked up by the record's CLIENT_RECORD_ID, and the history dialog runs modally
    // over this window.
    TPrintHistoryForm history(Query()->FieldText(QStringLiteral("CLIENT_RECORD_ID")), this);
    history.exec();
}

void TEditClientForm::buildFields()
{
    // One placement per catalogue field, each with a kind, a control rectangle, a label point and
    // a caption. The same list later sets the tab order.
    const QList<EditorPlacement> layout = ComputeEditorLayout(ReadCatalogue());
    for (const EditorPlacement& p : layout) {
        TKWEdit* control = nullptr;
        if (p.kind == QLatin1String("pick") || p.kind == QLatin1String("date")) {
            auto* combo = new TKWDBComboEdit(Query(), p.fieldName, Body());
            const QString field = p.fieldName;
            if (p.kind == QLatin1String("date")) {
                combo->SetEditType(TEditTypes::etDate);
                combo->OnButtonClick = [this, field] { pickDate(field, false); };
                // Only DATE_FIELD* dates open the picker on select, and then only when the field
                // is empty. keep ends up true only when the picker was shown and closed without a
                // date.
                if (field.startsWith(QLatin1String("DATE_FIELD")))
                    combo->OnSelect = [this, field](bool& keep) { keep = !pickDate(field, true); };
            } else if (field == QLatin1String("FAST_NAME")) {
                combo->OnButtonClick = [this] { pickCourier(); };
                // keep is true only while editing and when the courier picker was declined;
                // outside editing it is false.
                combo->OnSelect = [this](bool& keep) {
                    keep = Query()->Editing() && !pickCourier();
                };
            } else {
                combo->OnButtonClick = [this, field] { pickInto(field); };
                combo->OnSelect = [this, field](bool& keep) {
                    keep = Query()->Editing() && !pickInto(field);
                };
            }
            control = combo;
        } else {
            control = new TKWDBEdit(Query(), p.fieldName, Body());
            if (p.kind == QLatin1String("number")) {
                control->SetEditType(TEditTypes::etFloat);
                control->setMaxLength(12);
            }
        }
        control->setGeometry(p.control);
        control->setAccessibleName(p.caption);
        auto* label = new QLabel(p.caption, Body());
        label->setBuddy(control);
        label->adjustSize();
        // The label's right edge is put at the layout's label point, 2 pixels higher. For example,
        // a 48-pixel label at x 100 starts at x 52.
        label->move(p.label.x() - label->width(), p.label.y() - 2);
        label->setVisible(p.labelShown);
        // Registering the control lets the data source bind it to its field, and lets Control()
        // find it again.
        DS()->SetFieldControl(p.fieldName, control);
        // These captions title the pick lists, name the required order field and are handed to the
        // paste box.
        m_captions.insert(p.fieldName, p.caption);
    }
    // The postcode spacing and the print status always stand on the last line.
    auto* spacing = new TKWDBEdit(Query(), QStringLiteral("CLIENT_POSTCODE_WIDTH"), Body());
    spacing->SetEditType(TEditTypes::etFloat);
    spacing->setGeometry(465, 198, 110, 20);
    auto* status = new TKWDBComboBox(Query(), QStringLiteral("STATUS"), Body());
    status->addItems({QStringLiteral("未打单"), QStringLiteral("已打单")});
    status->setGeometry(666, 198, 135, 20);
    const std::pair<QWidget*, const char*> bottom[] = {{spacing, "邮编间距"}, {status, "打单状态"}};
    for (const auto& [control, caption] : bottom) {
        auto* label = new QLabel(QString::fromUtf8(caption), Body());
        label->setBuddy(control);
        label->adjustSize();
        // The same right-aligned rule as above: each label ends 2 pixels left of its control, on
        // the bottom line at y 200.
        label->move(control->x() - 2 - label->width(), 200);
        control->setAccessibleName(label->text());
    }
    DS()->SetFieldControl(QStringLiteral("CLIENT_POSTCODE_WIDTH"), spacing);
    // Tab order follows the places.
    QWidget* previous = nullptr;
    for (const EditorPlacement& p : layout) {
        if (previous)
            setTabOrder(previous, Control(p.fieldName));
        previous = Control(p.fieldName);
    }
}

bool TEditClientForm::pickInto(const QString& fieldName)
{
    const QString value = PickValue(fieldName, m_captions.value(fieldName), this);
    // An empty value means nothing was chosen; returning false lets OnSelect keep its state.
    if (value.isEmpty())
        return false;
    // A value chosen outside editing is dropped, but true is still returned because a choice was
    // made.
    if (Query()->Editing())
        Query()->SetFieldText(fieldName, value);
    return true;
}

bool TEditClientForm::pickCourier()
{
    TSelectFastNameForm picker(nullptr, this);
    if (picker.exec() != QDialog::Accepted)
        return false;
    if (Query()->Editing()) {
        // The courier's name and its standard money are written together, so the two fields never
        // disagree.
        Query()->SetFieldText(QStringLiteral("FAST_NAME"), picker.ChosenName());
        Query()->SetFieldText(QStringLiteral("FAST_MONEY"), picker.ChosenStandardMoney());
    }
    return true;
}

bool TEditClientForm::pickDate(const QString& fieldName, bool onlyWhenEmpty)
{
    const QString current = Query()->FieldText(fieldName).trimmed();
    // Outside editing there is nothing to change, so the pick counts as handled.
    if (!Query()->Editing())
        return true;
    // On select, an existing date stays and no picker is shown.
    if (onlyWhenEmpty && !current.isEmpty())
        return true;
    // An empty result means the picker was cancelled, and the field is left untouched.
    const QString chosen = PickDate(current, AppGlobals.WorkDate, this);
    if (chosen.isEmpty())
        return false;
    Query()->SetFieldText(fieldName, chosen);
    return true;
}

bool TEditClientForm::checkBeforeSave()
{
    TKWEdit* order = Control(QStringLiteral("CLIENT_ORDER_ID"));
    // When the catalogue does not show the order field, there is no control and the check passes.
    if (order && order->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("必须输入") + m_captions.value(QStringLiteral("CLIENT_ORDER_ID")));
        order->setFocus();
        return false;
    }
    return true;
}

// The current record's waybill, as "快递单据打印" of the print window prints it.
void TEditClientForm::printClicked()
{
    // Only a stored record is printed: an empty set or unsaved edits print nothing.
    if (Query()->IsEmpty() || Query()->Editing())
        return;
    // The work date is refreshed and the query prepared before the waybill is printed from it.
    RefreshWorkDate();
    PrepareQuery(*Query());
    PrintRecordWaybill(*Query());
}

TKWEdit* TEditClientForm::Control(const QString& fieldName) const
{
    // This also gives nullptr when the registered control is not a TKWEdit.
    return dynamic_cast<TKWEdit*>(DS()->FieldControl(fieldName));
}

void TEditClientForm::showEvent(QShowEvent* event)
{
    RunGuarded(this, [&] {
        // The base show runs first. Rights are applied before the source starts, and focus moves
        // to the order field only when the record is already being edited.
        TKWBasePopEditShowForm::showEvent(event);
        // The main window's record rights, not a program of this window's own.
        PrepareDataSource(*DS(), m_rights);
        DS()->StartSource();
        if (Query()->Editing())
            if (TKWEdit* order = Control(QStringLiteral("CLIENT_ORDER_ID")))
                order->setFocus();
    });
}
