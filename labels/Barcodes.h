#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace korvane {

// The codes a pallet label carries, drawn as vector shapes by libzint's encoders, so that they
// stay sharp at any print resolution.
enum class TBarcodeKind {
    QrCode, // 2D code of a text, its UTF-8 bytes in byte mode
    Gs1_128 // GS1-128 of element strings written "[00]123..."
};

// Paints the code of the data into the rectangle, as large as it fits without distortion, its
// modules black on white with the quiet zone the symbology needs. Throws with the encoder's
// message when the data cannot be encoded.
void PaintBarcode(QPainter& painter, const QRectF& rect, TBarcodeKind kind, const QString& data);

// The GS1 check digit of a string of digits (mod 10, weights 3 and 1 from the right).
int Gs1CheckDigit(const QString& digits);

} // namespace korvane
