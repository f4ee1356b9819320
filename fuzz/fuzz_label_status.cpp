// A label printer's answer to a status query, whatever the peer sends (a
// confused printer, something else listening on its port): read whole or
// in pieces, it gives the same verdict, ends, and never waits for more than
// any printer sends.

#include "fuzz_support.h"
#include "labels/label_status.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const LabelLanguage language = data[0] & 1 ? LabelLanguage::Zpl : LabelLanguage::Tspl;
    const QByteArray received(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const LabelStatusAnswer whole = ReadLabelStatus(language, received);
    if (whole.outcome == LabelStatusAnswer::Outcome::Answer)
        fuzz::Require(whole.length > 0 && whole.length <= received.size(),
                      "answer longer than what came");
    // Still waiting only for as much as a printer's answer can be.
    if (whole.outcome == LabelStatusAnswer::Outcome::Incomplete)
        fuzz::Require(received.size() <= 4096, "waits on an endless answer");
    // The bytes as they arrive: the first verdict that is not "more" is the
    // verdict of the whole (the answer's trailing line ends may come later;
    // the next answer's reading passes over them).
    for (qsizetype end = 0; end <= received.size(); ++end) {
        const LabelStatusAnswer part = ReadLabelStatus(language, received.left(end));
        if (part.outcome == LabelStatusAnswer::Outcome::Incomplete)
            continue;
        fuzz::Require(part.outcome == whole.outcome && part.problem == whole.problem,
                      "a piece reads otherwise than the whole");
        break;
    }
    return 0;
}
