// The report template reader on any bytes: a template read from a file is
// held to the designer's ranges, whatever the file says, and what it gives
// is written and read back unchanged.

#include "fuzz_support.h"
#include "reports/report_template.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using namespace ReportLimits;

bool Within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

void CheckBand(const ReportBand& band, double widestMm)
{
    fuzz::Require(band.cells.size() <= kMostColumns, "too many cells");
    fuzz::Require(Within(band.heightMm, band.cells.isEmpty() ? 0 : kBandMinMm, kBandMaxMm),
                  "band height out of range", QString::number(band.heightMm));
    for (const ReportCell& cell : band.cells) {
        fuzz::Require(Within(cell.widthMm, kColumnMinMm, widestMm), "cell width out of range",
                      QString::number(cell.widthMm));
        fuzz::Require(Within(cell.fontPoints, kPointsMin, kPointsMax), "font size out of range",
                      QString::number(cell.fontPoints));
    }
}

void CheckReport(const ReportTemplate& report)
{
    fuzz::Require(Within(report.pageMm.width(), kPageMinMm, kPageMaxMm) &&
                      Within(report.pageMm.height(), kPageMinMm, kPageMaxMm),
                  "page size out of range");
    const QMarginsF& m = report.marginsMm;
    for (double margin : {m.left(), m.top(), m.right(), m.bottom()})
        fuzz::Require(Within(margin, 0, kMarginMaxMm), "margin out of range");
    CheckBand(report.title, kTitleMaxMm);
    for (const ReportBand* band : {&report.head, &report.detail, &report.footer})
        CheckBand(*band, kColumnMaxMm);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    std::optional<ReportTemplate> report = ReportFromJson(json, &error);
    if (!report) {
        fuzz::Require(!error.isEmpty(), "a refusal without a reason");
        return 0;
    }
    CheckReport(*report);
    // What the designer does on opening, then what it saves.
    AlignReportColumns(*report);
    CheckReport(*report);
    fuzz::Require(std::isfinite(ReportContentWidthMm(*report)) &&
                      std::isfinite(ReportColumnsWidthMm(*report)),
                  "widths not finite");
    const QByteArray saved = ReportToJson(*report);
    const std::optional<ReportTemplate> again = ReportFromJson(saved, &error);
    fuzz::Require(again.has_value(), "a saved template does not read back", error);
    fuzz::Require(ReportToJson(*again) == saved, "a saved template reads back changed");
    return 0;
}
