#pragma once

#include "PdfFonts.h"
#include "PdfSyntax.h"

#include <QHash>
#include <QList>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

class QImage;
class QRawFont;

namespace korvane::pdf {

class TObjects;

// An image as its stream goes into the document: its pixels deflated, and their opacity
// deflated where some are not opaque.
struct TImage {
    int width = 0, height = 0;
    bool gray = false;
    Bytes pixels, opacity;
};

// An image made ready for the document: gray or RGB, its opacity apart.
TImage PreparedImage(const QImage& source, TDeflater& deflater);

// What the pages of a document share, whichever thread paints them: its fonts, with the glyphs
// shown and their texts, and its images, each prepared once and kept until the document writes
// it. Everything here is taken under its lock.
class TShared {
public:
    using ImageKey = std::tuple<qint64, int, int, int, int>; // the image's key and its part

    // The font of a glyph run's font and its number, embedded once; none, with the error, where
    // it cannot be. key: the font's family, style and header, which tell it from others.
    TEmbeddedFont* font(const QRawFont& raw, const QByteArray& key, int& number, QString& error);
    // The glyphs of a run shown in a font; whether any of them stands for no text yet.
    bool use(TEmbeddedFont& font, const QList<quint32>& glyphs);
    void setTexts(TEmbeddedFont& font, const std::map<quint32, QString>& texts);
    // Writes a font with its glyphs shown so far.
    void writeFont(TObjects& objects, int number, int object);

    // The number of an image prepared before; -1 for one not met yet.
    int image(const ImageKey& key);
    // An image prepared: its number, the earlier one where another page prepared it meanwhile.
    int addImage(const ImageKey& key, TImage image);
    // The image prepared, to be written once: it is let go.
    std::unique_ptr<TImage> takeImage(int number);

private:
    std::mutex FMutex;
    std::vector<std::unique_ptr<TEmbeddedFont>> FFonts;
    QHash<QByteArray, int> FFontIndex;
    std::map<ImageKey, int> FImageIndex;
    std::vector<std::unique_ptr<TImage>> FImages; // [number]: prepared, until written
};

} // namespace korvane::pdf
