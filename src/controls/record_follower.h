#pragma once

#include "data/record_set.h"

#include <QHash>
#include <QPointer>

// Which one of several widgets of a kind showing a record set follows it
// now (a borrowing window makes its own the one); forgotten with the
// record set. The record set itself knows no widgets. GUI thread only.
template <class Follower> class RecordFollower
{
public:
    static Follower* of(const TKWQuery* records) { return followers().value(records); }

    static void set(TKWQuery* records, Follower* follower)
    {
        auto& all = followers();
        if (!all.contains(records))
            QObject::connect(records, &QObject::destroyed,
                             [records] { followers().remove(records); });
        all.insert(records, follower);
    }

private:
    static QHash<const TKWQuery*, QPointer<Follower>>& followers()
    {
        // Kept to the end: a record set may go after static objects have.
        static auto* all = new QHash<const TKWQuery*, QPointer<Follower>>;
        return *all;
    }
};
