#include "model/courier.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "model/waybill_number_use.h"
#include "platform/file_modes.h"
#include "platform/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtMath>
#include <tuple>

namespace {

double number(const TKWQuery& q, const char* field)
{
    return ParseNumber(q.FieldText(QString::fromLatin1(field)));
}

// How a stored extension says the picture is decoded; empty for none.
QByteArray pictureFormat(const QString& ext)
{
    if (ext == QLatin1String(".BMP"))
        return "BMP";
    if (ext == QLatin1String(".JPG") || ext == QLatin1String(".JPEG"))
        return "JPEG";
    return {};
}

// The picture a box of `boxMm` prints at 600 dpi: a file or a picture
// larger than any label needs is refused before it is decoded, and one
// larger than the box needs is scaled down. Null, said why, when refused.
QImage readItemPicture(const QFileInfo& file, const QByteArray& format, QSizeF boxMm)
{
    if (file.size() > kMaxPictureFileBytes) {
        ShowMsg(QStringLiteral(
                    "图片文件太大（%1 MB），快递单上用不到这么大的图片，请选择%2 MB以内的文件")
                    .arg(double(file.size()) / (1024 * 1024), 0, 'f', 1)
                    .arg(kMaxPictureFileBytes / (1024 * 1024)));
        return {};
    }
    QImageReader reader(file.absoluteFilePath(), format);
    // What the pixel limits below allow, in MB, whatever a hostile header says.
    reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
    const QSize size = reader.size();
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
        qint64(size.width()) * size.height() > kMaxPicturePixels) {
        ShowMsg(
            QStringLiteral(
                "图片太大（%1 × %2 像素），快递单上用不到这么大的图片，请选择每边%3像素以内的图片")
                .arg(size.width())
                .arg(size.height())
                .arg(kMaxPictureSide));
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        ShowMsg(QStringLiteral("图片装载过程发生错误"));
        return {};
    }
    const QSize needed(qCeil(boxMm.width() * kPictureDotsPerMm),
                       qCeil(boxMm.height() * kPictureDotsPerMm));
    if (!needed.isEmpty()) {
        const QSize fitted = image.size().scaled(needed, Qt::KeepAspectRatio);
        if (fitted.width() < image.width())
            image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

void setPictureExt(TKWQuery& couriers, const QString& ext)
{
    couriers.EditData();
    try {
        couriers.SetFieldText(QStringLiteral("PICTURE_EXTNAME"), ext);
        couriers.SaveData();
    } catch (...) {
        couriers.CancelData();
        throw;
    }
}

} // namespace

QString LabelSizeProblem(double widthMm, double heightMm)
{
    const auto side = [](const char* what, double mm, double most, const char* printer) {
        if (!(mm > kMinLabelMm))
            return QStringLiteral("快递单%1%2毫米太小，必须大于%3毫米")
                .arg(QString::fromUtf8(what))
                .arg(mm)
                .arg(kMinLabelMm);
        if (mm > most)
            return QStringLiteral("快递单%1%2毫米太大，打印机%3只能打%4毫米")
                .arg(QString::fromUtf8(what))
                .arg(mm)
                .arg(QString::fromUtf8(printer))
                .arg(most);
        return QString();
    };
    QString problem = side("宽度", widthMm, kMaxLabelWidthMm, "最宽");
    if (problem.isEmpty())
        problem = side("高度", heightMm, kMaxLabelHeightMm, "最长");
    return problem;
}

QString OffsetsProblem(const WaybillCourier& courier, double leftMm, double topMm, double bottomMm)
{
    const std::tuple<const char*, double, double, const char*> offsets[] = {
        {"左边距", leftMm, courier.widthMm, "宽度"},
        {"上边距", topMm, courier.heightMm, "高度"},
        {"下边距", bottomMm, courier.heightMm, "高度"},
    };
    for (const auto& [what, mm, side, sideName] : offsets)
        if (!(qAbs(mm) <= side / 2))
            return QStringLiteral("%1%2毫米太大，最多是快递单%3的一半（±%4毫米）")
                .arg(QString::fromUtf8(what))
                .arg(mm)
                .arg(QString::fromUtf8(sideName))
                .arg(side / 2);
    return {};
}

QString CourierPrintProblem(const WaybillCourier& courier)
{
    QString problem = LabelSizeProblem(courier.widthMm, courier.heightMm);
    if (problem.isEmpty())
        problem = OffsetsProblem(courier, courier.leftMm, courier.topMm, courier.bottomMm);
    if (problem.isEmpty())
        return {};
    return QStringLiteral("快递“%1”不能打印：%2").arg(courier.name, problem);
}

WaybillCourier CourierFromRow(const TKWQuery& q)
{
    WaybillCourier c;
    c.fastId = q.FieldText(QStringLiteral("FAST_ID"));
    c.name = q.FieldText(QStringLiteral("FAST_NAME"));
    c.widthMm = number(q, "FAST_NAME_WIDTH");
    c.heightMm = number(q, "FAST_NAME_HEIGHT");
    c.topMm = number(q, "FAST_TOP");
    c.leftMm = number(q, "FAST_LEFT");
    c.bottomMm = number(q, "FAST_BOTTOM");
    c.pictureExt = q.FieldText(QStringLiteral("PICTURE_EXTNAME")).trimmed();
    c.numberRule.pattern = q.FieldText(QStringLiteral("NUMBER_PATTERN")).trimmed();
    c.numberRule.check = CheckDigitKindFromName(q.FieldText(QStringLiteral("NUMBER_CHECK")));
    c.lastNumber = q.FieldText(QStringLiteral("NUMBER_LAST")).trimmed();
    return c;
}

WaybillCourier CourierByName(const QString& name)
{
    TKWQuery q;
    q.SQL = QStringLiteral("SELECT * FROM KW_FAST_NAME_TABLE WHERE FAST_NAME = ") + QuotedStr(name);
    q.OpenData();
    return q.IsEmpty() ? WaybillCourier{} : CourierFromRow(q);
}

QString DefaultCourierName()
{
    return GetSQLValue(kDatabaseName, QStringLiteral("SELECT FAST_NAME FROM KW_FAST_NAME_TABLE "
                                                     "WHERE FAST_DEFAULT = '是'"));
}

QString ItemKindCode(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Field:
        return {};
    case ItemKind::Barcode:
        return QStringLiteral("BARCODE");
    case ItemKind::StaticText:
        return QStringLiteral("TEXT");
    case ItemKind::Line:
        return QStringLiteral("LINE");
    case ItemKind::Box:
        return QStringLiteral("BOX");
    case ItemKind::Picture:
        return QStringLiteral("PICTURE");
    }
    return {};
}

