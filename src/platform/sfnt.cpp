/*
 * Rebuilds a font from a QRawFont's tables as a new OpenType file that Qt's PDF writer can map
 * back to text. PdfReadableFont reads the Unicode character map into a code point → glyph map and
 * removes the aliases of unified ideographs. It copies the tables listed in kTables and strips
 * "locl" from the default language systems in GSUB. It then writes a fresh format 12 'cmap' and a
 * minimal 'name' table, and assemble lays out the table directory and checksums. u16 and u32 read
 * big-endian values and return 0 for any read past either end of the buffer, so a bad offset reads
 * as zero instead of outside the data; put16 and put32 append big-endian values.
 */
#include "platform/sfnt.h"

#include <QRawFont>
#include <QtEndian>
#include <cstring>
#include <map>
#include <unordered_set>
#include <vector>

namespace {

// The tables a font may carry besides its character map and names; those it
// lacks come back empty and are left out.
const char* const kTables[] = {
    "BASE", "CFF ", "CFF2", "COLR", "CPAL", "DSIG", "GDEF", "GPOS", "GSUB", "HVAR",
    "JSTF", "LTSH", "MATH", "MVAR", "OS/2", "PCLT", "STAT", "VDMX", "VORG", "VVAR",
    "avar", "cvar", "cvt ", "fpgm", "fvar", "gasp", "glyf", "gvar", "hdmx", "head",
    "hhea", "hmtx", "kern", "loca", "maxp", "meta", "post", "prep", "vhea", "vmtx",
};

using CharMap = std::map<char32_t, quint32>; // code point → glyph

quint16 u16(const QByteArray& b, qsizetype at)
{
    return at >= 0 && at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : 0;
}

quint32 u32(const QByteArray& b, qsizetype at)
{
    return at >= 0 && at + 4 <= b.size() ? qFromBigEndian<quint32>(b.constData() + at) : 0;
}

void put16(QByteArray& b, quint16 v)
{
    char bytes[2];
    qToBigEndian(v, bytes);
    b.append(bytes, 2);
}

void put32(QByteArray& b, quint32 v)
{
    char bytes[4];
    qToBigEndian(v, bytes);
    b.append(bytes, 4);
}

bool readFormat12(const QByteArray& cmap, qsizetype at, CharMap& map)
{
    // A format 12 subtable has format, reserved, length and language, then numGroups at +12 and
    // 12-byte groups from +16 (start code, end code, start glyph); the whole group array must fit
    // or nothing is read.
    const qsizetype groups = u32(cmap, at + 12);
    if (at + 16 + groups * 12 > cmap.size())
        return false;
    for (qsizetype g = 0; g < groups; ++g) {
        const qsizetype group = at + 16 + g * 12;
        const quint32 first = u32(cmap, group);
        const quint32 last = u32(cmap, group + 4);
        const quint32 glyph = u32(cmap, group + 8);
        // One bad group fails the whole read, and the caller then returns an empty font instead of
        // a partial map.
        if (last < first || last > 0x10FFFF)
            return false;
        // Glyphs rise with the code point across a group: the group (0x41, 0x43, 5) maps A→5, B→6,
        // C→7.
        for (quint32 c = first; c <= last; ++c)
            map[c] = glyph + (c - first);
    }
    return true;
}

bool readFormat4(const QByteArray& cmap, qsizetype at, CharMap& map)
{
    // The subtable stores segCount × 2 at +6. endCode starts at +14, and one 2-byte pad follows it
    // before startCode, idDelta and idRangeOffset, each an array of segCount values.
    const qsizetype segments = u16(cmap, at + 6) / 2;
    const qsizetype ends = at + 14;
    const qsizetype starts = ends + 2 * segments + 2;
    const qsizetype deltas = starts + 2 * segments;
    const qsizetype offsets = deltas + 2 * segments;
    if (offsets + 2 * segments > cmap.size())
        return false;
    for (qsizetype s = 0; s < segments; ++s) {
        const quint32 first = u16(cmap, starts + 2 * s);
        const quint32 last = u16(cmap, ends + 2 * s);
        const quint16 delta = u16(cmap, deltas + 2 * s);
        const quint16 rangeOffset = u16(cmap, offsets + 2 * s);
        // 0xFFFF ends the last segment and is never a character, so it is skipped; this also keeps
        // c from wrapping in a segment that ends there.
        for (quint32 c = first; c <= last && c != 0xFFFF; ++c) {
            quint16 glyph = 0;
            if (rangeOffset == 0) {
                // Arithmetic is modulo 65536: c = 0x41 with delta 0xFFE3 gives (65 + 65507) mod
                // 65536 = glyph 36.
                glyph = quint16(c + delta);
            } else {
                // idRangeOffset counts bytes from its own slot in the offsets array, so the glyph
                // index lies that far past the slot, plus two bytes for each code after the
                // segment's first.
                glyph = u16(cmap, offsets + 2 * s + rangeOffset + 2 * (c - first));
                if (glyph != 0)
                    glyph = quint16(glyph + delta);
            }
            // Glyph 0 means no glyph, so such code points stay out of the map.
            if (glyph != 0)
                map[c] = glyph;
        }
    }
    return true;
}

// The Unicode mapping of a 'cmap' table, and its variation sequences (kept as they are).
bool readCharMap(const QByteArray& cmap, CharMap& map, QByteArray& variations)
{
    qsizetype full = -1;
    qsizetype bmp = -1;
    // The subtable offsets in the encoding records are taken from the start of the 'cmap' table.
    // When several records match the same kind, the last one wins.
    const int records = u16(cmap, 2);
    for (int i = 0; i < records; ++i) {
        const qsizetype record = 4 + 8 * i;
        const quint16 platform = u16(cmap, record);
        const quint16 encoding = u16(cmap, record + 2);
        const qsizetype at = u32(cmap, record + 4);
        const quint16 format = u16(cmap, at);
        // Platform 0 is Unicode; platform 3 with encoding 10 is Windows full Unicode, and with
        // encoding 1 it is Windows BMP. Format 14 under platform 0, encoding 5 holds variation
        // sequences, copied whole using the length stored at +2.
        if (format == 12 && (platform == 0 || (platform == 3 && encoding == 10)))
            full = at;
        else if (format == 4 && (platform == 0 || (platform == 3 && encoding == 1)))
            bmp = at;
        else if (format == 14 && platform == 0 && encoding == 5)
            variations = cmap.mid(at, u32(cmap, at + 2));
    }
    // A full-range map takes precedence over a BMP-only one, even when the full-range map fails to
    // read.
    if (full >= 0)
        return readFormat12(cmap, full, map);
    return bmp >= 0 && readFormat4(cmap, bmp, map);
}

// Radicals and rare ideographs below U+4E00 drawn with the glyph of a
// unified ideograph would be read back in its place.
void dropIdeographAliases(CharMap& map)
{
    std::unordered_set<quint32> unified;
    // Collects every glyph that a CJK Unified Ideograph from U+4E00 to U+9FFF uses.
    for (auto it = map.lower_bound(0x4E00); it != map.end() && it->first <= 0x9FFF; ++it)
        unified.insert(it->second);
    // Any code point from U+2E80 up to U+4DFF that shares one of those glyphs is erased, for
    // example the Kangxi radical U+2F24, which uses the glyph of U+5927.
    for (auto it = map.lower_bound(0x2E80); it != map.end() && it->first < 0x4E00;)
        it = unified.count(it->second) ? map.erase(it) : std::next(it);
}

QByteArray charMapTable(const CharMap& map, const QByteArray& variations)
{
    QByteArray groups;
    quint32 count = 0;
    for (auto it = map.begin(); it != map.end();) {
        const char32_t first = it->first;
        const quint32 glyph = it->second;
        char32_t last = first;
        auto next = std::next(it);
        // A run continues only while both the code point and the glyph rise by one, so A→5, B→6,
        // C→7 becomes one group and A→5, B→9 becomes two.
        while (next != map.end() && next->first == last + 1 &&
               next->second == glyph + (next->first - first)) {
            last = next->first;
            ++next;
        }
        put32(groups, first);
        put32(groups, last);
        put32(groups, glyph);
        ++count;
        it = next;
    }
    QByteArray full;
    // Format 12 header: format, reserved, byte length (16 + 12 per group), language 0, group
    // count.
    put16(full, 12);
    put16(full, 0);
    put32(full, quint32(16 + groups.size()));
    put32(full, 0);
    put32(full, count);
    full += groups;

    // A platform 0 map too: FreeType would otherwise add one of its own from
    // the glyph names, and Qt takes the last Unicode map it is given.
    const quint16 records = variations.isEmpty() ? 2 : 3;
    // The header takes 4 bytes and each encoding record 8, so the mapping starts at 20 with two
    // records and at 28 with three; the variation subtable follows it.
    const quint32 fullAt = 4 + 8 * records;
    const quint32 variationsAt = fullAt + quint32(full.size());
    QByteArray table;
    // Records are listed as platform 0/4, then 0/5, then 3/10, which is the sorted order the
    // format requires, and both 0/4 and 3/10 point to the same subtable.
    put16(table, 0);
    put16(table, records);
    put16(table, 0);
    put16(table, 4);
    put32(table, fullAt);
    if (!variations.isEmpty()) {
        put16(table, 0);
        put16(table, 5);
        put32(table, variationsAt);
    }
    put16(table, 3);
    put16(table, 10);
    put32(table, fullAt);
    return table + full + variations;
}

QByteArray nameTable(const QString& family)
{
    // The family with its spaces removed plus "-Regular": "Noto Sans" gives "NotoSans-Regular".
    const QString postScript =
        QString(family).remove(QLatin1Char(' ')) + QStringLiteral("-Regular");
    const std::pair<quint16, QString> names[] = {
        {1, family}, {2, QStringLiteral("Regular")}, {3, postScript}, {4, family}, {6, postScript}};
    QByteArray records;
    QByteArray strings;
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (const QChar c : text)
            put16(utf16, c.unicode());
        put16(records, 3); // Windows, Unicode BMP, US English
        put16(records, 1);
        put16(records, 0x409);
        put16(records, id);
        put16(records, quint16(utf16.size()));
        put16(records, quint16(strings.size()));
        strings += utf16;
    }
    QByteArray table;
    put16(table, 0);
    put16(table, quint16(std::size(names)));
    // The strings begin after the 6-byte header and the 12-byte records, at 6 + 12 × 5 = 66 for
    // these five names.
    put16(table, quint16(6 + records.size()));
    return table + records + strings;
}

