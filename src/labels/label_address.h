#pragma once

#include <QString>
#include <optional>

enum class LabelLanguage { Tspl, Zpl };
// How the printer finds the start of a label: the gap between labels, a
// black mark on the back, or none (continuous paper cut by length).
enum class LabelMedia { Gap, Mark, Continuous };

// Where a label printer is and how to drive it, written as a URI wherever a
// printer name goes: tspl://HOST[:PORT]?dpi=203&… (raw TCP) or
// tspl:/dev/usb/lp0?dpi=203&… (a device file); zpl: alike.
struct LabelPrinterAddress
{
    LabelLanguage language = LabelLanguage::Tspl;
    QString host; // empty for a device file
    quint16 port = 9100;
    QString device;
    int dpi = 0;
    std::optional<int> darkness;
    std::optional<double> speed; // inches per second
    LabelMedia media = LabelMedia::Gap;
    double gapMm = 3;
    // The bitmap's bits the other way round from the language's usual.
    bool invert = false;
    int timeoutMs = 5000;
    // Off for a printer that never answers a status query.
    bool askStatus = true;

    // The canonical form, read back by ParseLabelPrinterUri as this address.
    QString uri() const;
    // "HOST:PORT" or the device path, for messages.
    QString place() const;
    bool operator==(const LabelPrinterAddress&) const = default;
};

bool IsLabelPrinterUri(const QString& uri);
// nullopt with `reason` (in Chinese, naming the wrong part) when `uri` is
// not a label printer's address.
std::optional<LabelPrinterAddress> ParseLabelPrinterUri(const QString& uri, QString* reason);