ItemKind ItemKindFromCode(const QString& code)
{
    for (ItemKind kind : {ItemKind::Barcode, ItemKind::StaticText, ItemKind::Line, ItemKind::Box,
                          ItemKind::Picture})
        if (code.trimmed().compare(ItemKindCode(kind), Qt::CaseInsensitive) == 0)
            return kind;
    // An unknown kind (a newer program's) prints as the field it names, as before.
    return ItemKind::Field;
}

QString SymbologyCode(Symbology symbology)
{
    switch (symbology) {
    case Symbology::Code128:
        return QStringLiteral("CODE128");
    case Symbology::QrCode:
        return QStringLiteral("QR");
    case Symbology::DataMatrix:
        return QStringLiteral("DATAMATRIX");
    case Symbology::Pdf417:
        return QStringLiteral("PDF417");
    }
    return {};
}

Symbology SymbologyFromCode(const QString& code)
{
    for (Symbology s : {Symbology::QrCode, Symbology::DataMatrix, Symbology::Pdf417})
        if (code.trimmed().compare(SymbologyCode(s), Qt::CaseInsensitive) == 0)
            return s;
    return Symbology::Code128;
}

bool IsMatrixSymbology(Symbology symbology)
{
    return symbology == Symbology::QrCode || symbology == Symbology::DataMatrix;
}

