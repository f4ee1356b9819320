#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A label printer on 127.0.0.1 for the tests: takes the TSPL or ZPL the
// program sends, turns each label into an image, answers status queries as it
// is told. Its server runs on its own thread (the program under test blocks
// its own while it waits for an answer); every member may be called from any
// thread.
//
// labels() holds every label received in the order they ended (PRINT, ^XZ),
// also those sent while the printer reports a fault, so a test sees what the
// program sent. Images: 1 bit a dot, colour index 1 (black) where a dot
// prints, the label's size in whole dots (TSPL: SIZE at the emulator's dpi,
// 203 dpi being 8 dots a millimetre, so SIZE 4,6 is 812 x 1219 dots and
// SIZE 100 mm,150 mm 800 x 1200; ZPL: ^PW x ^LL; 4 x 6 inches when the stream
// does not say).
class LabelPrinterEmulator
{
public:
    enum class Language { Tspl, Zpl };
    enum class Answer { Ready, PaperOut, HeadOpen, PaperJam, RibbonOut, Paused, Silent };
    struct Label
    {
        QImage image;         // empty when images are not kept
        QByteArray bytes;     // the stream since the label before, kept as images are
        QStringList settings; // in force at the end: "SIZE 4,6", "DENSITY 8", "^PW812", "^PQ1" …
        qint64 lastByteNs;    // SteadyNowNs() when the label's last byte was read
        qint64 length = 0;    // the bytes of its stream, kept or not
    };

    // Listens on 127.0.0.1, on a free port.
    explicit LabelPrinterEmulator(Language language, int dpi = 203);
    ~LabelPrinterEmulator();
    LabelPrinterEmulator(const LabelPrinterEmulator&) = delete;
    LabelPrinterEmulator& operator=(const LabelPrinterEmulator&) = delete;

    quint16 port() const;
    // "tspl://127.0.0.1:PORT?dpi=203&options"; dpi 0: the emulator's.
    QString uri(int dpi = 0, const QString& options = {}) const;

    // Connections opened after the call read with these.
    void setDpi(int dpi);
    // TSC's printers print a BITMAP dot where its bit is 0; some others where it is 1.
    void setTsplSetBitPrints(bool setBitPrints);

    // Status answers from the (afterLabels+1)-th label on: a status query made
    // once `afterLabels` labels have arrived gets this answer, one before gets
    // Ready. ZPL's ~HS has no jam flag: PaperJam answers as paper out. Zebra's
    // newer firmware does not answer ~HS at all while out of paper or ribbon or
    // with the head open: Silent plays that printer.
    void setAnswer(Answer answer, int afterLabels = 0);
    // Off for benchmarks: labels are read and counted, neither images nor bytes kept.
    void setKeepImages(bool keep);

    QList<Label> labels() const;
    int labelCount() const;
    bool waitForLabels(int count, int timeoutMs);
    // Malformed commands, CRC mismatches, bitmaps outside the label, streams
    // cut short …, each with its connection's number ("#1: …").
    QStringList errors() const;
    // Waits until `count` connections in all have been closed by the client and
    // read to their end (so errors() holds what a cut stream left).
    bool waitForClosedConnections(int count, int timeoutMs);

    // The clock of lastByteNs (CLOCK_MONOTONIC, as QElapsedTimer on Linux).
    static qint64 SteadyNowNs();

    struct State; // shared with the server's thread, in the .cpp

private:
    std::unique_ptr<State> m_state;
};
