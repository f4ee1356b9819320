#include "import/sheet_reader.h"

std::optional<Sheet> ReadFirstSheet(const QString& path, QString* error)
{
    if (error)
        *error = QStringLiteral("不能读取 ") + path;
    return std::nullopt;
}
