/*
 * Describes the two kinds of record attachments, pictures and documents, as fixed sets of table
 * names and messages, and keeps their files in one folder, each file named by its record ID.
 * AcceptsFileName checks a file's extension against a kind, and IsPictureFile checks its content.
 * AttachmentFiles stores, renames, removes and copies out files. Each write goes through a
 * QSaveFile, so the target changes only once the copy is complete. Viewing copies a stored file
 * under its title into a temporary folder of this process. OpenDocument hands a path to the
 * installed opener, which tests can replace.
 */
#include "model/attachment_files.h"

#include "data/helpers.h"
#include "platform/file_modes.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>
#include <utility>

const AttachmentKind& PictureAttachments()
{
    // A function-local static, built once on first call; callers may keep the reference for the
    // life of the program.
    static const AttachmentKind kind{
        .table = QStringLiteral("KW_CLIENT_MASTER_PICTURE_TABLE"),
        .keyColumn = QStringLiteral("PICTURE_RECORD_ID"),
        .titleColumn = QStringLiteral("PICTURE_TITLE_NAME"),
        .orderColumn = QStringLiteral("PICTURE_ORDER"),
        .keyPrefix = QStringLiteral("B"),
        .gridSettingsTable = QStringLiteral("SYS_SELECT_CLIENT_PICTURE_TABLE"),
        .listCaption = QStringLiteral("订单相关图片保存浏览窗口"),
        .editCaption = QStringLiteral("客户图片保存窗口"),
        .titleCaption = QStringLiteral("图片名称"),
        .viewOption = QStringLiteral("浏览图片"),
        .exportOption = QStringLiteral("导出图片"),
        .exportFirst = false,
        // PNG too: today's scanners and telephones write it.
        .fileFilter = QStringLiteral("BMP JPG JPEG (*.BMP *.JPG *.JPEG *.PNG *.bmp *.jpg *.jpeg "
                                     "*.png)"),
        .extensions = {QStringLiteral(".BMP"), QStringLiteral(".JPG"), QStringLiteral(".JPEG"),
                       QStringLiteral(".PNG")},
        .wrongFormat = QStringLiteral("图片格式必须是: BMP 、JPG 或 JPEG 格式"),
        .emptyList = QStringLiteral("没有订单相关图片资料"),
        .mustChoose = QStringLiteral("必须选择要保存的图片文件"),
        .replaceBefore = QStringLiteral("以前保存的图片文件"),
        .replaceAfter = QStringLiteral("将被新选的图片文件替换，是否继续"),
        .saveFailed = QStringLiteral("图片文件保存过程发生错误"),
        .missing = QStringLiteral("图片文件不存在"),
        .exported = QStringLiteral("图片文件成功导出到："),
        .copyFailed = QStringLiteral("图片文件复制错误"),
        .exportFailedEditing = QStringLiteral("图片文件复制错误"),
        .noTitle = QStringLiteral("没有保存的图片"),
        .pictures = true,
    };
    return kind;
}

const AttachmentKind& DocumentAttachments()
{
    // With no filter, extensions or wrong-format text, AcceptsFileName takes any document.
    static const AttachmentKind kind{
        .table = QStringLiteral("KW_CLIENT_MASTER_FILE_TABLE"),
        .keyColumn = QStringLiteral("FILE_RECORD_ID"),
        .titleColumn = QStringLiteral("FILE_TITLE_NAME"),
        .orderColumn = QStringLiteral("FILE_ORDER"),
        .keyPrefix = QStringLiteral("A"),
        .gridSettingsTable = QStringLiteral("SYS_SELECT_CLIENT_FILE_TABLE"),
        .listCaption = QStringLiteral("订单相关电子文档保存浏览窗口"),
        .editCaption = QStringLiteral("客户电子文档保存窗口"),
        .titleCaption = QStringLiteral("文件名称"),
        .viewOption = QStringLiteral("浏览电子文档"),
        .exportOption = QStringLiteral("导出电子文档"),
        .exportFirst = true,
        .fileFilter = {},
        .extensions = {},
        .wrongFormat = {},
        .emptyList = QStringLiteral("没有订单相关电子文档资料"),
        .mustChoose = QStringLiteral("必须选择要保存的电子文档"),
        .replaceBefore = QStringLiteral("以前保存的电子文档"),
        .replaceAfter = QStringLiteral("将被新选的电子文档替换，是否继续"),
        .saveFailed = QStringLiteral("电子文档保存过程发生错误"),
        .missing = QStringLiteral("电子文档不存在"),
        .exported = QStringLiteral("电子文档成功导出到："),
        .copyFailed = QStringLiteral("电子文档复制错误"),
        .exportFailedEditing = QStringLiteral("电子文档导出错误"),
        .noTitle = {},
        .pictures = false,
    };
    return kind;
}

