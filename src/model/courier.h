#pragma once

#include "model/waybill_numbers.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSizeF>
#include <QString>

class QSqlDatabase;
class TKWQuery;

// A courier's waybill form: size and printer offsets in millimetres.
struct WaybillCourier
{
    QString fastId;
    QString name;
    double widthMm = 220;
    double heightMm = 120;
    double topMm = 0;
    double leftMm = 0;
    double bottomMm = 0;
    QString pictureExt; // ".BMP", ".JPG", ".JPEG" or empty
    WaybillNumberRule numberRule;
    QString lastNumber; // the last number a batch gave from a stack of forms
};

// What a row of a courier's layout draws. Stored in ITEM_KIND; empty is a
// field's text, what every layout made before these items holds.
enum class ItemKind { Field, Barcode, StaticText, Line, Box, Picture };
QString ItemKindCode(ItemKind kind);
// 0, 90, 180 or 270 for any whole number of degrees (quarter turns, clockwise).
inline int NormalRotation(int degrees)
{
    return ((degrees / 90) % 4 + 4) % 4 * 90;
}
ItemKind ItemKindFromCode(const QString& code);

// Symbologies a barcode item offers (BARCODE_TYPE).
enum class Symbology { Code128, QrCode, DataMatrix, Pdf417 };
QString SymbologyCode(Symbology symbology);
Symbology SymbologyFromCode(const QString& code);
bool IsMatrixSymbology(Symbology symbology);

// One value placed on a courier's form.
struct WaybillField
{
    QString recordId;
    QString fieldName;
    QString displayName;
    QString tableName; // "SYS_COMPANY_TABLE" for a sender field
    QString fontName;
    double fontSize = 10;
    double leftMm = 0;
    double topMm = 0;
    double fontNumber = 25; // Chinese characters per line
    ItemKind kind = ItemKind::Field;
    int rotation = 0; // clockwise: 0, 90, 180 or 270
    bool bold = false;
    QString text;        // static text
    double widthMm = 0;  // box of a barcode, line, box or picture; 0: none
    double heightMm = 0; // (a line runs from its corner to the box's far corner)
    double lineMm = 0.3; // line and box thickness
    Symbology symbology = Symbology::Code128;
    double moduleMm = 0; // narrowest bar; 0 fits the symbol to widthMm
    bool humanReadable = true;
    QString pictureFile; // a picture item's file in the database folder
    // Kinds that draw a value of the record or the sender.
    bool showsValue() const { return kind == ItemKind::Field || kind == ItemKind::Barcode; }
    bool isSenderField() const { return tableName == QLatin1String("SYS_COMPANY_TABLE"); }
};

// The common thermal label sizes (width × height in millimetres) a courier
// may be set to; a blank label has no form picture and prints everything.
struct LabelSize
{
    int widthMm;
    int heightMm;
};
inline constexpr LabelSize kLabelSizes[] = {{100, 150}, {100, 180}, {76, 130}, {76, 100}};

// A blank thermal label: no form picture, and no wider than the widest
// label printers (4.3 inch rolls). Its paper is the label itself.
inline bool IsBlankLabel(const WaybillCourier& courier)
{
    return courier.pictureExt.isEmpty() && courier.widthMm <= 110;
}

// What printers take: a waybill wider than 10 mm (smaller values were the
// unset sizes of old layouts), at most 420 mm wide (the widest form
// printers, 16.5-inch carriages and A3) and 600 mm long (the longest
// fanfold forms, 22 inches, with room).
inline constexpr double kMinLabelMm = 10;
inline constexpr double kMaxLabelWidthMm = 420;
inline constexpr double kMaxLabelHeightMm = 600;
// Why a waybill of this size cannot print ("快递单宽度…"); empty when it can.
QString LabelSizeProblem(double widthMm, double heightMm);
// Offsets move the whole print on the paper: at most half the waybill's
// width (left) or height (top, bottom) either way, so the page still shows
// what it prints. Why these offsets cannot print; empty when they can.
QString OffsetsProblem(const WaybillCourier& courier, double leftMm, double topMm, double bottomMm);
// Why the courier's waybill, with the offsets it holds, cannot print: its
// size, then its offsets. Names the courier; empty when it can print.
QString CourierPrintProblem(const WaybillCourier& courier);

// A picture item's file is refused beyond these: no label needs more.
inline constexpr qint64 kMaxPictureFileBytes = 16 * 1024 * 1024;
inline constexpr int kMaxPictureSide = 10000;           // pixels
inline constexpr qint64 kMaxPicturePixels = 40'000'000; // 160 MB decoded
inline constexpr double kPictureDotsPerMm = 600 / 25.4; // what a box stores

// A field the designer offers.
struct PrintableField
{
    QString fieldName;
    QString displayName;
    QString tableName;
};

