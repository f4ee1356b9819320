/*
 * Fills a newly made database with sample couriers, print layouts and shipments, and draws a
 * picture of each paper courier's blank form into the alias's folder. Each of the two paper
 * couriers gets one row in KW_FAST_NAME_TABLE, one KW_FAST_NAME_PRINT_TABLE row per kFields entry
 * and a JPEG drawn by blankForm. The e-waybill gets its own row and one print row per kLabelItems
 * entry, and thirty KW_CLIENT_TABLE records follow. Every statement runs on one named connection
 * inside one transaction, and the first failure skips the statements after it and rolls the
 * transaction back.
 */
#include "model/demo_data.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "platform/clock.h"
#include "platform/fonts.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <string_view>

namespace {

// Millimetre size of a paper form; at 8 pixels per millimetre its picture is 1840 × 1016 pixels.
constexpr double kFormWidthMm = 230;
constexpr double kFormHeightMm = 127;
constexpr double kPixelsPerMm = 8;

// One value's place on a paper form, left and top in millimetres; sender writes SYS_COMPANY_TABLE
// rather than SYS_CLIENT_FIELD_TABLE into the row's FIELD_TABLE_NAME.
struct DemoField
{
    const char* name;
    const char* caption;
    double left;
    double top;
    int fontNumber;
    bool sender;
};

// Where each value lands on the demo forms, in millimetres.
const DemoField kFields[] = {
    {"COMPANY_EMPLOYEE_NAME", "寄件人", 30, 21, 10, true},
    {"COMPANY_NAME", "单位名称", 30, 29, 20, true},
    {"COMPANY_ADDRESS", "地址", 30, 37, 20, true},
    {"COMPANY_PHONE", "电话", 30, 53, 20, true},
    {"COMPANY_POSTCODE", "邮编", 27, 61, 25, true},
    {"CLIENT_NAME", "收件人", 140, 21, 10, false},
    {"TEXT_FIELD1", "单位名称", 140, 29, 20, false},
    {"CLIENT_ADD", "地址", 140, 37, 20, false},
    {"CLIENT_HANDSET_PHONE", "手机", 140, 53, 8, false},
    {"CLIENT_PHONE", "电话", 184, 53, 8, false},
    {"CLIENT_POSTCODE", "邮编", 137, 61, 25, false},
    {"TEXT_NOTE", "备注", 30, 78, 20, false},
    {"FAST_MONEY", "运费", 140, 78, 10, false},
    {"CLIENT_ORDER_ID", "订单号", 140, 86, 15, false},
    {"CREATE_DATE", "寄件日期", 140, 94, 10, false},
};

// The e-waybill: a blank 100 × 150 mm thermal label on which everything is drawn.
constexpr double kLabelWidthMm = 100;
constexpr double kLabelHeightMm = 150;
// Key of the e-waybill row; no picture is drawn for it, so its PICTURE_EXTNAME is written empty.
const char* const kLabelId = "240101090200";
const char* const kLabelName = "快运电子面单";

// One element of the e-waybill. An empty kind marks a value printed from `field`, TEXT prints
// `text`, and BARCODE encodes `field` as `barcode`. LINE items carry either a zero width or a zero
// height.
struct DemoItem
{
    const char* kind; // ITEM_KIND
    const char* field;
    const char* caption;
    bool sender;
    double left;
    double top;
    double width;
    double height;
    int fontSize;
    bool bold;
    int rotation;
    const char* text;    // static text
    const char* barcode; // BARCODE_TYPE
    double module;       // BARCODE_MODULE, 0 fits
    int fontNumber;
};

// The label from top to bottom: barcode of the waybill number, destination
// city large, receiver, sender, second barcode and the order's QR code, with
// rules between the blocks.
const DemoItem kLabelItems[] = {
    {"BOX", "", "", false, 2, 2, 96, 146, 9, false, 0, "", "", 0, 25},
    {"TEXT", "", "", false, 5, 6, 0, 0, 16, true, 0, "标准快递", "", 0, 25},
    {"BARCODE", "FAST_ID", "快递单号", false, 38, 4, 56, 18, 9, false, 0, "", "CODE128", 0.3, 25},
    {"LINE", "", "", false, 2, 24, 96, 0, 9, false, 0, "", "", 0, 25},
    {"", "TEXT_FIELD3", "收件城市", false, 5, 27, 0, 0, 28, true, 0, "", "", 0, 10},
    {"", "TEXT_FIELD2", "收件省份", false, 66, 33, 0, 0, 12, false, 0, "", "", 0, 10},
    {"LINE", "", "", false, 2, 44, 96, 0, 9, false, 0, "", "", 0, 25},
    {"TEXT", "", "", false, 5, 47, 0, 0, 16, true, 0, "收", "", 0, 25},
    {"", "CLIENT_NAME", "收件人", false, 15, 47, 0, 0, 12, true, 0, "", "", 0, 10},
    {"", "CLIENT_HANDSET_PHONE", "收件手机", false, 50, 47, 0, 0, 12, false, 0, "", "", 0, 15},
    {"", "TEXT_FIELD1", "收件单位", false, 15, 54, 0, 0, 10, false, 0, "", "", 0, 20},
    {"", "CLIENT_ADD", "收件地址", false, 15, 60, 0, 0, 10, false, 0, "", "", 0, 20},
    {"TEXT", "", "", false, 91, 48, 0, 0, 9, false, 90, "派件联", "", 0, 25},
    {"LINE", "", "", false, 2, 78, 96, 0, 9, false, 0, "", "", 0, 25},
    {"TEXT", "", "", false, 5, 81, 0, 0, 14, true, 0, "寄", "", 0, 25},
    {"", "COMPANY_EMPLOYEE_NAME", "默认发件人", true, 15, 81, 0, 0, 10, false, 0, "", "", 0, 10},
    {"", "COMPANY_PHONE", "发件电话", true, 50, 81, 0, 0, 10, false, 0, "", "", 0, 15},
    {"", "COMPANY_ADDRESS", "发件地址", true, 15, 87, 0, 0, 9, false, 0, "", "", 0, 22},
    {"LINE", "", "", false, 2, 100, 96, 0, 9, false, 0, "", "", 0, 25},
    {"BARCODE", "FAST_ID", "快递单号", false, 4, 103, 64, 16, 9, false, 0, "", "CODE128", 0.3, 25},
    {"BARCODE", "CLIENT_ORDER_ID", "订单编号", false, 72, 102, 24, 24, 9, false, 0, "", "QR", 0,
     25},
    {"LINE", "", "", false, 70, 100, 0, 48, 9, false, 0, "", "", 0, 25},
    {"", "TEXT_NOTE", "备注", false, 5, 130, 0, 0, 9, false, 0, "", "", 0, 16},
    {"TEXT", "", "", false, 5, 140, 0, 0, 9, false, 0, "签收人：", "", 0, 25},
};

// Province and city of each demo address.
const char* const kProvinces[] = {"北京市", "上海市", "广东省", "广东省", "浙江省", "四川省"};
// Aligned by index with kProvinces and kAddresses, so the shipment records pick all three with the
// same i % 6.
const char* const kCities[] = {"北京", "上海", "广州", "深圳", "杭州", "成都"};

QPointF px(double xMm, double yMm)
{
    return {xMm * kPixelsPerMm, yMm * kPixelsPerMm};
}

// Takes a top-left corner and a size in millimetres and builds the rectangle from its two pixel
// corners: box(8, 17, 104, 54) spans (64, 136) to (896, 568).
QRectF box(double x, double y, double w, double h)
{
    return {px(x, y), px(x + w, y + h)};
}

// A blank form with its boxes and printed captions, like a scanned one.
QImage blankForm(const QString& courierName, const QColor& ink)
{
    QImage image(int(kFormWidthMm * kPixelsPerMm), int(kFormHeightMm * kPixelsPerMm),
                 QImage::Format_RGB32);
    image.fill(QColor(255, 253, 246));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont title(QStringLiteral("黑体"));
    title.setPixelSize(int(8 * kPixelsPerMm));
    title.setBold(true);
    p.setFont(title);
    p.setPen(ink);
    p.drawText(box(8, 2, 120, 13), Qt::AlignLeft | Qt::AlignVCenter, courierName);
    // Forty bars every 1.7 mm from 150 mm, widths cycling 0.35, 0.7 and 1.05 mm; the last starts
    // at 216.3 mm.
    for (int i = 0; i < 40; ++i) // a barcode-like strip
        p.fillRect(box(150 + i * 1.7, 4, (i % 3 + 1) * 0.35, 10), Qt::black);

    p.setPen(QPen(ink, 0.35 * kPixelsPerMm));
    p.drawRect(box(8, 17, 104, 54));
    p.drawRect(box(118, 17, 104, 54));
    p.drawRect(box(8, 74, 104, 42));
    p.drawRect(box(118, 74, 104, 42));
    QFont caption(QStringLiteral("宋体"));
    caption.setPixelSize(int(3.2 * kPixelsPerMm));
    p.setFont(caption);
    p.setPen(ink);
    for (const DemoField& f : kFields) {
        // Captions stand at the left of their box, or just before a second value on the line.
        const double x = f.left < 100 ? 10 : f.left < 180 ? 120 : f.left - 12;
        p.drawText(box(x, f.top, 18, 5), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromUtf8(f.caption) + QStringLiteral("："));
    }
    // Six squares for each postcode, one digit each, 3 mm apart.
    p.setPen(QPen(ink, 0.2 * kPixelsPerMm));
    // The first squares stand at 29.6 and 139.6 mm, the sixth at 44.6 and 154.6 mm.
    for (double left : {30.0, 140.0})
        for (int k = 0; k < 6; ++k)
            p.drawRect(box(left + k * 3 - 0.4, 60.5, 2.8, 4.6));
    p.setFont(caption);
    p.drawText(box(120, 104, 100, 10), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("收件人签名：                 日期：    月    日"));
    p.drawText(box(10, 104, 100, 10), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("寄件人签名："));
    return image;
}

const char* const kNames[] = {"张伟", "王芳", "李娜", "刘洋", "陈静",
                              "杨磊", "赵敏", "黄强", "周杰", "吴霞"};
const char* const kCompanies[] = {"北京华信科技有限公司", "上海东方贸易公司", "",
                                  "广州天河电子商行", "深圳南山软件园"};
const char* const kAddresses[] = {
    "北京市海淀区中关村大街27号中关村大厦12层", "上海市浦东新区世纪大道100号环球金融中心",
    "广州市天河区天河路385号太古汇一座",        "深圳市南山区科技园南区深南大道9996号",
    "杭州市西湖区文三路90号东部软件园",         "成都市武侯区人民南路四段11号"};
const char* const kPostcodes[] = {"100080", "200120", "510620", "518057", "310012", "610041"};

} // namespace