QString AttachmentTitle(const QString& chosenPath)
{
    // Only the last path component is kept: "/home/op/scans/invoice.pdf" gives "invoice.pdf".
    return QFileInfo(chosenPath).fileName();
}

bool AcceptsFileName(const AttachmentKind& kind, const QString& fileName)
{
    if (kind.extensions.isEmpty())
        return true;
    const QString suffix = QFileInfo(fileName).suffix();
    // The suffix is upper-cased first, so "photo.jpg" and "photo.JPG" both match ".JPG". A name
    // with no suffix, such as "photo" or "photo.", is refused.
    return !suffix.isEmpty() && kind.extensions.contains(QLatin1Char('.') + suffix.toUpper());
}

bool IsPictureFile(const QString& path)
{
    QImageReader reader(path);
    // The format is decided from the content, so a PNG named ".jpg" still counts. size() reads the
    // header dimensions without decoding the image.
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && !reader.format().isEmpty() && !reader.size().isEmpty();
}

AttachmentFiles AttachmentFiles::InDataPath(const QString& dataPath)
{
    // "/srv/data" gives "/srv/data/DataFile".
    return AttachmentFiles(QDir(dataPath).filePath(QStringLiteral("DataFile")));
}

QString AttachmentFiles::storedPath(const QString& recordId) const
{
    return QDir(m_folder).filePath(recordId);
}

bool AttachmentFiles::exists(const QString& recordId) const
{
    // isFile also rejects a folder of that name.
    return !recordId.isEmpty() && QFileInfo(storedPath(recordId)).isFile();
}

bool AttachmentFiles::ensureFolder() const
{
    return MakeFolder(m_folder);
}

bool AttachmentFiles::store(const QString& source, const QString& recordId) const
{
    if (recordId.isEmpty())
        return false;
    // If StageFileCopy fails, commit is never reached and the QSaveFile discards its temporary
    // file when it goes out of scope, so the stored file stays as it was.
    QSaveFile staged(storedPath(recordId));
    return StageFileCopy(source, staged) && staged.commit();
}

bool AttachmentFiles::storeNew(const QString& source, const QString& recordId) const
{
    if (recordId.isEmpty())
        return false;
    // Copied under a name of this desk alone, then renamed: a rename never
    // replaces a file, so of two desks with one key only one gets it.
    const QString staging =
        QStringLiteral(".%1-%2.part")
            .arg(recordId, QString::number(QRandomGenerator::system()->generate64(), 36));
    if (!store(source, staging))
        return false;
    // QFile::rename fails when the target exists, so a file already stored under the ID is kept
    // and this copy is given up.
    if (rename(staging, recordId))
        return true;
    // No staging file is left behind after a failed rename.
    remove(staging);
    return false;
}

bool AttachmentFiles::rename(const QString& recordId, const QString& newRecordId) const
{
    return !recordId.isEmpty() && !newRecordId.isEmpty() &&
           QFile::rename(storedPath(recordId), storedPath(newRecordId));
}

bool AttachmentFiles::remove(const QString& recordId) const
{
    return !recordId.isEmpty() && QFile::remove(storedPath(recordId));
}

bool AttachmentFiles::copyOut(const QString& recordId, const QString& target) const
{
    // copyOut fails when the stored file is missing or the target is empty; otherwise the target
    // is replaced only on commit.
    if (!exists(recordId) || target.isEmpty())
        return false;
    QSaveFile staged(target);
    return StageFileCopy(storedPath(recordId), staged) && staged.commit();
}

QString AttachmentFiles::viewingCopy(const QString& recordId, const QString& title) const
{
    const QString folder = ViewingFolder();
    // A title written by another desk is only ever a name inside the folder.
    QString name = QFileInfo(title).fileName();
    if (name.isEmpty())
        name = recordId;
    if (folder.isEmpty() || name.isEmpty())
        return {};
    const QString copy = QDir(folder).filePath(name);
    return copyOut(recordId, copy) ? copy : QString();
}

QString ViewingFolder()
{
    // Private to this process, so no other user reads or swaps the copies.
    static QTemporaryDir folder(
        QDir(QDir::tempPath()).filePath(QStringLiteral("kwfast-view-XXXXXX")));
    // Each X of the template becomes a random character. The folder is removed with its contents
    // when the static is destroyed at exit.
    return folder.isValid() ? folder.path() : QString();
}

namespace {

DocumentOpener& documentOpener()
{
    static DocumentOpener opener = [](const QString& path) {
        // The default hands a file URL to the desktop's handler for its type.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return opener;
}

} // namespace

DocumentOpener SetDocumentOpener(DocumentOpener opener)
{
    // std::exchange installs the new opener and returns the previous one, so a test can put the
    // previous opener back.
    return std::exchange(documentOpener(), std::move(opener));
}

bool OpenDocument(const QString& path)
{
    const DocumentOpener& open = documentOpener();
    // With an empty opener installed, every open returns false instead of calling an empty
    // std::function.
    return open && open(path);
}
