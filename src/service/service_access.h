#pragma once

#include <QString>
#include <QStringList>

class QHttpServerRequest;

// Who may use the print service: a program holding the desk's token, from
// a page whose Origin the desk allowed (if it is a page at all).

// The token in $KWFAST_HOME/service.token, made (owner-only, random) when
// there is none; empty with `error` when it cannot be read or made.
QString ServiceToken(QString* error);

// Why `request` may not be served: no token or a wrong one, or an Origin
// not in `origins`; empty when it may.
QString RefusalOf(const QHttpServerRequest& request, const QString& token,
                  const QStringList& origins);
