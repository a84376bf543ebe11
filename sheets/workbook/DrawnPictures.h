#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QThreadPool>
#include <future>
#include <memory>

namespace korvane {

class TSheetDrawing;

// Paints the drawing into the canvas as a workbook's picture of it: the canvas made the size of
// the picture, white, the drawing scaled from its own units, its texts without smoothing, so that
// the picture holds the drawing's few colours and no shades between them.
void PaintDrawingPicture(const TSheetDrawing& drawing, QImage& canvas);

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

// A drawing's PNG and its CRC-32, as a zip entry stores it.
struct TDrawnPng {
    QByteArray bytes;
    quint32 crc = 0;
};

// The pictures of a workbook's drawings, painted on all the machine's cores while the rows go
// on: each look painted once into a PNG held in memory until the workbook takes it. Only the
// painting, compressing and CRC run on the other threads.
class TDrawnPictureFiles {
public:
    // painters: the threads that paint; 0 for one a core of the machine.
    explicit TDrawnPictureFiles(int painters = 0);
    // Waits for the pictures being painted.
    ~TDrawnPictureFiles();
    TDrawnPictureFiles(const TDrawnPictureFiles&) = delete;
    TDrawnPictureFiles& operator=(const TDrawnPictureFiles&) = delete;

    // A drawing's look: its number (from 1, in the order first asked for; drawings that look
    // alike share one) and, the first time the look is asked for, its PNG to come. A failure to
    // paint it comes out of the future's get().
    struct Look {
        int number = 0;
        std::future<TDrawnPng> png; // valid only for a look not asked for before
    };
    Look look(std::shared_ptr<const TSheetDrawing> drawing);
    // How many pictures may be under way at once to keep every core busy: the caller takes
    // the PNGs as they come and waits for them past this many.
    int busyLimit() const { return 4 * FPool.maxThreadCount(); }

private:
    QHash<QByteArray, int> FLooks; // by a digest of the drawings' keys
    QThreadPool FPool;             // last, so that it is stopped first
};

} // namespace korvane
