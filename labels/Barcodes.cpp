/*
 * Encodes a text with libzint and draws the resulting vector shapes through a QPainter.
 * PaintBarcode passes the text's UTF-8 bytes to encoded, then scales the returned rectangles to
 * the target area. Gs1CheckDigit stands apart: PaintBarcode does not call it, so the caller puts
 * the check digit into the data.
 */
#include "Barcodes.h"

#include "Exception.h"

#include <QPainter>
#include <algorithm>
#include <memory>
#include <zint.h>

namespace korvane {

namespace {

// Frees the symbol on every way out, exceptions included. Its vector and error text belong to it
// and must not be used afterwards.
struct TSymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using TSymbol = std::unique_ptr<zint_symbol, TSymbolDeleter>;

TSymbol encoded(TBarcodeKind kind, const QByteArray& data) {
    TSymbol symbol(ZBarcode_Create());
    if (!symbol)
        throw Exception(QStringLiteral("Не хватает памяти для штрихкода"));
    if (kind == TBarcodeKind::QrCode) {
        symbol->symbology = BARCODE_QRCODE;
        // The text's UTF-8 bytes as they are: scanners take valid UTF-8 in byte mode as UTF-8.
        symbol->input_mode = DATA_MODE;
        symbol->option_1 = 2; // error correction M
    } else {
        symbol->symbology = BARCODE_GS1_128;
        // In this mode the application identifiers stand in square brackets, which are not encoded
        // themselves.
        symbol->input_mode = GS1_MODE;
    }
    symbol->show_hrt = 0;
    symbol->output_options |= BARCODE_QUIET_ZONES; // the margins scanners need around a code
    const int result = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()),
        0);
    // Lower non-zero results are warnings: the symbol has been built and is used.
    if (result >= ZINT_ERROR)
        throw Exception(QStringLiteral("Не удалось построить штрихкод: %1")
                            .arg(QString::fromUtf8(symbol->errtxt)));
    return symbol;
}

} // namespace

void PaintBarcode(QPainter& painter, const QRectF& rect, TBarcodeKind kind, const QString& data) {
    const TSymbol symbol = encoded(kind, data.toUtf8());
    const zint_vector* vector = symbol->vector;
    // Also keeps the divisions below from dividing by zero.
    if (!vector || vector->width <= 0 || vector->height <= 0)
        throw Exception(QStringLiteral("Не удалось построить штрихкод"));
    // A linear code stretches to the rectangle's height; a 2D code keeps its modules square.
    const double sx = rect.width() / vector->width;
    // A QR code of 50 by 50 units in a rectangle of 100 by 60 gets min(2, 1.2) = 1.2 for both
    // directions. It becomes 60 wide and starts 20 from the left, at the top edge. A linear code
    // fills the whole width, so its offset is 0.
    const double sy = kind == TBarcodeKind::QrCode ? std::min(sx, rect.height() / vector->height)
                                                   : rect.height() / vector->height;
    const double s = kind == TBarcodeKind::QrCode ? sy : sx;
    const QPointF origin(rect.left() + (rect.width() - vector->width * s) / 2, rect.top());
    painter.save();
    // An outline would widen the bars and narrow the gaps between them.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(origin, QSizeF(vector->width * s, vector->height * sy)));
    painter.setBrush(Qt::black);
    for (const zint_vector_rect* r = vector->rectangles; r; r = r->next) {
        if (r->colour > 0 && r->colour != 7)
            continue; // only the foreground: colour 7 is black, -1 the symbol's own colour
        painter.drawRect(
            QRectF(origin.x() + r->x * s, origin.y() + r->y * sy, r->width * s, r->height * sy));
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
