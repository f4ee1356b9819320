#pragma once

#include <QList>
#include <QString>
#include <algorithm>

// The order in which a list of `count` rows is looked at: "forwards",
// "backwards", "from the middle" (to the end, then from the top), or
// "both ways" (up from the middle, then down from it).
inline QList<int> VisitOrder(const QString& pattern, int count)
{
    QList<int> order;
    for (int i = 0; i < count; ++i)
        order << i;
    if (pattern == QLatin1String("backwards"))
        std::reverse(order.begin(), order.end());
    else if (pattern == QLatin1String("from the middle"))
        std::rotate(order.begin(), order.begin() + count / 2, order.end());
    else if (pattern == QLatin1String("both ways"))
        std::reverse(order.begin(), order.begin() + count / 2);
    return order;
}
