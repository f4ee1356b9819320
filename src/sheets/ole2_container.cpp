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
    explicit CompoundFile(const QString& path) : m_file(path) {}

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

    QFile m_file;
    QByteArray m_header;
    qint64 m_sectorBytes = 512;
    qint64 m_sectors = 0; // in the file, the header's included
    QList<quint32> m_fatSectors;
};

bool CompoundFile::Open()
{
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_header = m_file.read(512);
    if (m_header.size() < 512)
        return false;
    const quint16 shift = qFromLittleEndian<quint16>(m_header.constData() + 0x1E);
    if (shift != 9 && shift != 12)
        return false;
    m_sectorBytes = qint64(1) << shift;
    m_sectors = (m_file.size() + m_sectorBytes - 1) / m_sectorBytes;
    // More FAT or DIFAT sectors than the file has: FreeXL would allocate
    // for each one claimed, without end.
    if (Word(m_header, 0x2C) > quint64(m_sectors) || Word(m_header, 0x48) > quint64(m_sectors))
        return false;
    // The FAT's sectors: 109 in the header, the rest in a chain of DIFAT
    // sectors, each ending with the next one's number. A broken chain
    // leaves the FAT short.
    const qsizetype fatCount = qsizetype(Word(m_header, 0x2C));
    for (int i = 0; i < kHeaderFatSectors && m_fatSectors.size() < fatCount; ++i)
        m_fatSectors << Word(m_header, 0x4C + 4 * i);
    quint32 difat = Word(m_header, 0x44);
    for (qint64 seen = 0;
         m_fatSectors.size() < fatCount && difat < kSpecialSector && seen < m_sectors; ++seen) {
        const QByteArray bytes = Sector(difat);
        if (bytes.size() < m_sectorBytes)
            break;
        for (qsizetype at = 0; at + 4 < bytes.size() && m_fatSectors.size() < fatCount; at += 4)
            m_fatSectors << Word(bytes, at);
        difat = Word(bytes, bytes.size() - 4);
    }
    return true;
}

QByteArray CompoundFile::Sector(quint32 sector)
{
    const qint64 at = (qint64(sector) + 1) * m_sectorBytes;
    if (at >= m_file.size() || !m_file.seek(at))
        return {};
    return m_file.read(m_sectorBytes);
}

quint32 CompoundFile::Next(quint32 sector)
{
    const qint64 perSector = m_sectorBytes / 4;
    const qint64 index = sector / perSector;
    if (index >= m_fatSectors.size())
        return kSpecialSector;
    return Word(Sector(m_fatSectors[index]), (sector % perSector) * 4);
}

bool CompoundFile::NamesFit()
{
    quint32 sector = Word(m_header, 0x30);
    // A chain longer than the file has sectors runs in a loop.
    for (qint64 seen = 0; sector < kSpecialSector && seen < m_sectors; ++seen) {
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
