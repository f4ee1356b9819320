// The program's side of the .xls child's stream on any bytes, in pieces of
// any size: a child taken over by a hostile file may send anything. The
// reader never trusts a length, and its outcome is one the program knows.

#include "fuzz_support.h"
#include "sheets/xls_cells.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte sets the piece size, as pipes cut a stream anywhere.
    const size_t piece = 1 + data[0] % 64;
    qint64 cells = 0;
    XlsCellReader reader([&](int row, int column, QString, bool) {
        fuzz::Require(row >= 0 && row < 65536 && column >= 0 && column < 256, "cell out of range");
        return ++cells < 1000;
    });
    for (size_t at = 1; at < size; at += piece) {
        const size_t length = std::min(piece, size - at);
        if (!reader.Feed(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(length))))
            break;
    }
    fuzz::Require(reader.Permille() >= 0 && reader.Permille() <= 1000, "progress out of range");
    const SheetFailure outcome = reader.Outcome();
    fuzz::Require(outcome >= SheetFailure::None && outcome <= SheetFailure::Stopped,
                  "an outcome the child cannot send");
    return 0;
}
