#include "data/sqlite_functions.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

namespace {

QList<uint> folded(const unsigned char* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text)).toCaseFolded().toUcs4();
}

// % any run, _ one character, `escape` takes the next character as it is.
// Backtracks only to the last %, so the work stays linear in practice.
bool matches(const QList<uint>& pattern, const QList<uint>& text, uint escape)
{
    qsizetype p = 0, t = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const uint c = pattern[p];
            if (c == uint('%')) {
                starP = ++p;
                starT = t;
                continue;
            }
            if (c == escape && escape != 0 && p + 1 < pattern.size()) {
                if (pattern[p + 1] == text[t]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (c == uint('_') || c == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP < 0)
            return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == uint('%'))
        ++p;
    return p == pattern.size();
}

void like(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // like(pattern, text[, escape]); NULL in, NULL out.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return sqlite3_result_null(context);
    uint escape = 0;
    if (argc == 3) {
        const QList<uint> e = folded(sqlite3_value_text(argv[2]));
        if (e.size() != 1)
            return sqlite3_result_error(context, "ESCAPE expression must be a single character",
                                        -1);
        escape = e.front();
    }
    sqlite3_result_int(context, matches(folded(sqlite3_value_text(argv[0])),
                                        folded(sqlite3_value_text(argv[1])), escape));
}

} // namespace

void InstallUnicodeLike(QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    auto* sqlite = *static_cast<sqlite3* const*>(handle.data());
    if (!sqlite)
        return;
    for (int args : {2, 3})
        sqlite3_create_function_v2(sqlite, "like", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, like, nullptr, nullptr, nullptr);
}
