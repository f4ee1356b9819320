#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

// The national divisions at province, prefecture and county level, with the
// ways people write their names, read once from the table compiled into the
// program. Read-only after loading, so any thread may use it.
class DivisionTable
{
public:
    enum class Level { Province, City, District };

    struct Division
    {
        Level level = Level::Province;
        QString code;
        QString name; // the official name: "广东省", "凉山彝族自治州", "南山区"
        int province = -1;
        int city = -1;             // for a district
        bool municipality = false; // 北京市 …: the province is its own city
        bool hasDistricts = false; // a city with county-level divisions below it
    };

    // One way of writing a division: its official name or a short form
    // ("广东", "凉山州", "南山").
    struct NameForm
    {
        QString text;
        int division = -1;
        bool shortForm = false;
    };

    // The table compiled in; empty (and logged) only if the build lost it.
    static const DivisionTable& Instance();

    // Reads the table's text (see scripts/make-divisions).
    explicit DivisionTable(const QString& text);

    const Division& at(int index) const { return m_divisions.at(index); }
    int size() const { return int(m_divisions.size()); }

    // Calls `found` with every name form that `text` starts with, longest first.
    template <typename F> void formsAt(QStringView text, F&& found) const
    {
        if (text.isEmpty())
            return;
        const auto bucket = m_byFirst.constFind(text.front());
        if (bucket == m_byFirst.cend())
            return;
        for (int form : *bucket)
            if (text.startsWith(m_forms.at(form).text))
                found(m_forms.at(form));
    }

    // The divisions of a level that carry this official name.
    QList<int> named(Level level, QStringView name) const;

private:
    void addForm(const QString& text, int division, bool shortForm);

    QList<Division> m_divisions;
    QList<NameForm> m_forms;
    QHash<QChar, QList<int>> m_byFirst; // form indexes, longest first
};
