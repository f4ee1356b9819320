#pragma once

#include "label_stream_reader.h"

#include <QList>
#include <QPair>

// ZPL II as a Zebra-compatible printer reads it: ^XA … ^XZ formats whose
// ^GFA graphics (ASCII hex, compressed hex, :B64: or :Z64:) make the label
// (^PW x ^LL dots, set bit = dot printed), ~HS answered at once with the
// three status strings. Commands that do not place dots are ignored.
class ZplReader : public LabelStreamReader
{
public:
    ZplReader(LabelSink& sink, int dpi);
    void finish() override;

    // The three ~HS strings for a printer in this condition.
    static QByteArray hostStatus(const PrinterCondition& condition, int labelLengthDots,
                                 bool formatInProgress);
    // CRC-16/CCITT (polynomial 0x1021, initial 0) as ZB64 data carries it.
    static quint16 crc16(const QByteArray& data);

protected:
    void consume(const QByteArray& chunk) override;

private:
    void command(char prefix, const QByteArray& name, const QByteArray& parameters,
                 qsizetype unreadAfter);
    void graphicField(const QByteArray& parameters);
    void endFormat(qsizetype unreadAfter);
    void keepSetting(const QByteArray& name, const QByteArray& parameters, bool perFormat);

    QByteArray m_pending;     // bytes of a command not yet complete
    qsizetype m_searched = 0; // of them, searched for the next command already
    bool m_inFormat = false;
    int m_widthDots;
    int m_lengthDots;
    int m_homeX = 0;
    int m_homeY = 0;
    int m_fieldX = 0;
    int m_fieldY = 0;
    // ^PW, ~SD … stay for the next formats; ^PQ is the format's own.
    QList<QPair<QByteArray, QString>> m_settings;
    QList<QPair<QByteArray, QString>> m_formatSettings;

    struct Graphic
    {
        int x = 0;
        int y = 0;
        int widthBytes = 0;
        QByteArray rows;
        QString command;
    };
    QList<Graphic> m_graphics;
    qint64 m_graphicBytes = 0;
};

// Zebra's compressed ASCII hex (G–Y, g–z repeat counts; ',' '!' ':' row
// shorthands) as bytes: `rowBytes` a row, at most `limit` bytes.
bool DecodeZplHex(const QByteArray& text, int rowBytes, qint64 limit, QByteArray* bytes,
                  QString* why);