QList<WaybillField> ReadPrintFields(const QString& fastId)
{
    auto rows = OpenSQL(kDatabaseName,
                        QStringLiteral("SELECT * FROM KW_FAST_NAME_PRINT_TABLE WHERE FAST_ID = ") +
                            QuotedStr(fastId));
    // A database not yet upgraded lacks the item columns: its rows are fields.
    const QSqlRecord columns = rows->record();
    QList<WaybillField> fields;
    while (rows->next()) {
        auto text = [&](const char* column) {
            const int at = columns.indexOf(QString::fromLatin1(column));
            return at < 0 ? QString() : rows->value(at).toString();
        };
        auto number = [&](const char* column, double otherwise) {
            const QString value = text(column).trimmed();
            return value.isEmpty() ? otherwise : ParseNumber(value);
        };
        const QString yes = QStringLiteral("是");
        WaybillField f;
        f.recordId = text("FIELD_RECORD_ID");
        f.fieldName = text("FIELD_NAME");
        f.displayName = text("FIELD_DISPLAY_NAME");
        f.tableName = text("FIELD_TABLE_NAME");
        f.fontName = text("FIELD_FONT_NAME");
        f.fontSize = ParseNumber(text("FIELD_FONT_SIZE"));
        f.leftMm = ParseNumber(text("FIELD_NAME_LEFT"));
        f.topMm = ParseNumber(text("FIELD_NAME_TOP"));
        f.fontNumber = ParseNumber(text("FIELD_FONT_NUMBER"));
        f.kind = ItemKindFromCode(text("ITEM_KIND"));
        f.rotation = NormalRotation(int(number("ITEM_ROTATION", 0)));
        f.bold = text("FIELD_BOLD").trimmed() == yes;
        f.text = text("ITEM_TEXT");
        f.widthMm = number("ITEM_WIDTH", 0);
        f.heightMm = number("ITEM_HEIGHT", 0);
        f.lineMm = number("LINE_THICKNESS", f.lineMm);
        f.symbology = SymbologyFromCode(text("BARCODE_TYPE"));
        f.moduleMm = number("BARCODE_MODULE", 0);
        f.humanReadable = text("BARCODE_TEXT").trimmed() != QStringLiteral("否");
        f.pictureFile = text("PICTURE_FILE").trimmed();
        fields << f;
    }
    return fields;
}

QHash<QString, QString> ReadSenderRow()
{
    QHash<QString, QString> row;
    auto sender = OpenSQL(kDatabaseName, QStringLiteral("SELECT  *  FROM  SYS_COMPANY_TABLE"));
    if (!sender->next())
        return row;
    const QSqlRecord record = sender->record();
    for (int i = 0; i < record.count(); ++i) {
        const QVariant v = sender->value(i);
        row.insert(record.fieldName(i).toUpper(), v.metaType().id() == QMetaType::Double
                                                      ? QString::number(v.toDouble(), 'g', 15)
                                                      : v.toString());
    }
    return row;
}

QList<PrintableField> PrintableFieldCatalogue()
{
    QList<PrintableField> catalogue;
    auto rows = OpenSQL(kDatabaseName, QStringLiteral("SELECT  *  FROM  SYS_CLIENT_FIELD_TABLE "
                                                      "ORDER BY FIELD_ORDER"));
    while (rows->next())
        catalogue << PrintableField{rows->value(QStringLiteral("FIELD_NAME")).toString(),
                                    rows->value(QStringLiteral("FIELD_DISPLAY_NAME")).toString(),
                                    QStringLiteral("SYS_CLIENT_FIELD_TABLE")};
    const std::pair<const char*, const char*> sender[] = {
        {"COMPANY_EMPLOYEE_NAME", "默认发件人"},
        {"COMPANY_NAME", "发件单位"},
        {"COMPANY_POSTCODE", "发件邮编"},
        {"COMPANY_PHONE", "发件电话"},
        {"COMPANY_HANDSET_PHONE", "发件手机"},
        {"COMPANY_ADDRESS", "发件地址"},
        {"COMPANY_CITY", "发件城市"},
        {"COMPANY_PROVINCE", "发件省份"},
    };
    for (const auto& [field, caption] : sender)
        catalogue << PrintableField{QString::fromLatin1(field), QString::fromUtf8(caption),
                                    QStringLiteral("SYS_COMPANY_TABLE")};
    return catalogue;
}

