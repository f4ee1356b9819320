// The workbook reader on any bytes: .xlsx (a zip of XML parts) and .xls
// (FreeXL) are told apart by their first bytes, as for a real import. A read
// gives a sheet or a reason, never a crash, and the sheet it gives is well
// formed.

#include "fuzz_support.h"
#include "sheets/sheet_reader.h"

#include <cstddef>
#include <cstdint>

// Without an application object the reader looks for its .xls child here:
// this build's, with the sanitizers.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (qEnvironmentVariableIsEmpty("KWFAST_XLS_READER"))
        qputenv("KWFAST_XLS_READER", QByteArray(KWFAST_XLS_READER_BUILT));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fuzz::ScratchFolder() + QStringLiteral("/input.xlsx");
    fuzz::WriteFile(path,
                    QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));

    QString error;
    SheetReadControl control;
    const std::optional<Sheet> sheet = ReadFirstSheet(path, &error, &control);
    fuzz::Require(control.permille.load() >= 0 && control.permille.load() <= 1000,
                  "progress out of range");
    if (!sheet) {
        fuzz::Require(!error.isEmpty(), "a refusal without a reason");
        return 0;
    }
    fuzz::Require(!sheet->columns.isEmpty(), "a sheet without columns");
    const int width = int(sheet->columns.size());
    for (const SheetRow& row : sheet->rows) {
        int last = -1;
        for (const auto& [column, text] : row.cells()) {
            fuzz::Require(column > last && column < width, "cells out of order or too wide");
            fuzz::Require(!text.isEmpty(), "an empty cell kept");
            last = column;
        }
    }
    for (const auto& [row, column] : sheet->longNumbers)
        fuzz::Require(row >= 0 && row < sheet->rows.size() && column >= 0 && column < width,
                      "a long number outside the sheet");
    return 0;
}
