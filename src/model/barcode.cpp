#include "model/barcode.h"

#include <zint.h>

#include <memory>

namespace {

int zintSymbology(Symbology symbology)
{
    switch (symbology) {
    case Symbology::Code128:
        return BARCODE_CODE128;
    case Symbology::QrCode:
        return BARCODE_QRCODE;
    case Symbology::DataMatrix:
        return BARCODE_DATAMATRIX;
    case Symbology::Pdf417:
        return BARCODE_PDF417;
    }
    return BARCODE_CODE128;
}

QString symbologyName(Symbology symbology)
{
    switch (symbology) {
    case Symbology::Code128:
        return QStringLiteral("Code 128");
    case Symbology::QrCode:
        return QStringLiteral("QR 码");
    case Symbology::DataMatrix:
        return QStringLiteral("Data Matrix");
    case Symbology::Pdf417:
        return QStringLiteral("PDF417");
    }
    return {};
}

// The operator's words for what libzint refused: its own texts are English
// and name error numbers.
QString encodeError(Symbology symbology, const QString& value, int result)
{
    const QString name = symbologyName(symbology);
    switch (result) {
    case ZINT_ERROR_TOO_LONG:
        return QStringLiteral("内容太长（%1个字符），%2放不下").arg(value.size()).arg(name);
    case ZINT_ERROR_INVALID_DATA:
        if (symbology == Symbology::Code128) {
            // Code 128 takes ISO 8859-1: name the first character it cannot.
            for (const char32_t ch : value.toUcs4())
                if (ch > 0xFF)
                    return QStringLiteral("Code 128 只能编码数字、英文字母和西文符号，不能编码“%1”")
                        .arg(QString::fromUcs4(&ch, 1));
        }
        return QStringLiteral("含有%1不能编码的字符").arg(name);
    case ZINT_ERROR_MEMORY:
        return QStringLiteral("内存不足");
    default:
        return QStringLiteral("%1不能编码这个内容（错误 %2）").arg(name).arg(result);
    }
}

struct SymbolDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

BarcodeSymbol EncodeBarcode(Symbology symbology, const QString& value)
{
    BarcodeSymbol out;
    if (value.isEmpty()) {
        out.error = QStringLiteral("没有内容");
        return out;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        out.error = QStringLiteral("内存不足");
        return out;
    }
    symbol->symbology = zintSymbology(symbology);
    symbol->input_mode = UNICODE_MODE;
    symbol->output_options |= BARCODE_QUIET_ZONES;
    // The text under a linear symbol is ours, in the item's font.
    symbol->show_hrt = 0;
    const QByteArray data = value.toUtf8();
    int result = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                 int(data.size()));
    if (result < ZINT_ERROR)
        result = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (result >= ZINT_ERROR || !symbol->vector) {
        out.error = encodeError(symbology, value, result < ZINT_ERROR ? ZINT_ERROR_MEMORY : result);
        return out;
    }
    // Zint's vector units are two to a module at scale 1.
    constexpr double kUnitsPerModule = 2;
    out.widthModules = symbol->vector->width / kUnitsPerModule;
    out.heightModules = symbol->vector->height / kUnitsPerModule;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
        // Colour -1 is the foreground; a white rectangle only clears.
        if (r->colour != -1)
            continue;
        out.bars << QRectF(r->x / kUnitsPerModule, r->y / kUnitsPerModule,
                           r->width / kUnitsPerModule, r->height / kUnitsPerModule);
    }
    return out;
}

QString BarcodeFailureText(const WaybillField& field, const QString& value, const QString& error)
{
    const QString name = field.displayName.isEmpty() ? field.fieldName : field.displayName;
    return QStringLiteral("%1无法生成条码: %2（%3）")
        .arg(name, value.isEmpty() ? QStringLiteral("空") : value, error);
}

QString BarcodeSampleValue(Symbology)
{
    // Every symbology offered takes it: letters and digits of Latin-1.
    return QStringLiteral("SF1234567890");
}