void CheckSingleDefaultCourier(const TKWQuery& q)
{
    if (q.FieldText(QStringLiteral("FAST_DEFAULT")) != QStringLiteral("是"))
        return;
    const double others = GetSQLNumber(
        kDatabaseName, QStringLiteral("SELECT Count(FAST_ID) FROM KW_FAST_NAME_TABLE WHERE FAST_ID "
                                      "<> %1 AND FAST_DEFAULT = '是'")
                           .arg(QuotedStr(q.FieldText(QStringLiteral("FAST_ID")))));
    if (others > 0) {
        ShowMsg(QStringLiteral("只能有一个默认的快递"));
        Abort();
    }
}

void ConfigureCourierQuery(TKWQuery& q, const QString& userName, const QString& workDate)
{
    q.SetTableName(QStringLiteral("KW_FAST_NAME_TABLE"));
    q.SQL = QStringLiteral("SELECT * FROM KW_FAST_NAME_TABLE ORDER BY FAST_NAME");
    const QString a = QStringLiteral("A");
    q.SetInsertData({InsertRule(QStringLiteral("FAST_ID"), QStringLiteral("T"), QString(), 12),
                     InsertRule(QStringLiteral("FAST_DEFAULT"), a, QStringLiteral("否")),
                     InsertRule(QStringLiteral("FAST_NAME_HEIGHT"), a, QStringLiteral("120")),
                     InsertRule(QStringLiteral("FAST_NAME_WIDTH"), a, QStringLiteral("220")),
                     InsertRule(QStringLiteral("CREATE_NAME"), a, userName),
                     InsertRule(QStringLiteral("CREATE_DATE"), a, workDate)});
    q.SetEditData(EditStamps(userName, workDate));
    const QString table = QStringLiteral("KW_FAST_NAME_TABLE");
    TCheckData name =
        UniqueCheck(table, QStringLiteral("FAST_NAME"), QStringLiteral("快递名称名称重复"));
    name.NoRegenerate = true;
    q.SetCheckData(
        {UniqueCheck(table, QStringLiteral("FAST_ID"), QStringLiteral("纪录编号重复")), name});
    q.BeforePost = [&q] {
        CheckSingleDefaultCourier(q);
        CheckCourierNumberRule(q);
        // A new courier keeps the new-courier size until it is first saved.
        if (q.State() == TDataSetState::dsInsert) {
            if (q.FieldText(QStringLiteral("FAST_NAME_HEIGHT")).isEmpty())
                q.SetFieldText(QStringLiteral("FAST_NAME_HEIGHT"), QStringLiteral("120"));
            if (q.FieldText(QStringLiteral("FAST_NAME_WIDTH")).isEmpty())
                q.SetFieldText(QStringLiteral("FAST_NAME_WIDTH"), QStringLiteral("220"));
        }
    };
}

QPoint NextAutoPlacement(QPoint& point)
{
    point += QPoint(20, 20);
    if (point.x() > 300)
        point.setX(30);
    if (point.y() > 300)
        point.setY(30);
    return point;
}

QString CourierPicturePath(const QString& dbFolder, const QString& fastId)
{
    return QDir(dbFolder).filePath(fastId);
}

