#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QThreadPool>
#include <future>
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
    QByteArray paintPng(const TSheetDrawing& drawing);

    // A PNG of at most 256 colours of an opaque image: where the image has more, its most common
    // colours are kept as they are and each of the others becomes the nearest of those. A picture
    // of 16 colours or fewer takes 4, 2 or 1 bits a pixel.
    QByteArray fewColourPng(const QImage& image);

private:
    QImage FCanvas;
    struct Encoder;
    std::unique_ptr<Encoder> FEncoder;
};

// The picture files of a streamed workbook's drawings, painted on all the machine's cores while
// the rows go on: each look painted once into a PNG file of a folder that lasts as long as this
// object. Only the painting and compressing run on the other threads.
class TDrawnPictureFiles {
public:
    TDrawnPictureFiles();
    // Waits for the pictures being painted.
    ~TDrawnPictureFiles();
    TDrawnPictureFiles(const TDrawnPictureFiles&) = delete;
    TDrawnPictureFiles& operator=(const TDrawnPictureFiles&) = delete;

    // The path of the drawing's PNG file once it is written; drawings that look alike share one.
    // A failure to paint or write it comes out of the future's get().
    std::shared_future<QString> file(std::shared_ptr<const TSheetDrawing> drawing);
    // How many pictures may be under way at once to keep every core busy.
    int busyLimit() const { return 4 * FPool.maxThreadCount(); }

private:
    QTemporaryDir FFolder;
    QHash<QByteArray, std::shared_future<QString>> FFiles; // by a digest of the drawings' keys
    int FCount = 0;
    QThreadPool FPool; // last, so that it is stopped first
};

} // namespace korvane
