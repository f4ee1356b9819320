#include "model/address_parse.h"

#include "model/address_block.h"
#include "model/address_contacts.h"
#include "model/division_match.h"
#include "model/division_table.h"
#include "model/person_names.h"

#include <QList>

namespace {

// A stretch of the block between separators, with what a label said of it.
struct Piece
{
    qsizetype start;
    qsizetype end;
    FieldHint hint = FieldHint::None;
    bool beforeRun = false;
};

// The pieces of the scanned text, cut where the division run begins and ends
// (the run itself is no piece): "张三广东省深圳市…" gives "张三" before it.
QList<Piece> SplitPieces(const BlockScan& scan, const DivisionRun& run)
{
    const QString& work = scan.work;
    QList<Piece> pieces;
    qsizetype i = 0;
    while (i < work.size()) {
        if (IsSeparator(work.at(i)) || (run.start >= 0 && i >= run.start && i < run.end)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < work.size() && !IsSeparator(work.at(end)) && end != run.start)
            ++end;
        pieces << Piece{i, end, FieldHint::None, run.start >= 0 && end <= run.start};
        i = end;
    }
    // What a label says holds for the piece after it; an address label also
    // for the rest of its line, up to the next label.
    // The labels come in the order of the text, so one pass over them does.
    FieldHint current = FieldHint::None;
    qsizetype previousEnd = 0;
    qsizetype nextLabel = 0;
    for (Piece& piece : pieces) {
        // The last label before the piece, if only separators stand between.
        qsizetype last = -1;
        while (nextLabel < scan.labels.size() && scan.labels[nextLabel].first <= piece.start) {
            if (scan.labels[nextLabel].first >= previousEnd)
                last = nextLabel;
            ++nextLabel;
        }
        bool labelled = false;
        if (last >= 0) {
            labelled = true;
            for (qsizetype k = scan.labels[last].first; k < piece.start && labelled; ++k)
                labelled = IsSeparator(work.at(k));
            if (labelled)
                current = scan.labels[last].second;
        }
        const bool sameLine =
            !QStringView(work).mid(previousEnd, piece.start - previousEnd).contains(u'\n');
        if (labelled || (current == FieldHint::Address && sameLine))
            piece.hint = current;
        else
            current = FieldHint::None;
        previousEnd = piece.end;
    }
    return pieces;
}

QString TrimSeparators(QString text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    auto trimmed = [](QChar c) { return IsSeparator(c) || c == u'-' || c == u'、'; };
    while (from < to && trimmed(text.at(from)))
        ++from;
    while (to > from && trimmed(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// Where a trailing number in brackets starts ("张三[1234]", "张三（1234）"): a
// shop adds it to the name for its hidden-number service; -1 when none.
qsizetype TagStart(QStringView piece)
{
    if (piece.size() < 3)
        return -1;
    const char16_t close = piece.back().unicode();
    const QChar open = close == u']' ? u'[' : close == u')' ? u'(' : close == u'】' ? u'【' : u'\0';
    const qsizetype at = open.isNull() ? -1 : piece.lastIndexOf(open);
    if (at < 0)
        return -1;
    const QStringView inside = piece.mid(at + 1, piece.size() - at - 2).trimmed();
    if (inside.isEmpty() || inside.size() > 6)
        return -1;
    for (QChar c : inside)
        if (!c.isDigit())
            return -1;
    return at;
}

// A person's name, perhaps with the shop's number behind it.
bool NameLike(QStringView piece, bool needSurname)
{
    const qsizetype tag = TagStart(piece);
    return LooksLikePersonName(tag > 0 ? piece.left(tag).trimmed() : piece, needSurname);
}

// "张三 [1234]": the number in brackets joins the name before it.
void JoinNameTags(QList<Piece>& pieces, QStringView work)
{
    QList<Piece> joined;
    joined.reserve(pieces.size());
    for (const Piece& piece : std::as_const(pieces)) {
        if (!joined.isEmpty() && TagStart(work.mid(piece.start, piece.end - piece.start)) == 0) {
            Piece& before = joined.last();
            const QStringView between = work.mid(before.end, piece.start - before.end);
            if (before.beforeRun == piece.beforeRun && !between.contains(u'\n') &&
                !between.contains(QChar(kTakenOut)) &&
                NameLike(work.mid(before.start, before.end - before.start), false)) {
                before.end = piece.end;
                continue;
            }
        }
        joined << piece;
    }
    pieces = joined;
}

bool EndsHouseNumber(QStringView piece)
{
    return !piece.isEmpty() &&
           (piece.back().isDigit() || QStringView(u"号室栋幢楼层座户").contains(piece.back()));
}

// A name written straight after the house number: "…18号张三".
qsizetype GluedNameStart(QStringView piece)
{
    for (qsizetype i = piece.size() - 1; i > 0; --i) {
        if (!QStringView(u"号室栋幢楼层座户").contains(piece.at(i - 1)))
            continue;
        const QStringView tail = piece.mid(i);
        const bool dotted = tail.contains(u'·');
        return (tail.size() <= 3 || dotted) && LooksLikePersonName(tail, true) ? i : -1;
    }
    return -1;
}

// Which piece is the person: the one after a name label; else a name-like
// piece before the address; else the last piece after it, when it reads as
// a person's name (a name glued behind the house number is split off).
qsizetype ChooseName(QList<Piece>& pieces, QStringView work, bool found)
{
    auto viewOf = [&](const Piece& p) { return work.mid(p.start, p.end - p.start); };
    for (qsizetype i = 0; i < pieces.size(); ++i)
        if (pieces[i].hint == FieldHint::Name)
            return i;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        if (pieces[i].hint == FieldHint::None && (pieces[i].beforeRun || !found) &&
            NameLike(viewOf(pieces[i]), false))
            return i;
    if (!found || pieces.isEmpty() || pieces.last().beforeRun)
        return -1;
    const Piece last = pieces.last(); // a copy: a glued name appends to the list
    // After a complete house number ("…18号 张三") a short name needs no
    // common surname to be one.
    const bool afterNumber = pieces.size() > 1 && !pieces[pieces.size() - 2].beforeRun &&
                             EndsHouseNumber(viewOf(pieces[pieces.size() - 2])) &&
                             viewOf(last).size() <= 3;
    if (last.hint == FieldHint::None && NameLike(viewOf(last), !afterNumber))
        return pieces.size() - 1;
    if (last.hint != FieldHint::None && last.hint != FieldHint::Address)
        return -1;
    const qsizetype glued = GluedNameStart(viewOf(last));
    if (glued <= 0)
        return -1;
    pieces.last().end = last.start + glued;
    pieces << Piece{last.start + glued, last.end, FieldHint::Name, false};
    return pieces.size() - 1;
}

} // namespace

AddressBlock ReadAddressBlock(const QString& text)
{
    AddressBlock block;
    ParsedAddress& result = block.parts;
    const BlockScan scan = ScanBlock(text);
    // A part written twice the same way is one; written two ways it is none.
    auto agreed = [&block](const QStringList& values, const char* field) {
        QStringList differing;
        const QString value = AgreedValue(values, &differing);
        if (!differing.isEmpty()) {
            block.twoWays << AddressBlock::TwoWays{QString::fromLatin1(field), differing};
            block.unused << differing;
        }
        return value;
    };
    block.mobile = agreed(scan.mobiles, "CLIENT_HANDSET_PHONE");
    block.landline = agreed(scan.landlines, "CLIENT_PHONE");
    result.postcode = agreed(scan.postcodes, "CLIENT_POSTCODE");
    result.phone = !block.mobile.isEmpty() ? block.mobile : block.landline;
    block.masked = scan.masked;
    block.unused << scan.masked;

    const DivisionTable& table = DivisionTable::Instance();
    const DivisionRun run = FindDivisions(scan.work, table);
    if (run.province >= 0)
        result.province = table.at(run.province).name;
    if (run.city >= 0)
        result.city = table.at(run.city).name;
    if (run.district >= 0)
        result.district = table.at(run.district).name;

    const bool found = run.start >= 0;
    QList<Piece> pieces = SplitPieces(scan, run);
    JoinNameTags(pieces, scan.work);
    auto textOf = [&](const Piece& p) { return text.mid(p.start, p.end - p.start); };
    const qsizetype name = ChooseName(pieces, scan.work, found);
    if (name >= 0)
        result.name = TrimSeparators(textOf(pieces[name]));

    // The detail: the address pieces after the run (all of them when no
    // division was found), the name and other labelled parts left out.
    QStringList detail;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (i == name)
            continue;
        if ((found && p.beforeRun) || (p.hint != FieldHint::None && p.hint != FieldHint::Address)) {
            block.unused << TrimSeparators(textOf(p));
            if (p.hint == FieldHint::Company && block.company.isEmpty())
                block.company = block.unused.last();
        } else {
            detail << textOf(p);
        }
    }
    result.detail = TrimSeparators(detail.join(QLatin1Char(' ')));
    block.unused.removeAll(QString());
    return block;
}

ParsedAddress ParseAddress(const QString& text)
{
    return ReadAddressBlock(text).parts;
}
