#pragma once

#include <QPoint>
#include <QSize>
#include <cmath>

// Rounds like the old runtime: to the nearest integer, ties to even. Every
// millimetre value becomes device units through it, one term at a time.
inline int RoundEven(double v)
{
    return int(std::nearbyint(v));
}

// Device units per millimetre of one target, and the conversions both ways.
struct WaybillScale
{
    double x = 1;
    double y = 1;

    // Paper is true size: 25.4 mm to the inch.
    static WaybillScale printer(double dpiX, double dpiY) { return {dpiX / 25.4, dpiY / 25.4}; }
    // The screen divides by 25.0, so the form shows about 1.6 % larger than
    // true size. The stored layouts were placed by eye in the designer at
    // this scale; changing it would move every caption against its picture.
    static WaybillScale screen(double dpiX, double dpiY) { return {dpiX / 25.0, dpiY / 25.0}; }

    int toDeviceX(double mm) const { return RoundEven(mm * x); }
    int toDeviceY(double mm) const { return RoundEven(mm * y); }
    QPoint toDevice(double leftMm, double topMm) const
    {
        return {toDeviceX(leftMm), toDeviceY(topMm)};
    }
    QSize sizeToDevice(double widthMm, double heightMm) const
    {
        return {toDeviceX(widthMm), toDeviceY(heightMm)};
    }
    // Back to whole millimetres (left, top).
    QPoint toWholeMm(QPoint device) const
    {
        return {RoundEven(device.x() / x), RoundEven(device.y() / y)};
    }
};

// Point sizes of a stored FIELD_FONT_SIZE. The printer and the screen's
// value views draw the value: one point smaller on screen, and a size below
// 5 (unreadable, or never set) becomes 9.
inline int PrinterFontSize(double stored)
{
    const int size = RoundEven(stored);
    return size < 5 ? 9 : size;
}
inline int ScreenFontSize(double stored)
{
    const int size = RoundEven(stored - 1);
    return size < 5 ? 9 : size;
}

// The designer's captions show the field's name, not its value, and are
// written back as the size + 1 when moved or restyled; they keep a small
// stored size small (a stored 5 shows at 4) so what the operator set is what
// the next save writes, and only a size below 5 shows at 8.
inline int CaptionPointSize(double stored)
{
    const int size = RoundEven(stored);
    return size < 5 ? 8 : size - 1;
}
inline int StoredFontSize(int captionPointSize)
{
    return captionPointSize + 1;
}
