/*
 * Finds, in pasted text, the highest-scoring run of adjacent province, city and county names.
 * Matcher first records every name form starting at each non-separator position, then tries each
 * match as the head of a chain and extends it recursively with matches found after separators and
 * '市辖区', keeping only names whose level descends and agrees with the parents already chosen. Each
 * prefix of each chain is scored and the best kept; FindDivisions turns it into a DivisionRun and
 * fills in parents from the table.
 */
#include "model/division_match.h"

#include "model/address_contacts.h"
#include "model/division_table.h"

#include <QList>
#include <vector>

namespace {

using Level = DivisionTable::Level;

// Half-open span [start, end) of one name form in the text and the division it names.
struct Match
{
    qsizetype start;
    qsizetype end;
    int division;
    bool shortForm;
};

// A chain of matches being extended, and the best one found so far.
struct Chain
{
    qsizetype start = -1;
    qsizetype end = -1;
    int province = -1;
    int city = -1;
    int district = -1;
    // The next name must be of a strictly lower level, so a chain holds at most three names.
    Level last = Level::Province;
    int count = 0;
    int score = 0;
    bool lastShort = false;
    int first = -1; // the first division, for ties
};

// Does the text after a name continue it into a road or a building?
// ("中山路", "中山一路", "天河北路", "南山大道", "中山大学")
bool BeginsRoad(QStringView rest)
{
    // One optional direction character is passed first: for '天河北路' the rest '北路' passes 北, then 路
    // returns true.
    qsizetype i = 0;
    if (i < rest.size() && QStringView(u"东西南北中").contains(rest.at(i)))
        ++i;
    // "中山一路" … "中山八路"; but "二七路" and "二道街" are roads of their own.
    if (i + 1 < rest.size() && QStringView(u"一二三四五六七八九十").contains(rest.at(i)) &&
        rest.at(i + 1) == u'路')
        return true;
    if (i < rest.size() && QStringView(u"路街巷弄道里桥").contains(rest.at(i)))
        return true;
    for (const char16_t* word : {u"大道", u"大街", u"大桥", u"大学", u"大厦", u"中学", u"小学",
                                 u"马路", u"广场", u"公园", u"医院"})
        if (rest.startsWith(QStringView(word)))
            return true;
    return false;
}

class Matcher
{
public:
    Matcher(QStringView text, const DivisionTable& table) : m_text(text), m_table(table)
    {
        m_at.resize(size_t(text.size()) + 1);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (IsSeparator(text.at(i)))
                continue;
            table.formsAt(text.mid(i), [&](const DivisionTable::NameForm& form) {
                m_at[size_t(i)].push_back(
                    Match{i, i + form.text.size(), form.division, form.shortForm});
            });
        }
    }

    Chain best()
    {
        for (const std::vector<Match>& starts : m_at)
            for (const Match& m : starts)
                extend(Chain{}, m);
        return m_best;
    }

private:
    bool fits(const Chain& chain, const DivisionTable::Division& d) const
    {
        // A city must lie in the chain's province; a district in the chain's city, or its province
        // when no city was named; a district that opens a chain fits anywhere.
        if (chain.count > 0 && d.level <= chain.last)
            return false;
        switch (d.level) {
        case Level::Province:
            return true;
        case Level::City:
            return chain.province < 0 || d.province == chain.province;
        case Level::District:
            if (chain.count == 0)
                return true;
            if (chain.city >= 0)
                return d.city == chain.city;
            return chain.province >= 0 && d.province == chain.province;
        }
        return false;
    }

    // The chain is taken by value, so each following match extends its own copy. Each accepted
    // prefix is scored before going deeper: '广东省广州市天河区' is offered at 10, 20 and 30, each plus 1
    // for starting the text.
    void extend(Chain chain, const Match& m)
    {
        const DivisionTable::Division& d = m_table.at(m.division);
        if (!fits(chain, d))
            return;
        // A district alone must be written in full and say more than "城区".
        if (chain.count == 0 && d.level == Level::District && (m.shortForm || d.name.size() < 3))
            return;
        if (m.shortForm && d.level == Level::District && sharesShortForm(chain, m))
            return; // "临夏" in 临夏州 is 临夏市 or 临夏县: not guessed
        if (chain.count == 0) {
            chain.start = m.start;
            chain.first = m.division;
        }
        switch (d.level) {
        case Level::Province:
            chain.province = m.division;
            break;
        case Level::City:
            chain.city = m.division;
            chain.province = d.province;
            break;
        case Level::District:
            chain.district = m.division;
            break;
        }
        chain.end = m.end;
        chain.last = d.level;
        chain.lastShort = m.shortForm;
        chain.score += m.shortForm ? 8 : 10;
        ++chain.count;
        consider(chain);
        qsizetype next = skipFillers(m.end);
        if (next < m_text.size())
            for (const Match& following : m_at[size_t(next)])
                extend(chain, following);
    }

    // Another county of the same city written the same way.
    bool sharesShortForm(const Chain& chain, const Match& m) const
    {
        for (const Match& other : m_at[size_t(m.start)])
            if (other.division != m.division && other.end == m.end &&
                m_table.at(other.division).level == Level::District &&
                fits(chain, m_table.at(other.division)))
                return true;
        return false;
    }

    // Returns the first position past separators and any number of '市辖区', possibly the text's end.
    qsizetype skipFillers(qsizetype at) const
    {
        for (;;) {
            while (at < m_text.size() && IsSeparator(m_text.at(at)))
                ++at;
            if (!m_text.mid(at).startsWith(u"市辖区"))
                return at;
            at += 3;
        }
    }

    void consider(const Chain& chain)
    {
        // Only this chain is dropped; its shorter prefixes were already scored.
        if (chain.lastShort && BeginsRoad(m_text.mid(chain.end)))
            return;
        int score = chain.score;
        // A run that starts a piece beats one inside a word.
        if (chain.start == 0 || IsSeparator(m_text.at(chain.start - 1)))
            score += 1;
        // Ties go to the earlier start, then to the chain whose first name is of higher level.
        // Every chain scores at least 8 against a start of 0, so the tie test never reads the
        // empty m_best.
        const bool better = score > m_bestScore ||
                            (score == m_bestScore &&
                             (chain.start < m_best.start ||
                              (chain.start == m_best.start &&
                               m_table.at(chain.first).level < m_table.at(m_best.first).level)));
        if (better) {
            m_best = chain;
            m_bestScore = score;
        }
    }

    QStringView m_text;
    const DivisionTable& m_table;
    std::vector<std::vector<Match>> m_at;
    Chain m_best;
    int m_bestScore = 0;
};

} // namespace

DivisionRun FindDivisions(QStringView text, const DivisionTable& table)
{
    const Chain chain = Matcher(text, table).best();
    DivisionRun run;
    if (chain.count == 0)
        return run;
    run.start = chain.start;
    run.end = chain.end;
    run.province = chain.province;
    run.city = chain.city;
    run.district = chain.district;
    // A district's own city and province replace the chain's, filling levels the text left out,
    // unless it stands alone and several districts share its name.
    if (run.district >= 0) {
        const DivisionTable::Division& d = table.at(run.district);
        // A county name alone that several cities have says only itself.
        if (chain.count == 1 && table.named(Level::District, d.name).size() > 1)
            return run;
        run.city = d.city;
        run.province = d.province;
    }
    if (run.city < 0 && run.province >= 0 && table.at(run.province).municipality)
        run.city = run.province + 1; // the municipality's own city follows it
    return run;
}
