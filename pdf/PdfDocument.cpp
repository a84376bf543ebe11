/*
 * Writes a PDF file page by page and serves as a paint device for it. Pages come in two ways:
 * painted on the document itself, through the engine of FStraight, or painted on a separate
 * TPdfPage, whose take() gives a finished page for addPage. TWriter turns each page into objects
 * at once and keeps only object numbers, while fonts, the page tree and the catalog wait for
 * finish. Fonts and images live in TShared, which the engines and the writer use together, so
 * pages can share them. Creator and title must be set before finish.
 */
#include "PdfDocument.h"
#include "PdfObjects.h"
#include "PdfPaintEngine.h"
#include "PdfShared.h"

#include <QDateTime>
#include <QFileDevice>
#include <QHash>
#include <QIODevice>
#include <climits>

namespace korvane {

using namespace pdf;

namespace {

constexpr double PointsPerInch = 72;

} // namespace

// The document's file: its objects written in the order of its pages, whichever thread painted
// them, so that the same pages make the same bytes.
class TPdfDocument::TWriter {
public:
    TWriter(QIODevice& out, const QSizeF& paper, TShared& shared)
        : FOut(out), FObjects(out), FPaper(paper), FShared(shared) {}

    // The document's information, set through it.
    QString FCreator, FTitle;

    // True once finish has run, whether or not it succeeded.
    bool ended() const { return FEnded; }
    // The first failure.
    const QString& error() const { return FObjects.error(); }

    // A page painted with an error fails the whole document. After a failure or after the end,
    // further pages are dropped silently, and error() or ended() tells why.
    void addPage(TPdfPaintedPage page) {
        if (!page.error.isEmpty())
            FObjects.fail(page.error);
        if (!error().isEmpty() || FEnded)
            return;
        start();
        // A page's resources name the document's fonts and images by the page's own numbers;
        // pages that show the same share them.
        Bytes resources = "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font <<";
        // Looking up an image may write whole objects to the file. The resources are therefore
        // gathered in memory and written only after the last name is resolved.
        appendNames(resources, " /F", page.fonts, [this](int font) { return fontObject(font); });
        resources += " >> /XObject <<";
        appendNames(resources, " /Im", page.images,
                    [this](int image) { return imageObject(image); });
        resources += " >> >>";
        // Compared with the page before only: a run of pages with equal resources shares one
        // object, but returning to an earlier set writes it again.
        if (resources != FResources) {
            FResourcesObject = FObjects.allocate();
            FObjects.writeObject(FResourcesObject, resources);
            FResources = std::move(resources);
        }
        const int contents = FObjects.allocate(), object = FObjects.allocate();
        FObjects.writeDeflated(contents, Bytes(), page.contents);
        Bytes d = "<< /Type /Page /Parent ";
        appendInt(d, FPageTree);
        d += " 0 R /MediaBox [0 0 ";
        appendNumber(d, FPaper.width());
        d += ' ';
        appendNumber(d, FPaper.height());
        d += "] /Resources ";
        appendInt(d, FResourcesObject);
        d += " 0 R /Contents ";
        appendInt(d, contents);
        d += " 0 R >>";
        FObjects.writeObject(object, d);
        // The order of these numbers is the order of the pages in the document.
        FPages.push_back(object);
        // The page is in the file, not only in the device's buffer, once the next one begins.
        if (auto* file = qobject_cast<QFileDevice*>(&FOut); file && !file->flush())
            FObjects.fail(
                QStringLiteral("Не удалось записать документ PDF: %1").arg(file->errorString()));
    }

    // May be called again: the end is written once, and later calls only report the outcome. A
    // document without pages still gets its start and an empty page tree.
    bool finish() {
        if (!FEnded) {
            start();
            FEnded = true;
            // Fonts wait until here because a later page may show more glyphs of the same font,
            // and the subset must hold them all.
            for (const int font : FFonts)
                FShared.writeFont(FObjects, font, FFontObjects.value(font));
            writeEnd();
        }
        return error().isEmpty();
    }

private:
    // Runs with the first page or, without any, at the end. The page tree gets its number now
    // because each page names it as its parent long before it is written.
    void start() {
        if (FStarted)
            return;
        FStarted = true;
        FObjects.start();
        FCatalog = FObjects.allocate();
        FPageTree = FObjects.allocate();
    }