void write16(QByteArray& b, qsizetype at, quint16 v)
{
    qToBigEndian<quint16>(v, b.data() + at);
}

// Drops "locl" from each script's default language system. There it turns
// the digits and "…" of Latin, Greek and Cyrillic text into glyphs no code
// point maps to, and Qt's PDF writer, which names a glyph's text by the
// character map alone, then writes "SF7000000377" as "SF". The language
// systems of Chinese, Japanese and Korean keep theirs; a table shared with
// one of them is left alone.
void dropDefaultLocalForms(QByteArray& gsub)
{
    // The GSUB header holds the ScriptList offset at +4 and the FeatureList offset at +6. An
    // offset of 0 means the list is absent, and then nothing is changed.
    const qsizetype scripts = u16(gsub, 4);
    const qsizetype features = u16(gsub, 6);
    if (scripts == 0 || features == 0)
        return;
    const auto isLocalForms = [&](quint16 index) {
        // Each feature record is a 4-byte tag and a 2-byte offset after the 2-byte count; an index
        // at or past the count is never "locl", which also covers the 0xFFFF "no feature" value.
        const qsizetype record = features + 2 + 6 * qsizetype(index);
        return index < u16(gsub, features) && gsub.mid(record, 4) == "locl";
    };
    std::vector<qsizetype> defaults;
    std::unordered_set<qsizetype> ofLanguages;
    for (qsizetype i = 0; i < u16(gsub, scripts); ++i) {
        // Script records are 6 bytes (tag, offset). A script's table holds the default LangSys
        // offset at 0, the language count at +2 and 6-byte language records from +4.
        const qsizetype script = scripts + u16(gsub, scripts + 2 + 6 * i + 4);
        if (const quint16 byDefault = u16(gsub, script); byDefault != 0)
            defaults.push_back(script + byDefault);
        for (qsizetype j = 0; j < u16(gsub, script + 2); ++j)
            ofLanguages.insert(script + u16(gsub, script + 4 + 6 * j + 4));
    }
    for (const qsizetype langSys : defaults) {
        const qsizetype count = u16(gsub, langSys + 4);
        // A default LangSys whose offset a named language also uses is skipped, and so is one
        // whose index list does not fit in the table.
        if (ofLanguages.count(langSys) || langSys + 6 + 2 * count > gsub.size())
            continue;
        if (isLocalForms(u16(gsub, langSys + 2)))
            write16(gsub, langSys + 2, 0xFFFF); // no required feature
        qsizetype kept = 0;
        // Kept indices are moved forward in place and the count is then lowered; slots past the
        // new count are left as they were but are no longer read.
        for (qsizetype k = 0; k < count; ++k) {
            const quint16 index = u16(gsub, langSys + 6 + 2 * k);
            if (!isLocalForms(index))
                write16(gsub, langSys + 6 + 2 * kept++, index);
        }
        write16(gsub, langSys + 4, quint16(kept));
    }
}

