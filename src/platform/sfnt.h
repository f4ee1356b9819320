#pragma once

#include <QByteArray>
#include <QString>

class QRawFont;

// `source` rebuilt as an OpenType font of the family `family` whose text
// printed to PDF reads back as it was typed. Qt's PDF writer gives each
// glyph the lowest code point that maps to it as its text, and none to a
// glyph no code point maps to. So the character map loses the code points
// that only alias a unified ideograph's glyph (the Kangxi radical ⼤ U+2F24
// for 大 U+5927, the radical ⻔ for 门 …), and text of no particular
// language is no longer shaped into glyphs only a substitution reaches (the
// digits of "SF7000000377"). Empty when the font's tables cannot be read.
QByteArray PdfReadableFont(const QRawFont& source, const QString& family);