    // A page's names of the document's fonts or images and their objects: the prefix and the
    // page's number of each.
    template <class ObjectOf>
    static void appendNames(Bytes& d, const char* prefix, const std::vector<int>& numbers,
                            ObjectOf objectOf) {
        // The name is the position in the page's list, not the document's number: fonts 7 and 3
        // with objects 12 and 9 become /F0 12 0 R /F1 9 0 R. The page's contents must count them
        // the same way.
        for (size_t i = 0; i < numbers.size(); ++i) {
            d += prefix;
            appendInt(d, qint64(i));
            d += ' ';
            appendInt(d, objectOf(numbers[i]));
            d += " 0 R";
        }
    }

    // A font's object, numbered when a page first shows it; the font is written at the end.
    int fontObject(int font) {
        auto found = FFontObjects.constFind(font);
        if (found == FFontObjects.constEnd()) {
            FFonts.push_back(font);
            found = FFontObjects.insert(font, FObjects.allocate());
        }
        return *found;
    }

    // An image's object, written when a page first shows it.
    int imageObject(int image) {
        const auto found = FImageObjects.constFind(image);
        if (found != FImageObjects.constEnd())
            return *found;
        // The lookup above sees to it that an image is taken from the shared store once. The
        // writer then owns it and frees its pixels on return; later pages need just the object
        // number.
        const std::unique_ptr<TImage> prepared = FShared.takeImage(image);
        int mask = 0;
        // The opacity becomes an image of its own, gray whatever the picture is, and goes first so
        // that the picture can name it. A mask of 0 means there is none.
        if (!prepared->opacity.empty()) {
            mask = FObjects.allocate();
            FObjects.writeDeflated(mask, imageDictionary(*prepared, true, 0), prepared->opacity);
        }
        const int object = FObjects.allocate();
        FObjects.writeDeflated(object, imageDictionary(*prepared, prepared->gray, mask),
                               prepared->pixels);
        FImageObjects.insert(image, object);
        return object;
    }

    static Bytes imageDictionary(const TImage& image, bool gray, int mask) {
        Bytes d = " /Type /XObject /Subtype /Image /Width ";
        appendInt(d, image.width);
        d += " /Height ";
        appendInt(d, image.height);
        d += gray ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB";
        d += " /BitsPerComponent 8";
        if (mask) {
            d += " /SMask ";
            appendInt(d, mask);
            d += " 0 R";
        }
        return d;
    }

    // The page tree, the document's information, its catalog and the table of objects.
    void writeEnd() {
        // Comes last because the count and the list of pages are known only now. The page tree and
        // the catalog fill the numbers reserved in start.
        Bytes d = "<< /Type /Pages /Count ";
        appendInt(d, qint64(FPages.size()));
        d += " /Kids [";
        for (const int page : FPages) {
            appendInt(d, page);
            d += " 0 R ";
        }
        d += "] >>";
        FObjects.writeObject(FPageTree, d);
        const int info = FObjects.allocate();
        d = "<< /Producer ";
        appendText(d, QStringLiteral("Korvane"));
        if (!FCreator.isEmpty()) {
            d += " /Creator ";
            appendText(d, FCreator);
        }
        if (!FTitle.isEmpty()) {
            d += " /Title ";
            appendText(d, FTitle);
        }
        d += " /CreationDate ";
        appendText(
            d, QDateTime::currentDateTimeUtc().toString(QStringLiteral("'D:'yyyyMMddHHmmss'Z'")));
        d += " >>";
        FObjects.writeObject(info, d);
        d = "<< /Type /Catalog /Pages ";
        appendInt(d, FPageTree);
        d += " 0 R >>";
        FObjects.writeObject(FCatalog, d);
        FObjects.writeTrailer(FCatalog, info);
    }

