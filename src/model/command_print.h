#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// Printing from the command line (kwfast-print): the records chosen by
// date, status or key, printed one waybill per job by the rules of the
// batch window. The printers in use (CurrentPrinters) take the jobs.
struct CommandPrintRequest
{
    QString courierName; // every record on this courier's layout; empty: its own
    QDate from;          // on the date field of the main list's tree; open when invalid
    QDate to;
    bool printedToo = false; // --all: records already printed are printed again
    QStringList keys;        // CLIENT_RECORD_ID; empty: every record chosen above
    bool dryRun = false;
    QString user; // written as the printing user
};

struct CommandPrintTally
{
    int printed = 0;
    int skipped = 0;
    int failed = 0;
    bool stopped = false;
};

// Why a request cannot run at all (an unknown courier, say); empty when it can.
QString CheckCommandPrint(const CommandPrintRequest& request);

// Prints the chosen records in the order of their keys and tells `line`
// what became of each: "printed KEY COURIER [FILE]", "skipped KEY reason",
// "failed KEY reason" ("would-print" for a dry run, which writes nothing),
// and "note KEY text" before it when the record's 快递名称 became the
// courier asked for. Every key asked for gets its line: one no record has
// fails, a printed one (without printedToo) is skipped. A record is claimed
// on the row as read and counts as printed only once its page exists; one
// another desk printed meanwhile is skipped. Nobody is asked: a reason is a
// statement. `stop` ends the run after the record in hand.
CommandPrintTally RunCommandPrint(const CommandPrintRequest& request,
                                  const std::function<void(const QString&)>& line,
                                  const std::atomic<bool>* stop = nullptr);
