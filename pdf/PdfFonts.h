#pragma once

#include "PdfSyntax.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class QRawFont;

namespace korvane::pdf {

class TObjects;

// The big-endian numbers of a font's tables; 0 past a table's end.
quint16 u16(const QByteArray& table, qsizetype at);
quint32 u32(const QByteArray& table, qsizetype at);
qint16 s16(const QByteArray& table, qsizetype at);
void put16(QByteArray& out, quint16 value);
void put32(QByteArray& out, quint32 value);

// A font as the document embeds it: the glyphs shown, what text each glyph stands for, its
// metrics and its name in the document. Its kind (TrueType outlines) writes its file.
class TEmbeddedFont {
public:
    virtual ~TEmbeddedFont();

    // The font of a glyph run, or none with the error: a message for a font that cannot be
    // embedded.
    static std::unique_ptr<TEmbeddedFont> from(const QRawFont& raw, QString& error);

    int glyphs() const { return FGlyphs; }
    // A glyph's advance in thousandths of the font's size.
    double width(quint32 glyph) const;
    // The code that shows a glyph (the glyph's number, or its CID in a CID-keyed CFF font).
    virtual quint32 code(quint32 glyph) const { return glyph; }
    void use(quint32 glyph) { FUsed[glyph] = true; }
    // .notdef (glyph 0), shown where no font has a character, stands for no text at all.
    bool knowsText(quint32 glyph) const { return glyph == 0 || FTexts.contains(glyph); }
    // A glyph met standing for several texts stands for the first of them in their order, so
    // that which page's text was learnt first makes no difference.
    void setText(quint32 glyph, const QString& text);

    // The font's objects: the font, its glyphs' font, its descriptor, its file and its texts.
    void write(TObjects& objects, int fontObject);

protected:
    // Reads the glyphs' count, advances and the font's box and heights from its tables, the
    // glyphs no more than glyphLimit; whether they are sound.
    bool readMetrics(const QRawFont& raw, int glyphLimit);
    const std::vector<bool>& used() const { return FUsed; }

    // The descendant font's subtype, the descriptor's key of the file, and the file's stream:
    // its dictionary's own entries and its bytes.
    virtual const char* cidFontType() const = 0;
    virtual const char* fontFileKey() const = 0;
    virtual QByteArray fontFile(Bytes& dictionary) const = 0;

private:
    void setName(const QRawFont& raw);
    Bytes subsetTag() const;
    void appendWidths(Bytes& d) const;
    Bytes toUnicode() const;

    Bytes FName; // of the whole font, as a name of the document
    int FUnitsPerEm = 1000, FGlyphs = 0, FHMetrics = 0;
    int FBox[4] = {0, 0, 0, 0};
    int FAscent = 0, FDescent = 0;
    QByteArray FAdvances; // the hmtx table
    std::vector<bool> FUsed;
    QHash<quint32, QString> FTexts;
};

// A font with TrueType outlines: its tables, cut down to the outlines of the glyphs shown.
std::unique_ptr<TEmbeddedFont> TrueTypeFont(const QRawFont& raw);
// A font with CFF outlines (an OpenType font's CFF table), as a CID-keyed CFF font of the
// outlines of the glyphs shown.
std::unique_ptr<TEmbeddedFont> CffFont(const QRawFont& raw);

} // namespace korvane::pdf