inline constexpr int kMaxPrintFields = 20;
// Barcodes, static text, lines, boxes and pictures of a layout, beside its
// print fields: an e-waybill draws its rules and captions itself, so it
// needs more than the fields' 20 places. The limit is the designer's only.
inline constexpr int kMaxLayoutItems = 40;
// A new print field's font: fits its 10-byte column and resolves to an
// installed fangsong/serif CJK face.
inline const QString kNewFieldFontName = QStringLiteral("仿宋");
inline constexpr int kNewFieldFontSize = 10;
inline constexpr int kNewFieldFontNumber = 25;

// The courier of the current row of a record set on KW_FAST_NAME_TABLE.
WaybillCourier CourierFromRow(const TKWQuery& couriers);
// A courier by name; fastId empty when there is none.
WaybillCourier CourierByName(const QString& name);
QString DefaultCourierName();
// The print fields in the order the table returns them.
QList<WaybillField> ReadPrintFields(const QString& fastId);
// The sender's row (first of SYS_COMPANY_TABLE), column name → text.
QHash<QString, QString> ReadSenderRow();
// The shipment catalogue in FIELD_ORDER, then the eight sender fields.
QList<PrintableField> PrintableFieldCatalogue();

// Sets up a record set on KW_FAST_NAME_TABLE with the courier rules: key,
// defaults, the unique name and the single default courier.
void ConfigureCourierQuery(TKWQuery& couriers, const QString& userName, const QString& workDate);
// Refuses (message, abort) a second default courier.
void CheckSingleDefaultCourier(const TKWQuery& couriers);
// Refuses (message, abort) a courier row whose waybill number rule cannot be used.
void CheckCourierNumberRule(const TKWQuery& couriers);
// Refuses (message, abort) a shipment record whose 快递单号 breaks the
// rule of its courier (FAST_NAME); a record without a known courier, or a
// courier without a rule, takes any number.
void CheckRecordWaybillNumber(const TKWQuery& records);
// Number rules by courier name, each read once: for checking many records.
using NumberRulesByCourier = QHash<QString, WaybillNumberRule>;
void CheckRecordWaybillNumber(const TKWQuery& records, NumberRulesByCourier& known);
// The proposed first number of a stack of forms: the one after the last a
// batch gave, or empty.
QString ProposedFirstNumber(const WaybillCourier& courier);
// Keeps `number` as the last a batch gave on the courier's forms, in the
// transaction that gave it.
void StoreLastNumber(QSqlDatabase& db, const WaybillCourier& courier, const QString& number);

// The next automatic placement of a new field on the designer's screen:
// 20 pixels down and right each time, back to 30 past 300.
QPoint NextAutoPlacement(QPoint& point);

// The pictures of the blank forms live in the database folder `dbFolder`.
// The picture of the courier's blank form: dbFolder/FAST_ID.
QString CourierPicturePath(const QString& dbFolder, const QString& fastId);
// Asks for a BMP or JPEG file, copies it as the courier's picture and
// stores its extension in the current row. Only a file that decodes is
// taken, and the old picture stays until the copy is complete. False when
// nothing changed.
bool LoadCourierPicture(TKWQuery& couriers, const QString& dbFolder);
// The decoded picture; a null image when there is no file. A file that
// cannot be decoded shows "快递单图片装载过程发生错误" and sets `failed`.
QImage ReadCourierPicture(const WaybillCourier& courier, const QString& dbFolder,
                          bool* failed = nullptr);
void DeleteCourierPicture(const QString& dbFolder, const QString& fastId);
// A picture item's file (a logo) beside the courier pictures: FAST_ID-FIELD_RECORD_ID.
QString ItemPicturePath(const QString& dbFolder, const QString& fileName);
// Asks for a PNG or JPEG file and stores it as the picture of the layout
// item `fieldRecordId` of courier `fastId`: a PNG scaled down to what a box
// of `boxMm` needs at 600 dpi, with the same check-then-swap rule as the
// courier's picture. A file or picture larger than any label needs is
// refused before it is decoded. The stored file name; empty when nothing
// changed.
QString LoadItemPicture(const QString& dbFolder, const QString& fastId,
                        const QString& fieldRecordId, QSizeF boxMm);
// Deletes the current courier after the usual confirmation (one that says
// how many shipment records use it, when any do), then its print fields and
// its picture; a refused or failed delete keeps all three.
void DeleteCourier(TKWQuery& couriers, const QString& dbFolder);
// Why the current record of `records` must not be printed: its courier was
// deleted and no default courier stands in, so any form would be the wrong
// one. Names the record; empty when it may be printed.
QString MissingCourierMessage(const TKWQuery& records);
// The current record as an operator knows it: "订单编号 …，收件人 …" (the
// record's key when it has neither).
QString RecordDescription(const TKWQuery& records);
