#pragma once

#include "label_stream_reader.h"

#include <QList>
#include <QPair>

// TSPL as a TSC-compatible printer reads it: one command a line (CRLF or LF),
// BITMAP followed by its raw rows, PRINT makes the label, <ESC>!? answered at
// once with the status byte wherever it falls between commands.
class TsplReader : public LabelStreamReader
{
public:
    // `setBitPrints`: a BITMAP dot prints where its bit is 1 (TSC's printers
    // print where it is 0).
    TsplReader(LabelSink& sink, int dpi, bool setBitPrints);
    void finish() override;

    // The status byte: bit 0 head open, 1 paper jam, 2 paper out, 3 ribbon out, 4 pause.
    static char statusByte(const PrinterCondition& condition);

protected:
    void consume(const QByteArray& chunk) override;

private:
    void escape(char code);
    void command(const QByteArray& line, qsizetype unreadAfter);
    bool size(const QByteArray& parameters);
    void beginBitmap(const QByteArray& header);
    void endBitmap();
    void print(const QByteArray& parameters, qsizetype unreadAfter);
    void keepSetting(const QByteArray& name, const QByteArray& line);
    DotCanvas& canvas();

    int m_dpi;
    bool m_setBitPrints;
    QByteArray m_line;
    bool m_lineTooLong = false;
    QByteArray m_escape; // an <ESC> sequence not yet complete
    int m_widthDots;
    int m_heightDots;
    int m_referenceX = 0;
    int m_referenceY = 0;
    DotCanvas m_canvas;
    bool m_canvasReady = false;
    QList<QPair<QByteArray, QString>> m_settings; // by command, in the order first sent

    struct Bitmap
    {
        QByteArray header;
        int x = 0;
        int y = 0;
        int widthBytes = 0;
        int mode = 0;
        qint64 remaining = 0; // bytes still to come
        bool kept = false;    // too large ones are only counted off
        QByteArray rows;
    };
    bool m_inBitmap = false;
    Bitmap m_bitmap;
};
