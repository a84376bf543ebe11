#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <memory>

namespace korvane {

class TSheetDrawing;

// The picture files of a workbook's drawings: each drawing painted on white and kept as a PNG of
// at most 256 colours. Drawings that look alike (the same key) are painted once. The canvas and
// the compressor's memory serve one drawing after the other, so that a workbook of thousands of
// drawings takes no more time for each than the painting and compressing itself.
class TDrawnPictures {
public:
    TDrawnPictures();
    ~TDrawnPictures();
    TDrawnPictures(const TDrawnPictures&) = delete;
    TDrawnPictures& operator=(const TDrawnPictures&) = delete;

    // The PNG file of the drawing; it tells no resolution, so it is shown at 96 dpi.
    const QByteArray& png(const TSheetDrawing& drawing);

    // A PNG of at most 256 colours of an opaque image: where the image has more, its most common
    // colours are kept as they are and each of the others becomes the nearest of those.
    QByteArray fewColourPng(const QImage& image);

private:
    QHash<QString, QByteArray> FFiles; // by the drawings' keys
    QImage FCanvas;
    struct Encoder;
    std::unique_ptr<Encoder> FEncoder;
};
} // namespace korvane
