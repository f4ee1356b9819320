// Writes the seed archives and report templates of fuzz/corpus with the
// program's own writers, plus the hostile ones no writer of ours makes, and
// the pasted receiver blocks address recognition starts from.
// Run: cmake --build build-sanitize --target make_seeds &&
// build-sanitize/fuzz/make_seeds fuzz/corpus (the output is committed).

#include "maintenance/archive_codec.h"
#include "maintenance/backup_archive.h"
#include "reports/report_template.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace archive_format;

namespace {

// The marker fuzz_backup splits an input at: volume 1 before, volume 2 after.
const QByteArray kSecondVolume("\n--volume 2--\n");

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Text(int size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += "北京市海淀区中关村大街27号 13900000000 ";
    return bytes.left(size);
}

QByteArray Noise(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    for (char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = char(seed >> 24);
    }
    return bytes;
}

// An archive of a small database folder as the program writes it.
QByteArray Backup(const std::function<void(TKWBackupFile&)>& setUp, int volumes = 1)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(folder);
    Write(folder + QStringLiteral("/kwfast.sqlite"), Noise(volumes > 1 ? 50000 : 3000, 7));
    Write(folder + QStringLiteral("/A240305103000"), Text(20000));
    Write(folder + QStringLiteral("/数据.txt"), Text(100));
    Write(folder + QStringLiteral("/empty"), QByteArray());
    TKWBackupFile backup;
    backup.BackupTitle = QStringLiteral("夜间备份");
    backup.OnNeedDisk = [](int, bool&) {};
    setUp(backup);
    const QString archive = dir.filePath(QStringLiteral("kw.bak"));
    if (!backup.Backup(folder, archive)) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(backup.ErrorMessage()));
        std::exit(1);
    }
    QByteArray bytes = Read(archive);
    for (int n = 2; n <= volumes; ++n)
        bytes += kSecondVolume + Read(TKWBackupFile::VolumeName(archive, n));
    return bytes;
}

// One entry of `content` under a name as it is stored, raw pieces.
QByteArray Entry(const QByteArray& name, const QByteArray& content)
{
    QByteArray bytes = string(name) +
                       int32(qint32(DosDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 30))))) +
                       kSection;
    for (qsizetype at = 0; at < content.size(); at += kPiece) {
        const QByteArray piece = content.mid(at, kPiece);
        bytes += int32(-qint32(piece.size())) + piece;
    }
    return bytes + int32(0);
}

QByteArray Archive(const QList<QByteArray>& names)
{
    QByteArray entries;
    for (const QByteArray& name : names)
        entries += Entry(name, "abc");
    return string("hostile") + int32(qint32(3 * names.size())) + int32(qint32(names.size())) +
           entries + int32(0);
}

// Many pieces of zeros, each a complete zlib stream of a few bytes: a small
// archive that writes megabytes.
QByteArray Bomb(int pieces)
{
    Deflater deflater(9);
    const QByteArray zeros(kPiece, '\0');
    QByteArray packed;
    deflater.piece(zeros.constData(), kPiece, packed);
    QByteArray section = kSection;
    for (int i = 0; i < pieces; ++i)
        section += int32(qint32(packed.size())) + packed;
    return string("bomb") + int32(qint32(qint64(pieces) * kPiece)) + int32(1) + string("zeros") +
           int32(0) + section + int32(0) + int32(0);
}

void Backups(const QString& out)
{
    QDir().mkpath(out);
    Write(out + QStringLiteral("/plain.bak"), Backup([](TKWBackupFile&) {}));
    Write(out + QStringLiteral("/stored.bak"),
          Backup([](TKWBackupFile& b) { b.CompressionLevel = 0; }));
    Write(out + QStringLiteral("/file_list.bak"),
          Backup([](TKWBackupFile& b) { b.SaveFileID = true; }));
    Write(out + QStringLiteral("/volumes.bak"),
          Backup([](TKWBackupFile& b) { b.MaxSize = 40000; }, 2));
    // Names that would leave the restore folder if taken as paths.
    const QList<QByteArray> escapes{
        "../x", "../../x",   "/abs",      "/etc/kwfast-fuzz",     "C:\\x",
        "C:x",  "..\\..\\x", "a/../../b", "\\\\server\\share\\x", "x/..",
        "~/x"};
    int n = 0;
    for (const QByteArray& name : escapes)
        Write(out + QStringLiteral("/escape_%1.bak").arg(++n, 2, 10, QLatin1Char('0')),
              Archive({name}));
    Write(out + QStringLiteral("/escapes_all.bak"), Archive(escapes));
    Write(out + QStringLiteral("/bomb.bak"), Bomb(256));
}