bool LoadCourierPicture(TKWQuery& couriers, const QString& dbFolder)
{
    const QString chosen = CurrentPrompter().openFile(
        nullptr, QStringLiteral("加载快递单图片"), QString(),
        QStringLiteral("BMP JPG JPEG (*.BMP *.JPG *.JPEG *.bmp *.jpg *.jpeg)"));
    if (chosen.isEmpty())
        return false;
    const QFileInfo file(chosen);
    if (file.fileName().isEmpty()) {
        ShowMsg(QStringLiteral("必须选择要加载的快递单图片文件"));
        return false;
    }
    const QString ext = QLatin1Char('.') + file.suffix().toUpper();
    if (pictureFormat(ext).isEmpty()) {
        ShowMsg(QStringLiteral("图片格式必须是: BMP 、JPG 或 JPEG 格式"));
        return false;
    }
    // A file that does not decode would put nothing in place of a good picture.
    if (QImageReader(file.absoluteFilePath(), pictureFormat(ext)).read().isNull()) {
        ShowMsg(QStringLiteral("快递单图片装载过程发生错误"));
        return false;
    }
    if (!QDir().mkpath(dbFolder)) {
        ShowMsg(QStringLiteral("文件夹 ") + dbFolder + QStringLiteral(" 建立过程发生错误"));
        return false;
    }
    // The copy is written beside the old picture and takes its place only
    // once complete and once the row names its format.
    QSaveFile staged(CourierPicturePath(dbFolder, couriers.FieldText(QStringLiteral("FAST_ID"))));
    if (!StageFileCopy(file.absoluteFilePath(), staged)) {
        ShowErrorMsg(QStringLiteral("图片文件保存过程发生错误"));
        return false;
    }
    const QString oldExt = couriers.FieldText(QStringLiteral("PICTURE_EXTNAME"));
    setPictureExt(couriers, ext);
    if (!staged.commit()) {
        setPictureExt(couriers, oldExt);
        ShowErrorMsg(QStringLiteral("图片文件保存过程发生错误"));
        return false;
    }
    return true;
}

QImage ReadCourierPicture(const WaybillCourier& courier, const QString& dbFolder, bool* failed)
{
    if (failed)
        *failed = false;
    const QString path = CourierPicturePath(dbFolder, courier.fastId);
    if (courier.fastId.isEmpty() || !QFileInfo::exists(path))
        return {};
    const QByteArray format = pictureFormat(courier.pictureExt);
    if (format.isEmpty())
        return {};
    const QImage image = QImageReader(path, format).read();
    if (image.isNull()) {
        ShowMsg(QStringLiteral("快递单图片装载过程发生错误"));
        if (failed)
            *failed = true;
    }
    return image;
}

void DeleteCourierPicture(const QString& dbFolder, const QString& fastId)
{
    if (!fastId.isEmpty())
        QFile::remove(CourierPicturePath(dbFolder, fastId));
}

QString ItemPicturePath(const QString& dbFolder, const QString& fileName)
{
    // Only a plain name inside the folder: a stored "../x" reads nothing.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) ||
        fileName.startsWith(QLatin1Char('.')))
        return {};
    return QDir(dbFolder).filePath(fileName);
}

QString LoadItemPicture(const QString& dbFolder, const QString& fastId,
                        const QString& fieldRecordId, QSizeF boxMm)
{
    const QString chosen = CurrentPrompter().openFile(
        nullptr, QStringLiteral("加载图片"), QString(),
        QStringLiteral("PNG JPG JPEG (*.PNG *.JPG *.JPEG *.png *.jpg *.jpeg)"));
    if (chosen.isEmpty())
        return {};
    const QFileInfo file(chosen);
    const QString ext = file.suffix().toUpper();
    const QByteArray format = ext == QLatin1String("PNG")                                   ? "PNG"
                              : ext == QLatin1String("JPG") || ext == QLatin1String("JPEG") ? "JPEG"
                                                                                            : "";
    if (format.isEmpty()) {
        ShowMsg(QStringLiteral("图片格式必须是: PNG 、JPG 或 JPEG 格式"));
        return {};
    }
    const QImage image = readItemPicture(file, format, boxMm);
    if (image.isNull())
        return {};
    if (!MakeFolder(dbFolder)) {
        ShowMsg(QStringLiteral("文件夹 ") + dbFolder + QStringLiteral(" 建立过程发生错误"));
        return {};
    }
    const QString name = fastId + QLatin1Char('-') + fieldRecordId + QStringLiteral(".PNG");
    // The old picture stays until the new one is complete.
    QSaveFile staged(ItemPicturePath(dbFolder, name));
    bool saved = staged.open(QIODevice::WriteOnly);
    if (saved) {
        SetNewFileMode(staged, dbFolder);
        saved = image.save(&staged, "PNG") && staged.commit();
    }
    if (!saved) {
        ShowErrorMsg(QStringLiteral("图片文件保存过程发生错误"));
        return {};
    }
    return name;
}

