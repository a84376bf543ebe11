#include "Barcodes.h"

#include "Exception.h"

#include <QPainter>
#include <zint.h>

namespace korvane {

namespace {

constexpr int Utf8Eci = 26;
constexpr int QrErrorCorrectionM = 2;
// The quiet zones the symbologies ask for: 4 modules around a QR code, 10 beside GS1-128.
constexpr int QrQuietModules = 4;
constexpr int Gs1_128QuietModules = 10;

} // namespace

void TBarcode::TSymbolDeleter::operator()(zint_symbol* symbol) const {
    ZBarcode_Delete(symbol);
}

TBarcode::TBarcode(TBarcodeKind kind, const QString& data)
    : FKind(kind), FSymbol(ZBarcode_Create()) {
    if (!FSymbol)
        throw Exception(QStringLiteral("Не хватает памяти для штрихкода"));
    zint_symbol& symbol = *FSymbol;
    if (kind == TBarcodeKind::QrCode) {
        symbol.symbology = BARCODE_QRCODE;
        // The UTF-8 bytes as they are, with the ECI that says so: without it a scanner guesses
        // the encoding, and guesses a CJK one for a short run of Cyrillic.
        symbol.input_mode = DATA_MODE;
        symbol.eci = Utf8Eci;
        symbol.option_1 = QrErrorCorrectionM;
        FQuiet = QrQuietModules;
    } else {
        symbol.symbology = BARCODE_GS1_128;
        symbol.input_mode = GS1_MODE;
        FQuiet = Gs1_128QuietModules;
    }
    symbol.show_hrt = 0;
    symbol.scale = 0.5f; // a module a unit of the vector
    const QByteArray bytes = data.toUtf8();
    const int result = ZBarcode_Encode_and_Buffer_Vector(
        &symbol, reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), 0);
    if (result >= ZINT_ERROR || !symbol.vector || symbol.width <= 0)
        throw Exception(QStringLiteral("Не удалось построить штрихкод: %1")
                            .arg(QString::fromUtf8(symbol.errtxt)));
    FWidth = symbol.width;
    FHeight = kind == TBarcodeKind::QrCode ? symbol.rows : 0;
}

TBarcode::~TBarcode() = default;
TBarcode::TBarcode(TBarcode&&) noexcept = default;
TBarcode& TBarcode::operator=(TBarcode&&) noexcept = default;

void TBarcode::paint(QPainter& painter, const QPointF& topLeft, double module,
                     double barHeight) const {
    const zint_vector& vector = *FSymbol->vector;
    // A linear code's bars are stretched to the height asked; a 2D code keeps its modules square.
    const double sy = FKind == TBarcodeKind::QrCode ? module : barHeight / vector.height;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const zint_vector_rect* r = vector.rectangles; r; r = r->next) {
        if (r->colour > 0 && r->colour != 7)
            continue; // only the foreground: colour 7 is black, -1 the symbol's own colour
        painter.drawRect(QRectF(topLeft.x() + r->x * module, topLeft.y() + r->y * sy,
                                r->width * module, r->height * sy));
    }
    painter.restore();
}

// Expects digits only, without the check digit itself. For "1234" the sum is 4*3 + 3*1 + 2*3 + 1*1
// = 22, which gives 8.
int Gs1CheckDigit(const QString& digits) {
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int digit = digits[digits.size() - 1 - i].digitValue();
        sum += digit * (i % 2 == 0 ? 3 : 1);
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten, as it is for an empty
    // string.
    return (10 - sum % 10) % 10;
}

} // namespace korvane