QString InstallDemoData(const config::Alias& alias)
{
    InstallFontSubstitutions();
    const QString connection = QStringLiteral("kwfast-demo");
    // The folder and any missing parents are made first; if that fails, the database is not
    // touched.
    const QString& folder = alias.path;
    if (!QDir().mkpath(folder))
        return QStringLiteral("不能建立文件夹 ") + folder;
    QString failure;
    try {
        // OpenAliasConnection may throw DatabaseError, caught below; the named connection is
        // removed afterwards either way.
        QSqlDatabase db = OpenAliasConnection(connection, alias);
        if (!db.isOpen())
            failure = db.lastError().text();
        db.transaction();
        // A statement runs only while no failure is recorded, so after the first error the rest
        // are skipped and the failing SQL stays in the message.
        auto run = [&](const QString& sql) {
            if (failure.isEmpty() && !RunSQL(connection, sql))
                failure = QStringLiteral("演示数据写入错误: ") + sql;
        };
        const struct
        {
            const char* id;
            const char* name;
            const char* isDefault;
            double fee;
            QColor ink;
        } couriers[] = {{"240101090000", "顺丰速运", "是", 18, QColor(20, 20, 20)},
                        {"240101090100", "圆通速递", "否", 10, QColor(120, 30, 140)}};
        // Shared by both couriers and the e-waybill so FIELD_RECORD_IDs do not repeat here: the
        // first courier's fields take 000001 to 000015, the second's 000016 to 000030, the label
        // items 000031 to 000054.
        int key = 0;
        for (const auto& c : couriers) {
            const QString id = QString::fromLatin1(c.id);
            run(QStringLiteral("INSERT INTO KW_FAST_NAME_TABLE(FAST_ID,FAST_NAME,"
                               "FAST_STANDARD_MONEY,FAST_DEFAULT,NOTE,FAST_NAME_WIDTH,"
                               "FAST_NAME_HEIGHT,FAST_TOP,FAST_BOTTOM,FAST_LEFT,PICTURE_EXTNAME,"
                               "CREATE_NAME,CREATE_DATE) VALUES('%1','%2',%3,'%4','演示快递',"
                               "%5,%6,0,0,0,'.JPG','演示','%7')")
                    .arg(id, QString::fromUtf8(c.name))
                    .arg(c.fee)
                    .arg(QString::fromUtf8(c.isDefault))
                    .arg(kFormWidthMm)
                    .arg(kFormHeightMm)
                    .arg(CurrentDate().toString(QStringLiteral("yyyy-MM-dd"))));
            for (const DemoField& f : kFields)
                run(QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,"
                                   "FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_FONT_NAME,FIELD_FONT_SIZE,"
                                   "FIELD_NAME_LEFT,FIELD_NAME_TOP,FIELD_FONT_NUMBER,"
                                   "FIELD_TABLE_NAME) VALUES('24010109%1','%2','%3','%4','仿宋',"
                                   "10,%5,%6,%7,'%8')")
                        .arg(++key, 6, 10, QLatin1Char('0'))
                        .arg(id, QString::fromLatin1(f.name), QString::fromUtf8(f.caption))
                        .arg(f.left)
                        .arg(f.top)
                        .arg(f.fontNumber)
                        .arg(f.sender ? QStringLiteral("SYS_COMPANY_TABLE")
                                      : QStringLiteral("SYS_CLIENT_FIELD_TABLE")));
            // Saved as JPEG at quality 85 under the courier's key; a failed save is recorded only
            // when nothing failed before, so the first error is the one returned.
            if (!blankForm(QString::fromUtf8(c.name), c.ink)
                     .save(QDir(folder).filePath(id), "JPEG", 85) &&
                failure.isEmpty())
                failure = QStringLiteral("演示快递单图片保存错误");
        }

        // Its fee of 12 matches what every third shipment below is charged.
        run(QStringLiteral(
                "INSERT INTO KW_FAST_NAME_TABLE(FAST_ID,FAST_NAME,FAST_STANDARD_MONEY,"
                "FAST_DEFAULT,NOTE,FAST_NAME_WIDTH,FAST_NAME_HEIGHT,FAST_TOP,FAST_BOTTOM,"
                "FAST_LEFT,PICTURE_EXTNAME,CREATE_NAME,CREATE_DATE) VALUES('%1','%2',12,"
                "'否','演示电子面单 100×150',%3,%4,0,0,0,'','演示','%5')")
                .arg(QString::fromLatin1(kLabelId), QString::fromUtf8(kLabelName))
                .arg(kLabelWidthMm)
                .arg(kLabelHeightMm)
                .arg(CurrentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        // Each statement is built in two halves, the columns shared with paper forms first and the
        // label-only columns second, joined once both are filled. Boxes get a line thickness of
        // 0.5, everything else 0.3.
        for (const DemoItem& item : kLabelItems)
            run(QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,"
                               "FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_FONT_NAME,FIELD_FONT_SIZE,"
                               "FIELD_NAME_LEFT,FIELD_NAME_TOP,FIELD_FONT_NUMBER,FIELD_TABLE_NAME,"
                               "ITEM_KIND,ITEM_ROTATION,FIELD_BOLD,ITEM_TEXT,ITEM_WIDTH,"
                               "ITEM_HEIGHT,LINE_THICKNESS,BARCODE_TYPE,BARCODE_MODULE,"
                               "BARCODE_TEXT) VALUES('24010109%1','%2','%3','%4','黑体',%5,%6,%7,"
                               "%8,'%9',")
                    .arg(++key, 6, 10, QLatin1Char('0'))
                    .arg(QString::fromLatin1(kLabelId), QString::fromLatin1(item.field),
                         QString::fromUtf8(item.caption))
                    .arg(item.fontSize)
                    .arg(item.left)
                    .arg(item.top)
                    .arg(item.fontNumber)
                    .arg(item.sender ? QStringLiteral("SYS_COMPANY_TABLE")
                                     : QStringLiteral("SYS_CLIENT_FIELD_TABLE")) +
                QStringLiteral("'%1',%2,'%3','%4',%5,%6,%7,'%8',%9,'是')")
                    .arg(QString::fromLatin1(item.kind))
                    .arg(item.rotation)
                    .arg(QString::fromUtf8(item.bold ? "是" : "否"), QString::fromUtf8(item.text))
                    .arg(item.width)
                    .arg(item.height)
                    .arg(std::string_view(item.kind) == "BOX" ? 0.5 : 0.3)
                    .arg(QString::fromLatin1(item.barcode))
                    .arg(item.module));

        // Thirty records over the last three months, the older ones printed;
        // every third on the e-waybill.
        const QDateTime now = CurrentDateTime();
        // Record i lies (29 − i) × 3 days plus i × 37 seconds before now: record 0 is 87 days
        // back, record 29 about 18 minutes back.
        for (int i = 0; i < 30; ++i) {
            const QDateTime at = now.addDays(-(29 - i) * 3).addSecs(-i * 37);
            const QString date = at.date().toString(QStringLiteral("yyyy-MM-dd"));
            // Printed records get '已打单' with a verifier and verify date; the rest get '未打单' and
            // NULL in both.
            const bool printed = i < 20;
            // The record id is the time as yyMMddHHmmss, distinct per i because the days differ;
            // the order id is yyyyMM plus i + 1 in four digits. Record 1 gets phone 011-81007919
            // and handset 13900104729. Couriers cycle with i % 3 at the fee each was given above:
            // 0 → 10, 1 → 18, 2 → the e-waybill at 12.
            run(QStringLiteral(
                    "INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_ORDER_ID,"
                    "CLIENT_ORDER_DATE,CLIENT_NAME,CLIENT_PHONE,CLIENT_HANDSET_PHONE,CLIENT_ADD,"
                    "CLIENT_POSTCODE,FAST_NAME,FAST_ID,FAST_MONEY,CLIENT_EMPLOYEE_NAME,"
                    "TEXT_FIELD1,TEXT_NOTE,CLIENT_POSTCODE_WIDTH,STATUS,VERIFY_NAME,VERIFY_DATE,"
                    "CREATE_NAME,CREATE_DATE) VALUES('%1','%2','%3','%4','0%5-8%6','13%7',"
                    "'%8','%9',")
                    .arg(at.toString(QStringLiteral("yyMMddHHmmss")),
                         at.toString(QStringLiteral("yyyyMM")) +
                             QString::number(i + 1).rightJustified(4, QLatin1Char('0')),
                         date, QString::fromUtf8(kNames[i % 10]))
                    .arg(10 + i % 80)
                    .arg(1000000 + i * 7919)
                    .arg(900000000 + i * 104729)
                    .arg(QString::fromUtf8(kAddresses[i % 6]),
                         QString::fromLatin1(kPostcodes[i % 6])) +
                QStringLiteral("'%1','%2',%3,'李四','%4','%5',3,'%6',%7,%8,'演示','%9')")
                    .arg(
                        QString::fromUtf8(i % 3 == 0   ? "圆通速递"
                                          : i % 3 == 1 ? "顺丰速运"
                                                       : kLabelName),
                        QStringLiteral("SF%1").arg(7000000000LL + i * 13, 10, 10, QLatin1Char('0')))
                    .arg(i % 3 == 0   ? 10
                         : i % 3 == 1 ? 18
                                      : 12)
                    .arg(QString::fromUtf8(kCompanies[i % 5]),
                         QString::fromUtf8(i % 4 ? "" : "易碎物品，请轻放"),
                         QString::fromUtf8(printed ? "已打单" : "未打单"),
                         printed ? QStringLiteral("'演示'") : QStringLiteral("NULL"),
                         printed ? QStringLiteral("'") + date + QStringLiteral("'")
                                 : QStringLiteral("NULL"),
                         date));
            // Province and city come from the same i % 6 as the address and are set through the
            // record id just inserted.
            run(QStringLiteral("UPDATE KW_CLIENT_TABLE SET TEXT_FIELD2 = '%1', TEXT_FIELD3 = '%2' "
                               "WHERE CLIENT_RECORD_ID = '%3'")
                    .arg(QString::fromUtf8(kProvinces[i % 6]), QString::fromUtf8(kCities[i % 6]),
                         at.toString(QStringLiteral("yyMMddHHmmss"))));
        }
        // With any failure nothing stays in the database, though pictures already saved remain in
        // the folder.
        if (failure.isEmpty())
            db.commit();
        else
            db.rollback();
        db.close();
    } catch (const DatabaseError& e) {
        failure = e.message();
    }
    // db has left its scope on both paths, so no handle to the connection is still alive here.
    QSqlDatabase::removeDatabase(connection);
    return failure;
}
