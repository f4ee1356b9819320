#include "sheets/ole2_container.h"

#include <QFile>
#include <QtEndian>

namespace {

// From here on a sector number is a mark: end of chain, free, FAT, DIFAT.
constexpr quint32 kSpecialSector = 0xFFFFFFFB;
constexpr int kHeaderFatSectors = 109;
constexpr int kEntryBytes = 128;
constexpr int kNameLengthAt = 0x40;
constexpr quint16 kNameBytes = 64;

// The parts of the compound file format the check needs: the header, the
// sector chains of the FAT, and the directory's chain.
class CompoundFile
{
public:
    explicit CompoundFile(const QString& path) : file_(path) {}

    // False for a file without a compound file header.
    bool Open();
    bool NamesFit();

private:
    // The sector's bytes; fewer at the end of a cut file, none beyond it.
    QByteArray Sector(quint32 sector);
    static quint32 Word(const QByteArray& bytes, qsizetype at)
    {
        return at + 4 <= bytes.size() ? qFromLittleEndian<quint32>(bytes.constData() + at)
                                      : kSpecialSector;
    }
    // The sector after `sector` in its chain; kSpecialSector at its end
    // or where the FAT does not say.
    quint32 Next(quint32 sector);

    QFile file_;
    QByteArray header_;
    qint64 sectorBytes_ = 512;
    qint64 sectors_ = 0; // in the file, the header's included
    QList<quint32> fatSectors_;
};

bool CompoundFile::Open()
{
    if (!file_.open(QIODevice::ReadOnly))
        return false;
    header_ = file_.read(512);
    if (header_.size() < 512)
        return false;
    const quint16 shift = qFromLittleEndian<quint16>(header_.constData() + 0x1E);
    if (shift != 9 && shift != 12)
        return false;
    sectorBytes_ = qint64(1) << shift;
    sectors_ = (file_.size() + sectorBytes_ - 1) / sectorBytes_;
    // More FAT or DIFAT sectors than the file has: FreeXL would allocate
    // for each one claimed, without end.
    if (Word(header_, 0x2C) > quint64(sectors_) || Word(header_, 0x48) > quint64(sectors_))
        return false;
    // The FAT's sectors: 109 in the header, the rest in a chain of DIFAT
    // sectors, each ending with the next one's number. A broken chain
    // leaves the FAT short.
    const qsizetype fatCount = qsizetype(Word(header_, 0x2C));
    for (int i = 0; i < kHeaderFatSectors && fatSectors_.size() < fatCount; ++i)
        fatSectors_ << Word(header_, 0x4C + 4 * i);
    quint32 difat = Word(header_, 0x44);
    for (qint64 seen = 0;
         fatSectors_.size() < fatCount && difat < kSpecialSector && seen < sectors_; ++seen) {
        const QByteArray bytes = Sector(difat);
        if (bytes.size() < sectorBytes_)
            break;
        for (qsizetype at = 0; at + 4 < bytes.size() && fatSectors_.size() < fatCount; at += 4)
            fatSectors_ << Word(bytes, at);
        difat = Word(bytes, bytes.size() - 4);
    }
    return true;
}

QByteArray CompoundFile::Sector(quint32 sector)
{
    const qint64 at = (qint64(sector) + 1) * sectorBytes_;
    if (at >= file_.size() || !file_.seek(at))
        return {};
    return file_.read(sectorBytes_);
}

quint32 CompoundFile::Next(quint32 sector)
{
    const qint64 perSector = sectorBytes_ / 4;
    const qint64 index = sector / perSector;
    if (index >= fatSectors_.size())
        return kSpecialSector;
    return Word(Sector(fatSectors_[index]), (sector % perSector) * 4);
}

bool CompoundFile::NamesFit()
{
    quint32 sector = Word(header_, 0x30);
    // A chain longer than the file has sectors runs in a loop.
    for (qint64 seen = 0; sector < kSpecialSector && seen < sectors_; ++seen) {
        const QByteArray bytes = Sector(sector);
        for (qsizetype at = 0; at + kEntryBytes <= bytes.size(); at += kEntryBytes)
            if (qFromLittleEndian<quint16>(bytes.constData() + at + kNameLengthAt) > kNameBytes)
                return false;
        sector = Next(sector);
    }
    return true;
}

} // namespace

bool Ole2ContainerSound(const QString& path)
{
    CompoundFile file(path);
    return file.Open() && file.NamesFit();
}
