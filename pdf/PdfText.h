#pragma once

#include "PdfDocument.h"
#include "PdfSyntax.h"

#include <QFont>
#include <QHash>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <vector>

class QPaintDevice;
class QTextLayout;

namespace korvane::pdf {

class TEmbeddedFont;
class TShared;

// A run of a text's glyphs in one font on one baseline: where it begins from the text's origin,
// and its glyphs with the shifts from their fonts' advances, ready to show.
struct TSegment {
    int font = 0; // the document's number of it
    double size = 0;
    QPointF origin;
    Bytes shown;
};
// A part of a text the painter draws by itself (one script, one font): where it begins in the
// text, its length, and how far right of the text's origin the line lays it.
struct TTextPart {
    qsizetype from, length;
    double x;
    bool rightToLeft; // the part's characters laid out right to left, as the painter lays it
};
struct TTextShape {
    std::vector<TSegment> segments;
    TPdfPage::TTextLine line;
    std::vector<TTextPart> parts; // of a text of more than one, or of one right to left
};

// Texts laid out in the fonts of a page device as the painter lays them out, the glyphs in the
// document's fonts: each text once per font, then taken from what the font remembers.
class TTextShaper {
public:
    // error: where a font that cannot be embedded is told.
    TTextShaper(QPaintDevice& device, TShared& shared, QString& error)
        : FDevice(device), FShared(shared), FError(error) {}

    // The shape of a text in a font laid out as a line of that direction; none for a font that
    // cannot be embedded. The shape may be let go at the next text shaped.
    const TTextShape* shapeOf(const QFont& font, const QString& text, bool rightToLeft = false);

private:
    struct TFontTexts {
        QFont font;
        QHash<QString, TTextShape> shapes[2]; // laid out left to right, right to left
    };
    struct TRawFont {
        QRawFont raw;
        int number;
        TEmbeddedFont* font;
    };

    bool layOut(const QFont& font, const QString& text, bool rightToLeft, TTextShape& shape);
    void learnTexts(const QTextLayout& layout, const QString& text, const QRawFont& raw,
                    TEmbeddedFont& font);
    TEmbeddedFont* fontOf(const QRawFont& raw, int& number);

    QPaintDevice& FDevice;
    TShared& FShared;
    QString& FError;
    std::vector<TRawFont> FRawFonts; // met lately
    std::vector<TFontTexts> FTextFonts;
    size_t FLastFont = 0;
};

} // namespace korvane::pdf
