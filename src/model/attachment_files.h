#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What tells the pictures of a shipment record from its documents: the
// table, its columns and the words of the windows. Everything else about
// the two is one and the same.
struct AttachmentKind
{
    QString table;
    QString keyColumn;
    QString titleColumn;
    QString orderColumn;
    QString keyPrefix; // "B" pictures, "A" documents
    QString gridSettingsTable;
    QString listCaption;
    QString editCaption;
    QString titleCaption; // "图片名称" / "文件名称"
    QString viewOption;   // also the list's view button
    QString exportOption;
    bool exportFirst = false;    // the order of the two options
    QString fileFilter;          // Qt form; empty: any file
    QStringList extensions;      // upper case with the dot; empty: any file
    QString wrongFormat;         // a file of another extension
    QString emptyList;           // edit on an empty list
    QString mustChoose;          // no file chosen / saving without one
    QString replaceBefore;       // the replace question, before the quoted title
    QString replaceAfter;        // and after it
    QString saveFailed;          // storing the chosen file failed
    QString missing;             // after the quoted title
    QString exported;            // followed by the path
    QString copyFailed;          // exporting or viewing from the list
    QString exportFailedEditing; // exporting from the editor
    QString noTitle;             // viewing a row without a file; empty: say nothing
    bool pictures = false;
};

const AttachmentKind& PictureAttachments();
const AttachmentKind& DocumentAttachments();

// The chosen file's own name, extension included: the attachment's title.
QString AttachmentTitle(const QString& chosenPath);
// Whether a file of this name may be stored as the kind (its extension).
bool AcceptsFileName(const AttachmentKind& kind, const QString& fileName);
// Whether the file is a picture the reader knows, whatever its name says:
// judged from its header, so a photo too large to decode whole still is one.
bool IsPictureFile(const QString& path);

// The stored files of the attachments: one file per attachment in the
// folder, named by its record ID without extension. Nothing here asks or
// tells the operator, so the windows decide what to say.
class AttachmentFiles
{
public:
    explicit AttachmentFiles(QString folder) : m_folder(std::move(folder)) {}
    // DataPath/DataFile, where every desk keeps them.
    static AttachmentFiles InDataPath(const QString& dataPath);

    const QString& folder() const { return m_folder; }
    QString storedPath(const QString& recordId) const;
    bool exists(const QString& recordId) const;
    // Made private, or with the rights of the shared folder it is in.
    bool ensureFolder() const;
    // The copy is written beside the stored file and replaces it only when
    // complete: on false the old file is as it was.
    bool store(const QString& source, const QString& recordId) const;
    // The file of a new attachment: put in place complete, and never over a
    // file of that name already there (another desk's attachment).
    bool storeNew(const QString& source, const QString& recordId) const;
    // Gives a stored file another record ID; never replaces a file.
    bool rename(const QString& recordId, const QString& newRecordId) const;
    bool remove(const QString& recordId) const;
    // Copies the stored file to `target`, replacing what is there only once
    // the copy is complete.
    bool copyOut(const QString& recordId, const QString& target) const;
    // A copy named by the title in the program's private viewing folder,
    // for a viewer that goes by the name; empty on failure.
    QString viewingCopy(const QString& recordId, const QString& title) const;

private:
    QString m_folder;
};

// A folder of this process alone (mode 0700), made on first use and removed
// at exit; empty when it cannot be made.
QString ViewingFolder();

// Opening a document with the desktop's application for it. Tests install
// their own so no application starts; returns the opener it replaces.
using DocumentOpener = std::function<bool(const QString& path)>;
DocumentOpener SetDocumentOpener(DocumentOpener opener);
bool OpenDocument(const QString& path);
