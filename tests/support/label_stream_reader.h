#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// What a label printer reports when it is asked.
struct PrinterCondition
{
    bool paperOut = false;
    bool headOpen = false;
    bool paperJam = false;
    bool ribbonOut = false;
    bool paused = false;
    bool silent = false; // takes the query and never answers
};

// What a reader tells the printer it reads for. Called on the reader's thread.
class LabelSink
{
public:
    virtual ~LabelSink() = default;
    virtual PrinterCondition condition() const = 0;
    virtual bool keepImages() const = 0;
    virtual void send(const QByteArray& answer) = 0;
    virtual void labelMade(const QImage& image, const QByteArray& bytes,
                           const QStringList& settings) = 0;
    virtual void error(const QString& what) = 0;
};

// A label's dots, one bit a dot (colour index 1: printed), and bitmaps put on
// it. Without an image (images not kept) it only checks where the bitmaps fall.
class DotCanvas
{
public:
    enum class Op { Overwrite, Or, Xor };
    // Large enough for any real label at 600 dpi, small enough to allocate.
    static constexpr int kMaxWidthDots = 8192;
    static constexpr int kMaxHeightDots = 16384;
    static bool sizeAllowed(qint64 widthDots, qint64 heightDots);

    DotCanvas() = default;
    DotCanvas(int widthDots, int heightDots, bool withImage);
    int width() const { return m_width; }
    int height() const { return m_height; }
    const QImage& image() const { return m_image; }
    void clear();

    // Rows of `widthBytes` bytes, leftmost dot in the high bit; a dot prints
    // where its bit equals `printedBit`. Returns the number of printed dots that
    // fell outside the label (clipped).
    qint64 draw(int xDots, int yDots, int widthBytes, const QByteArray& rows, Op op,
                bool printedBit);

private:
    int m_width = 0;
    int m_height = 0;
    QImage m_image;
};

// One connection's byte stream, read in whatever pieces it arrives.
class LabelStreamReader
{
public:
    explicit LabelStreamReader(LabelSink& sink) : m_sink(sink) {}
    virtual ~LabelStreamReader() = default;
    LabelStreamReader(const LabelStreamReader&) = delete;
    LabelStreamReader& operator=(const LabelStreamReader&) = delete;

    void feed(const QByteArray& chunk);
    // The connection closed: whatever is unfinished is an error.
    virtual void finish() = 0;
    // How many bytes the label made last took, kept or not.
    qint64 lastLabelLength() const { return m_lastLength; }

protected:
    virtual void consume(const QByteArray& chunk) = 0;
    // A label ends with the current chunk's byte before its last `unreadAfter`.
    void makeLabel(const QImage& image, const QStringList& settings, qsizetype unreadAfter);
    LabelSink& m_sink;

private:
    QByteArray m_bytes; // since the last label, when images are kept
    bool m_bytesDropped = false;
    qint64 m_counted = 0; // bytes since the last label
    qint64 m_lastLength = 0;
};

// A length as the whole dots of a head of `dpi`: a "203 dpi" head has 8 dots a
// millimetre (203.2 dpi), so 100 mm are 800 dots and 6 inches 1219, whichever
// way a program counts them.
qint64 HeadDots(double inches, int dpi);

// Numbers read strictly: the whole text, nothing else.
bool ReadInt(const QByteArray& text, qint64* value);