    // The device FObjects writes to, kept as well so that addPage can flush it when it is a file.
    QIODevice& FOut;
    TObjects FObjects;
    const QSizeF FPaper;
    // Belongs to the TPdfDocument, which has to keep it alive as long as the writer.
    TShared& FShared;
    bool FStarted = false, FEnded = false;
    int FCatalog = 0, FPageTree = 0;
    std::vector<int> FPages;
    Bytes FResources; // of the page added last, and their object
    int FResourcesObject = 0;
    std::vector<int> FFonts; // in the order pages first showed them
    QHash<int, int> FFontObjects, FImageObjects;
};

namespace {

// One unit of the device is one point, so the resolution is 72 and sizes come out rounded. A6 is
// about 297.64 points wide: the width is 298, and in millimetres, reckoned from the unrounded
// size, 105.
int paperMetric(const QSizeF& paper, QPaintDevice::PaintDeviceMetric metric, double scale) {
    switch (metric) {
    case QPaintDevice::PdmWidth:
        return qRound(paper.width());
    case QPaintDevice::PdmHeight:
        return qRound(paper.height());
    case QPaintDevice::PdmWidthMM:
        return qRound(paper.width() * 25.4 / PointsPerInch);
    case QPaintDevice::PdmHeightMM:
        return qRound(paper.height() * 25.4 / PointsPerInch);
    case QPaintDevice::PdmNumColors:
        return INT_MAX;
    case QPaintDevice::PdmDepth:
        return 32;
    case QPaintDevice::PdmDpiX:
    case QPaintDevice::PdmDpiY:
    case QPaintDevice::PdmPhysicalDpiX:
    case QPaintDevice::PdmPhysicalDpiY:
        return int(PointsPerInch);
    case QPaintDevice::PdmDevicePixelRatio:
        return 1;
    case QPaintDevice::PdmDevicePixelRatioScaled:
        // The ratio times the fixed-point scale that Qt passes on; with a ratio of 1 this is the
        // scale itself.
        return int(scale);
    default:
        return 0;
    }
}

} // namespace

// The null in place of a document sets this engine apart from the one that TPdfDocument makes for
// itself: what is painted here stays with the page until take().
TPdfPage::TPdfPage(TPdfDocument& document)
    : FEngine(std::make_unique<TEngine>(*this, *document.FShared, document.FPaper, nullptr)),
      FPaper(document.FPaper) {}

// Defined here because the unique_ptr needs the complete TEngine to destroy it.
TPdfPage::~TPdfPage() = default;

TPdfPaintedPage TPdfPage::take() {
    return FEngine->take();
}

TPdfPage::TTextLine TPdfPage::textLine(const QFont& font, const QString& text) {
    return FEngine->textLine(font, text);
}

// Draws only with a painter that is active on this page; with another one it does nothing and
// reports nothing.
void TPdfPage::drawTextLine(QPainter& painter, const QPointF& baseline, const QString& text) {
    if (painter.paintEngine() != FEngine.get())
        return;
    // The painter hands its transform, pen and clip over before it paints anything, here an
    // empty path, which paints nothing.
    painter.drawPath(QPainterPath());
    FEngine->showLine(baseline, painter.font(), text);
}

QPaintEngine* TPdfPage::paintEngine() const {
    return FEngine.get();
}

int TPdfPage::metric(PaintDeviceMetric metric) const {
    return paperMetric(FPaper, metric, devicePixelRatioFScale());
}

TPdfDocument::TPdfDocument(QIODevice& out, const QSizeF& paper)
    : FShared(std::make_unique<pdf::TShared>()),
      FWriter(std::make_unique<TWriter>(out, paper, *FShared)), FPaper(paper) {
    // The page borrows the shared store and the paper size, so it is made after both. Its own
    // engine is replaced at once by one that paints for the document as the device and knows the
    // document.
    FStraight = std::make_unique<TPdfPage>(*this);
    FStraight->FEngine = std::make_unique<TPdfPage::TEngine>(*this, *FShared, FPaper, this);
}

// Has to stand after the definition of TWriter, which is complete only in this file.
TPdfDocument::~TPdfDocument() = default;

void TPdfDocument::setCreator(const QString& creator) {
    FWriter->FCreator = creator;
}

void TPdfDocument::setTitle(const QString& title) {
    FWriter->FTitle = title;
}

// Concerns only what is painted on the document itself; pages painted apart are separated by
// addPage.
void TPdfDocument::newPage() {
    if (FStraight)
        FStraight->FEngine->newPage();
}

void TPdfDocument::addPage(TPdfPaintedPage page) {
    FWriter->addPage(std::move(page));
}

bool TPdfDocument::finish() {
    return FWriter->finish();
}

// A failure of the writer comes first; otherwise an error of the document's own engine, which may
// not have reached the writer, is reported.
QString TPdfDocument::error() const {
    if (FWriter->error().isEmpty() && FStraight)
        return FStraight->FEngine->FError;
    return FWriter->error();
}

bool TPdfDocument::ended() const {
    return FWriter->ended();
}

QPaintEngine* TPdfDocument::paintEngine() const {
    return FStraight->FEngine.get();
}

int TPdfDocument::metric(PaintDeviceMetric metric) const {
    return paperMetric(FPaper, metric, devicePixelRatioFScale());
}

} // namespace korvane
