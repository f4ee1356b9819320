#pragma once

#include <QString>

class PageSource;

// Prints every page on the default printer as one job titled `title`.
// False, with the message shown, when there is no printer or it failed.
bool PrintPages(const PageSource& pages, const QString& title);
// Writes every page into one PDF file; false with the reason when it cannot.
// The document's title is the file's name.
bool WritePagesPdf(const PageSource& pages, const QString& path, QString* error);
bool WritePagesPdf(const PageSource& pages, const QString& path, const QString& title,
                   QString* error);
