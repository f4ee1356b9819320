#include "second_desk.h"

#include "data/connection.h"
#include "platform/config.h"

SecondDesk::SecondDesk()
{
    OpenAliasConnection(connection(), config::ReadAlias(kAliasName));
}

SecondDesk::~SecondDesk()
{
    QSqlDatabase::database(connection(), false).close();
    QSqlDatabase::removeDatabase(connection());
}
