/*
 * Turns images into deflated pixel and opacity streams, and keeps the fonts and images that a
 * document's pages share. An index maps a key to a number, which is the entry's place in its
 * vector, so entries are appended and not removed or reordered. TShared's methods hold one mutex
 * for their whole body and don't call each other, as it is not recursive. Preparing an image takes
 * no lock and works with the caller's deflater.
 */
#include "PdfShared.h"
#include "PdfObjects.h"

#include <QImage>
#include <QRawFont>

namespace korvane::pdf {

TImage PreparedImage(const QImage& source, TDeflater& deflater) {
    TImage prepared;
    prepared.gray = source.allGray();
    const QImage image =
        source.convertToFormat(prepared.gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int width = prepared.width = image.width();
    const int height = prepared.height = image.height();
    const size_t row = size_t(width) * (prepared.gray ? 1 : 3);
    Bytes pixels;
    pixels.reserve(row * size_t(height));
    // Scan lines are padded to a multiple of four bytes, so only the row's own bytes are copied:
    // 15 of 16 for an RGB row 5 pixels wide.
    for (int y = 0; y < height; ++y)
        pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), row);
    if (source.hasAlphaChannel()) {
        const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
        Bytes opacity;
        bool opaque = true;
        for (int y = 0; y < height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                opacity += char(qAlpha(line[x]));
                opaque = opaque && qAlpha(line[x]) == 255;
            }
        }
        // Opacity stays empty when every alpha is 255. The assignment copies the deflater's own
        // buffer, which deflating the pixels then overwrites.
        if (!opaque)
            prepared.opacity = deflater.deflate(opacity.data(), opacity.size());
    }
    prepared.pixels = deflater.deflate(pixels.data(), pixels.size());
    return prepared;
}

TEmbeddedFont* TShared::font(const QRawFont& raw, const QByteArray& key, int& number,
                             QString& error) {
    const std::lock_guard lock(FMutex);
    auto found = FFontIndex.constFind(key);
    if (found == FFontIndex.constEnd()) {
        std::unique_ptr<TEmbeddedFont> font = TEmbeddedFont::from(raw, error);
        // A failure is not indexed: the same key is tried again at the next call, and number is
        // left as it was.
        if (!font)
            return nullptr;
        // The vector holds pointers, so fonts handed out earlier don't move when it grows.
        FFonts.push_back(std::move(font));
        found = FFontIndex.insert(key, int(FFonts.size()) - 1);
    }
    number = *found;
    return FFonts[size_t(number)].get();
}

bool TShared::use(TEmbeddedFont& font, const QList<quint32>& glyphs) {
    const std::lock_guard lock(FMutex);
    bool untold = false;
    for (const quint32 glyph : glyphs) {
        // An index past the font's glyph count is neither marked as used nor counted as untold.
        if (glyph < quint32(font.glyphs())) {
            font.use(glyph);
            untold = untold || !font.knowsText(glyph);
        }
    }
    return untold;
}

void TShared::setTexts(TEmbeddedFont& font, const std::map<quint32, QString>& texts) {
    const std::lock_guard lock(FMutex);
    for (const auto& [glyph, text] : texts)
        font.setText(glyph, text);
}

void TShared::writeFont(TObjects& objects, int number, int object) {
    const std::lock_guard lock(FMutex);
    FFonts[size_t(number)]->write(objects, object);
}

int TShared::image(const ImageKey& key) {
    const std::lock_guard lock(FMutex);
    const auto found = FImageIndex.find(key);
    return found == FImageIndex.end() ? -1 : found->second;
}

int TShared::addImage(const ImageKey& key, TImage image) {
    const std::lock_guard lock(FMutex);
    // With 3 images kept, a new key gets number 3; a known key keeps its number and the image
    // passed in is dropped.
    const auto [found, added] = FImageIndex.emplace(key, int(FImages.size()));
    if (added)
        FImages.push_back(std::make_unique<TImage>(std::move(image)));
    return found->second;
}

std::unique_ptr<TImage> TShared::takeImage(int number) {
    const std::lock_guard lock(FMutex);
    // The emptied slot and its key stay, so other numbers still hold; taking the same number again
    // gives null.
    return std::move(FImages[size_t(number)]);
}

} // namespace korvane::pdf