quint32 checksum(const QByteArray& data)
{
    quint32 sum = 0;
    // Sums big-endian 32-bit words, zero-padding the last partial word, with the sum wrapping
    // modulo 2^32.
    for (qsizetype at = 0; at < data.size(); at += 4) {
        char word[4] = {0, 0, 0, 0};
        memcpy(word, data.constData() + at, size_t(qMin<qsizetype>(4, data.size() - at)));
        sum += qFromBigEndian<quint32>(word);
    }
    return sum;
}

QByteArray assemble(std::map<QByteArray, QByteArray> tables)
{
    // The map is taken by value, so these edits touch only this copy; the caller ensures 'head'
    // exists.
    QByteArray& head = tables[QByteArrayLiteral("head")];
    // The checksum adjustment must be zero while table and font checksums are taken, and it is
    // filled in afterwards.
    head.replace(8, 4, QByteArray(4, '\0')); // the font's checksum, set last
    const bool cff =
        tables.count(QByteArrayLiteral("CFF ")) || tables.count(QByteArrayLiteral("CFF2"));
    const quint16 count = quint16(tables.size());
    quint16 power = 1;
    quint16 exponent = 0;
    // searchRange, entrySelector and rangeShift come from the largest power of two not above the
    // table count: with 14 tables that power is 8, giving 128, 3 and 14 × 16 − 128 = 96.
    while (power * 2 <= count) {
        power *= 2;
        ++exponent;
    }
    QByteArray font;
    put32(font, cff ? 0x4F54544F : 0x00010000); // "OTTO" for CFF outlines
    put16(font, count);
    put16(font, quint16(power * 16));
    put16(font, exponent);
    put16(font, quint16(count * 16 - power * 16));
    QByteArray body;
    qsizetype headAt = 0;
    // The directory is 12 bytes plus 16 per table, a multiple of 4, so with the padding below
    // every table starts on a 4-byte boundary.
    const qsizetype bodyAt = 12 + 16 * qsizetype(count);
    // std::map compares the tags byte by byte, which gives the ascending tag order the directory
    // needs, with capital letters before small ones.
    for (const auto& [tag, data] : tables) { // std::map keeps the tags in order
        if (tag == "head")
            headAt = bodyAt + body.size();
        font += tag;
        put32(font, checksum(data));
        put32(font, quint32(bodyAt + body.size()));
        put32(font, quint32(data.size()));
        body += data;
        body.append((4 - body.size() % 4) % 4, '\0');
    }
    font += body;
    QByteArray adjustment;
    // The adjustment is the OpenType constant minus the checksum of the whole file, stored in head
    // at +8.
    put32(adjustment, 0xB1B0AFBA - checksum(font));
    font.replace(headAt + 8, 4, adjustment);
    return font;
}

} // namespace