void DeleteCourier(TKWQuery& couriers, const QString& dbFolder)
{
    // Deleting during an edit drops the edit first; then the current row is the one to go.
    if (couriers.Editing())
        couriers.CancelData();
    if (!couriers.Active() || couriers.IsEmpty())
        Abort();
    const QString fastId = couriers.FieldText(QStringLiteral("FAST_ID"));
    // Records name their courier: once it is gone they have no form to print on.
    const int used = int(GetSQLNumber(
        couriers.DatabaseName,
        QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE WHERE TRIM(FAST_NAME) = ") +
            QuotedStr(couriers.FieldText(QStringLiteral("FAST_NAME")).trimmed())));
    if (used > 0) {
        if (!AskYesNo(QStringLiteral("有%1条快件记录使用该快递名称，是否删除").arg(used)))
            Abort();
        couriers.NoConfirm = true;
    }
    try {
        couriers.DeleteData();
    } catch (...) {
        couriers.NoConfirm = false;
        throw;
    }
    if (fastId.isEmpty())
        return;
    // Nothing reads a layout whose courier is gone; leaving it would only pile up rows.
    RunSQL(couriers.DatabaseName,
           QStringLiteral("DELETE FROM KW_FAST_NAME_PRINT_TABLE WHERE FAST_ID = ") +
               QuotedStr(fastId));
    DeleteCourierPicture(dbFolder, fastId);
    const QDir folder(dbFolder);
    for (const QString& name :
         folder.entryList({fastId + QStringLiteral("-*")}, QDir::Files | QDir::NoDotAndDotDot))
        QFile::remove(folder.filePath(name));
}

QString MissingCourierMessage(const TKWQuery& records)
{
    const QString name = records.FieldText(QStringLiteral("FAST_NAME")).trimmed();
    if (name.isEmpty() || !DefaultCourierName().isEmpty() ||
        GetSQLNumber(kDatabaseName,
                     QStringLiteral("SELECT COUNT(*) FROM KW_FAST_NAME_TABLE WHERE FAST_NAME = ") +
                         QuotedStr(name)) > 0)
        return {};
    return QStringLiteral("快件记录（%1）的快递名称“%2”已不存在，又没有默认快递，不能打印")
        .arg(RecordDescription(records), name);
}

QString RecordDescription(const TKWQuery& records)
{
    return DescribeRecord(records.FieldText(QStringLiteral("CLIENT_RECORD_ID")),
                          records.FieldText(QStringLiteral("CLIENT_ORDER_ID")),
                          records.FieldText(QStringLiteral("CLIENT_NAME")));
}

void CheckCourierNumberRule(const TKWQuery& couriers)
{
    const WaybillCourier courier = CourierFromRow(couriers);
    if (const QString problem = RuleProblem(courier.numberRule); !problem.isEmpty()) {
        ShowMsg(problem);
        Abort();
    }
}

void CheckRecordWaybillNumber(const TKWQuery& records)
{
    NumberRulesByCourier once;
    CheckRecordWaybillNumber(records, once);
}

void CheckRecordWaybillNumber(const TKWQuery& records, NumberRulesByCourier& known)
{
    const QString name = records.FieldText(QStringLiteral("FAST_NAME")).trimmed();
    if (name.isEmpty())
        return;
    auto rule = known.constFind(name);
    if (rule == known.cend())
        rule = known.insert(name, CourierByName(name).numberRule);
    const QString number = records.FieldText(QStringLiteral("FAST_ID")).trimmed();
    if (const QString problem = WaybillNumberProblem(number, *rule); !problem.isEmpty()) {
        ShowMsg(problem);
        Abort();
    }
}

QString ProposedFirstNumber(const WaybillCourier& courier)
{
    return NextWaybillNumber(courier.lastNumber, courier.numberRule).value_or(QString());
}

void StoreLastNumber(QSqlDatabase& db, const WaybillCourier& courier, const QString& number)
{
    QSqlQuery write(db);
    write.prepare(
        QStringLiteral("UPDATE KW_FAST_NAME_TABLE SET NUMBER_LAST = ? WHERE FAST_ID = ?"));
    write.addBindValue(number);
    write.addBindValue(courier.fastId);
    if (!write.exec())
        throw DatabaseError::fromSqlError(write.lastError());
}