QByteArray Json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void Reports(const QString& out)
{
    QDir().mkpath(out);
    Write(out + QStringLiteral("/default.json"), ReportToJson(ReportTemplate()));
    TPrintFieldsArray fields;
    for (const char* caption : {"收件人", "电话", "地址", "快递单号", "运费", "备注"})
        fields << TPrintFields{QString(), QString::fromUtf8(caption), QStringLiteral("C"), true,
                               12};
    ReportTemplate list = DefaultListReport(QStringLiteral("快递单清单"), fields);
    list.footer.cells[1].text = QStringLiteral("[合计:运费] [大写:运费]");
    Write(out + QStringLiteral("/list.json"), ReportToJson(list));

    // Absurd counts and measures: many cells, huge and negative numbers,
    // values of the wrong type.
    QJsonArray many;
    for (int i = 0; i < 300; ++i)
        many.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("[地址]")},
                                {QStringLiteral("widthMm"), i % 2 ? 1e308 : -1e308},
                                {QStringLiteral("points"), i % 3 ? 0 : 1e9}});
    const QJsonObject absurdBand{{QStringLiteral("heightMm"), 1e300},
                                 {QStringLiteral("cells"), many}};
    Write(out + QStringLiteral("/absurd_counts.json"),
          Json({{QStringLiteral("format"), QStringLiteral("kwfast-report")},
                {QStringLiteral("version"), 1},
                {QStringLiteral("page"),
                 QJsonObject{{QStringLiteral("widthMm"), -5},
                             {QStringLiteral("heightMm"), 1e308},
                             {QStringLiteral("landscape"), QStringLiteral("yes")},
                             {QStringLiteral("marginsMm"),
                              QJsonObject{{QStringLiteral("left"), 1e308},
                                          {QStringLiteral("right"), 1e308},
                                          {QStringLiteral("top"), -1},
                                          {QStringLiteral("bottom"), QJsonArray{}}}}}},
                {QStringLiteral("bands"),
                 QJsonObject{{QStringLiteral("title"), absurdBand},
                             {QStringLiteral("head"), absurdBand},
                             {QStringLiteral("detail"), QJsonArray{1, 2, 3}},
                             {QStringLiteral("footer"),
                              QJsonObject{{QStringLiteral("cells"), QStringLiteral("x")}}}}}}));
    Write(out + QStringLiteral("/newer_version.json"),
          Json({{QStringLiteral("format"), QStringLiteral("kwfast-report")},
                {QStringLiteral("version"), 2147483647}}));
    Write(out + QStringLiteral("/not_a_report.json"), QByteArray("[\"kwfast-report\", 1e999]"));
}

// Blocks as operators paste them: labels, both comma widths, short names,
// municipalities, landlines, and one that is only separators and digits.
void Addresses(const QString& out)
{
    const char* const blocks[][2] = {
        {"labelled.txt", "收件人：李娜\n手机号码：139 1234 5678\n"
                         "详细地址：广东省广州市天河区天河路385号 邮编510620"},
        {"one_line.txt", "张三 138-0013-8000 广东省深圳市南山区科技园南路18号"},
        {"short_names.txt", "广东 深圳 南山区 科技园南路18号，刘洋，+86 186 1234 5678"},
        {"municipality.txt", "北京北京市朝阳区建国路1号；王五；(010)6275 1234-801"},
        {"prefecture.txt", "四川 凉山州 西昌市 航天大道三段 吉克阿依 15912345678"},
        {"no_county.txt", "东莞市南城街道鸿福路88号 523000 林峰 0769-22001234"},
        {"separators.txt", "，,;；\t 、。 13800138000 010 510620 0755-"},
    };
    QDir().mkpath(out);
    for (const auto& [name, text] : blocks)
        Write(out + u'/' + QString::fromLatin1(name), QByteArray(text));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const QString corpus = QString::fromLocal8Bit(argv[1]);
    Backups(corpus + QStringLiteral("/backup"));
    Reports(corpus + QStringLiteral("/report"));
    Addresses(corpus + QStringLiteral("/address"));
    return 0;
}
