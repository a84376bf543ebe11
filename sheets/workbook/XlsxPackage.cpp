/*
 * Gathers the parts of an .xlsx workbook into one zip: pictures as they are met, the workbook-wide
 * parts at the end. Pictures from files and painted drawings share one run of numbers, counted by
 * FMediaKinds, which supplies both part names and content types. A drawing gets its number before
 * its PNG is ready, and the bytes are written later from a queue of futures. The finish call must
 * come last, since it waits for those PNGs and closes the zip. Each sheet part has its own
 * temporary file for deflated rows.
 */
#include "XlsxPackage.h"

#include "Exception.h"
#include "PictureFormat.h"
#include "RegularFile.h"
#include "XlsxParts.h"

#include <QDateTime>
#include <chrono>
#include <zlib.h>

namespace korvane {

using namespace xlsx;

namespace {

constexpr qint64 MaxPictureFileBytes = 256 * 1024 * 1024;

} // namespace

TXlsxPackage::TXlsxPackage(QIODevice& file, const QString& shownName, TZipLimits limits)
    : FZip(file, shownName, limits) {}

TXlsxPackage::~TXlsxPackage() = default;

QByteArray TXlsxPackage::mediaName(int number) const {
    return "media/image" + QByteArray::number(number) + '.' +
           PictureKinds[int(FMediaKinds[size_t(number - 1)])].extension;
}

TXlsxPackage::Media TXlsxPackage::fileMedia(const QString& fileName) {
    const auto known = FFiles.constFind(fileName);
    if (known != FFiles.constEnd())
        return *known;
    const QByteArray bytes = ReadRegularFile(fileName, MaxPictureFileBytes);
    const int kind = pictureKind(bytes);
    if (kind < 0)
        throw Exception(QStringLiteral("Не удалось прочитать рисунок %1").arg(fileName));
    Media media;
    fileResolution(bytes, kind, media.dpiX, media.dpiY);
    // Recorded only after the kind check, so a refused picture takes no number. Numbers start at
    // 1, and mediaName subtracts 1 to find the kind.
    FMediaKinds.push_back(char(kind));
    media.number = int(FMediaKinds.size());
    const QByteArray name = "xl/" + mediaName(media.number);
    if (PictureKinds[kind].compressed)
        FZip.addStored(name, bytes,
                       quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()),
                                     uInt(bytes.size()))));
    else
        FZip.addDeflated(name, bytes);
    return *FFiles.insert(fileName, media);
}

TXlsxPackage::Media TXlsxPackage::drawingMedia(std::shared_ptr<const TSheetDrawing> drawing) {
    TDrawnPictureFiles::Look look = FDrawn.look(std::move(drawing));
    // A look number beyond the end of FLookMedia is a look not met before. After two file
    // pictures, look 1 becomes image3, and a later drawing with the same look gets 3 again without
    // a new part.
    if (size_t(look.number) > FLookMedia.size()) {
        FMediaKinds.push_back(PngKind);
        FLookMedia.push_back(int(FMediaKinds.size()));
        FPainting.push_back({FLookMedia.back(), std::move(look.png)});
        storePainted(false);
    }
    Media media;
    media.number = FLookMedia[size_t(look.number - 1)];
    return media;
}

void TXlsxPackage::storePainted(bool all) {
    while (!FPainting.empty()) {
        Painting& next = FPainting.front();
        const bool ready = next.png.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        // With a busy limit of 4, a fifth queued PNG makes storeDrawing block on the front one;
        // with four or fewer, an unready front ends the pass, even if later ones are ready.
        if (!ready && !all && int(FPainting.size()) <= FDrawn.busyLimit())
            return;
        storeDrawing(next.number, next.png);
        FPainting.pop_front();
    }
}

void TXlsxPackage::storeDrawing(int number, std::future<TDrawnPng>& png) {
    const TDrawnPng painted = png.get();
    FZip.addStored("xl/" + mediaName(number), painted.bytes, painted.crc);
}

int TXlsxPackage::sharedString(const QString& text) {
    // Repeats count as uses too: the texts a, b, a return 0, 1, 0 and leave two strings with three
    // uses.
    ++FSharedUses;
    const auto known = FSharedIndex.constFind(text);
    if (known != FSharedIndex.constEnd())
        return *known;
    FSharedStrings.push_back(text);
    return *FSharedIndex.insert(text, int(FSharedStrings.size()) - 1);
}

void TXlsxPackage::finish(const std::vector<QString>& sheetNames, int activeSheet,
                          const std::vector<bool>& sheetHasDrawing) {
    storePainted(true);
    FZip.addDeflated("xl/workbook.xml", workbookXml(sheetNames, activeSheet));
    const bool shared = !FSharedStrings.empty();
    FZip.addDeflated("xl/_rels/workbook.xml.rels",
                     workbookRelationsXml(int(sheetNames.size()), shared));
    FZip.addDeflated("xl/styles.xml", FStyles.xml());
    if (shared)
        FZip.addDeflated("xl/sharedStrings.xml", sharedStringsXml(FSharedStrings, FSharedUses));
    FZip.addDeflated("[Content_Types].xml", contentTypesXml(FMediaKinds, sheetHasDrawing, shared));
    FZip.addDeflated("_rels/.rels", packageRelationsXml());
    FZip.addDeflated("docProps/app.xml", appPropertiesXml(sheetNames));
    FZip.addDeflated(
        "docProps/core.xml",
        corePropertiesXml(QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1()));
    FZip.finish();
}

TXlsxSheetPart::TXlsxSheetPart(TXlsxPackage& package, int number)
    : FPackage(package), FNumber(number) {
    openTemporary(FRowsFile);
    // The callback captures this, so the part must stay at its address while the deflater can
    // still write.
    FRows = std::make_unique<TDeflater>(
        [this](const char* data, size_t size) { writeFully(FRowsFile, data, qint64(size)); });
}

TXlsxSheetPart::~TXlsxSheetPart() = default;

} // namespace korvane