QByteArray PdfReadableFont(const QRawFont& source, const QString& family)
{
    // The result is empty for an invalid font, for a character map that is unreadable or maps
    // nothing, and for a font without 'head' or 'maxp'.
    if (!source.isValid())
        return {};
    CharMap map;
    QByteArray variations;
    if (!readCharMap(source.fontTable("cmap"), map, variations) || map.empty())
        return {};
    // Aliases are dropped before the new 'cmap' is written, so PDF text for an ideograph falls
    // back to its unified code point.
    dropIdeographAliases(map);
    std::map<QByteArray, QByteArray> tables;
    // 'cmap' and 'name' are not in kTables; they are always built anew below.
    for (const char* tag : kTables)
        if (QByteArray data = source.fontTable(tag); !data.isEmpty())
            tables.emplace(QByteArray(tag), std::move(data));
    if (!tables.count(QByteArrayLiteral("head")) || !tables.count(QByteArrayLiteral("maxp")))
        return {};
    if (auto gsub = tables.find(QByteArrayLiteral("GSUB")); gsub != tables.end())
        dropDefaultLocalForms(gsub->second);
    tables[QByteArrayLiteral("cmap")] = charMapTable(map, variations);
    tables[QByteArrayLiteral("name")] = nameTable(family);
    return assemble(std::move(tables));
}
