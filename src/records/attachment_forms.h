#pragma once

#include "frame/window_family.h"
#include "model/attachment_files.h"
#include "model/rights.h"

#include <memory>

class QLabel;
class TKWDBComboEdit;
class TKWDBEdit;

// The shipment record whose attachments a window shows.
struct AttachmentOwner
{
    QString recordId;
    QString orderId;
    QString name;
};

// The heading over the attachments: the order number and, when the name
// field has a caption, the name, each after its caption in the catalogue.
QString AttachmentHeading(const AttachmentOwner& owner);

// The editor of one attachment, on the list's record set: its title comes
// from the file stored with the title's button; its order number is typed.
class TEditClientAttachmentForm : public TKWBasePopEditShowForm
{
    Q_OBJECT
public:
    TEditClientAttachmentForm(const AttachmentKind& kind, TKWQuery* attachments,
                              const QString& heading, TKWMain* mainFrame, QWidget* parent);

    const AttachmentKind& Kind() const { return m_kind; }
    TKWDBComboEdit* TitleEdit() const { return m_title; }

protected:
    void showEvent(QShowEvent* event) override;
    bool checkBeforeSave() override;

private:
    void titleButton();

    const AttachmentKind& m_kind;
    TKWDBComboEdit* m_title;
    TKWDBEdit* m_order;
    TKWDBEdit* m_note;
};

class TEditClientPictureForm : public TEditClientAttachmentForm
{
    Q_OBJECT
public:
    TEditClientPictureForm(TKWQuery* pictures, const QString& heading, TKWMain* mainFrame,
                           QWidget* parent = nullptr)
        : TEditClientAttachmentForm(PictureAttachments(), pictures, heading, mainFrame, parent)
    {
    }
};

class TEditClientFileForm : public TEditClientAttachmentForm
{
    Q_OBJECT
public:
    TEditClientFileForm(TKWQuery* files, const QString& heading, TKWMain* mainFrame,
                        QWidget* parent = nullptr)
        : TEditClientAttachmentForm(DocumentAttachments(), files, heading, mainFrame, parent)
    {
    }
};

// The attachments of one shipment record: added, replaced and deleted in
// the editor (with the Add right), viewed or exported by anyone.
class TSelectClientAttachmentForm : public TKWAppPopForm
{
    Q_OBJECT
public:
    TSelectClientAttachmentForm(const AttachmentKind& kind, const AttachmentOwner& owner,
                                const TRights& rights, TKWMain* mainFrame, QWidget* parent);

    const AttachmentKind& Kind() const { return m_kind; }
    QLabel* HeadingLabel() const { return m_heading; }
    QPushButton* ViewButton() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;
    virtual std::unique_ptr<TEditClientAttachmentForm> makeEditor() = 0;

private:
    void openEditor(bool adding);

    const AttachmentKind& m_kind;
    AttachmentOwner m_owner;
    TRights m_rights;
    QLabel* m_heading;
    QPushButton* m_view;
};

class TSelectClientPictureForm : public TSelectClientAttachmentForm
{
    Q_OBJECT
public:
    TSelectClientPictureForm(const AttachmentOwner& owner, const TRights& rights,
                             TKWMain* mainFrame, QWidget* parent = nullptr)
        : TSelectClientAttachmentForm(PictureAttachments(), owner, rights, mainFrame, parent)
    {
    }

protected:
    std::unique_ptr<TEditClientAttachmentForm> makeEditor() override;
};

class TSelectClientFileForm : public TSelectClientAttachmentForm
{
    Q_OBJECT
public:
    TSelectClientFileForm(const AttachmentOwner& owner, const TRights& rights, TKWMain* mainFrame,
                          QWidget* parent = nullptr)
        : TSelectClientAttachmentForm(DocumentAttachments(), owner, rights, mainFrame, parent)
    {
    }

protected:
    std::unique_ptr<TEditClientAttachmentForm> makeEditor() override;
};

// Shows the list of the kind for the record, modally.
void ShowAttachments(const AttachmentKind& kind, const AttachmentOwner& owner,
                     const TRights& rights, TKWMain* mainFrame, QWidget* parent);
