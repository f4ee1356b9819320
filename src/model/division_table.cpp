/*
 * Builds the division list from tab-separated lines and indexes every way of writing each name. A
 * line holds a kind letter P, C or D, a code, a name and, for a province, an optional M; cities
 * attach to the latest province and districts to the latest city, so cities follow their province
 * and districts their city. Official names and short forms are then bucketed by first character,
 * longest first, as formsAt expects.
 */
#include "model/division_table.h"

#include "model/division_names.h"

#include <QFile>
#include <QtDebug>
#include <algorithm>

const DivisionTable& DivisionTable::Instance()
{
    // Built on first use; an unreadable resource gives an empty table instead of failing.
    static const DivisionTable table([] {
        QFile file(QStringLiteral(":/divisions/divisions.tsv"));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("the division table is missing from the program");
            return QString();
        }
        return QString::fromUtf8(file.readAll());
    }());
    return table;
}

DivisionTable::DivisionTable(const QString& text)
{
    int province = -1;
    int city = -1;
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#'))
            continue;
        const QList<QStringView> cells = line.split(u'\t');
        // Cities before any province and districts before any city are skipped too.
        if (cells.size() < 3 || cells[0].size() != 1)
            continue;
        Division d;
        d.code = cells[1].toString();
        d.name = cells[2].trimmed().toString();
        const int index = int(m_divisions.size());
        switch (cells[0].front().unicode()) {
        case 'P':
            d.level = Level::Province;
            d.province = province = index;
            d.municipality = cells.size() > 3 && cells[3] == u"M";
            m_divisions << d;
            // Districts listed straight under a province are dropped, except under a municipality,
            // whose own city takes them.
            city = -1;
            if (d.municipality) {
                // The municipality is also its own city, so "北京市北京市海淀区"
                // and "北京海淀区" both read.
                Division self = d;
                self.level = Level::City;
                // Placed at index + 1, which FindDivisions relies on.
                self.city = city = index + 1;
                m_divisions << self;
            }
            break;
        case 'C':
            if (province < 0)
                continue;
            d.level = Level::City;
            d.province = province;
            d.city = city = index;
            m_divisions << d;
            break;
        case 'D':
            if (city < 0)
                continue;
            d.level = Level::District;
            d.province = province;
            d.city = city;
            m_divisions[city].hasDistricts = true;
            m_divisions << d;
            break;
        default:
            continue;
        }
    }
    for (int i = 0; i < size(); ++i) {
        const Division& d = m_divisions.at(i);
        addForm(d.name, i, false);
        const QStringList shortForms = d.level == Level::Province ? ProvinceShortForms(d.name)
                                       : d.level == Level::City   ? CityShortForms(d.name)
                                                                  : DistrictShortForms(d.name);
        for (const QString& form : shortForms)
            addForm(form, i, true);
    }
    // The stable sort keeps forms of equal length in the order they were added.
    for (QList<int>& bucket : m_byFirst)
        std::stable_sort(bucket.begin(), bucket.end(), [this](int a, int b) {
            return m_forms.at(a).text.size() > m_forms.at(b).text.size();
        });
}

void DivisionTable::addForm(const QString& text, int division, bool shortForm)
{
    m_byFirst[text.front()] << int(m_forms.size());
    m_forms << NameForm{text, division, shortForm};
}

QList<int> DivisionTable::named(Level level, QStringView name) const
{
    QList<int> found;
    formsAt(name, [&](const NameForm& form) {
        const Division& d = m_divisions.at(form.division);
        // Only official names of exactly this length count, not longer names starting with it.
        if (!form.shortForm && d.level == level && form.text.size() == name.size())
            found << form.division;
    });
    return found;
}
