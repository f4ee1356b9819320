// kwfast-xls-reader FILE: reads the first worksheet of an .xls file and
// writes its cells to standard output for the program (see
// sheets/xls_cells.h). It runs apart so that a fault of the .xls library on
// a hostile file ends this process only; the bounds below keep such a file
// from taking the machine's memory or time.

#include "sheets/xls_cells.h"
#include "sheets/xls_child.h"

#include <QFile>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

void Limit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

// A reader whose program died would go on alone: it ends with the program
// that started it (whose pid that program passes). The signal comes when the
// thread that started the reader ends, which waits for it to end anyway.
bool EndWithParent()
{
    const char* parent = std::getenv(kXlsParentVariable);
    if (!parent)
        return true;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program may have died before the signal was asked for.
    return getppid() == pid_t(std::strtol(parent, nullptr, 10));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: kwfast-xls-reader FILE\n", stderr);
        return 2;
    }
    if (!EndWithParent())
        return 1;
    // An .xls holds at most 65536 × 256 cells; a real one reads in seconds
    // within a few hundred MB. (The sanitizer reserves address space of its
    // own, far beyond any such bound.)
    if (!kAddressSanitizer)
        Limit(RLIMIT_AS, rlim_t(2) << 30);
    Limit(RLIMIT_CPU, 300);

    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    const SheetFailure outcome = WriteXlsCells(QFile::decodeName(argv[1]), out);
    out.close();
    return outcome == SheetFailure::Stopped ? 1 : 0;
}
