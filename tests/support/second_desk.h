#pragma once

#include <QString>

// Another desk on the same database: a connection of its own, named
// connection(), for record sets whose DatabaseName is set to it.
class SecondDesk
{
public:
    SecondDesk();
    ~SecondDesk();
    SecondDesk(const SecondDesk&) = delete;
    SecondDesk& operator=(const SecondDesk&) = delete;
    static QString connection() { return QStringLiteral("desk2"); }
};
