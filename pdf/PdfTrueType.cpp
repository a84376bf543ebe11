/*
 * Turns a font loaded in Qt into a TrueType file for embedding that holds outlines for only the
 * glyphs shown. Reading collects the tables and refuses a font without usable outlines. When the
 * file is asked for, the used glyphs are widened by the parts of composite ones, the outline,
 * offset and head tables are rebuilt, and everything is laid out with fresh checksums. Glyphs keep
 * their numbers, so tables indexed by glyph, such as the advances, are copied as they are.
 */
#include "PdfFonts.h"

#include <QRawFont>
#include <algorithm>
#include <map>

namespace korvane::pdf {

namespace {

// Adds big-endian 32-bit words, wrapping on overflow; a short last word counts as padded with
// zeros, as the file pads it. Bytes 00 00 00 01 02 give 1 + 0x02000000 = 0x02000001.
quint32 tableChecksum(const QByteArray& table) {
    quint32 sum = 0;
    for (qsizetype at = 0; at < table.size(); at += 4) {
        quint32 word = 0;
        for (int i = 0; i < 4; ++i)
            word = word << 8 | (at + i < table.size() ? quint8(table[at + i]) : 0);
        sum += word;
    }
    return sum;
}

// A TrueType font's tables, embedded as a font file of the outlines of the glyphs shown only.
class TTrueTypeFont : public TEmbeddedFont {
public:
    // Whether the font has the tables of TrueType outlines.
    bool read(const QRawFont& raw) {
        for (const char* tag : {"cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca",
                                "maxp", "OS/2", "prep"}) {
            const QByteArray table = raw.fontTable(tag);
            if (!table.isEmpty())
                FTables.emplace(tag, table);
        }
        return readMetrics(raw);
    }

protected:
    const char* cidFontType() const override { return "CIDFontType2"; }
    const char* fontFileKey() const override { return "FontFile2"; }
    QByteArray fontFile(Bytes& dictionary) const override {
        const QByteArray file = subset();
        dictionary = " /Length1 ";
        appendInt(dictionary, file.size());
        return file;
    }

private:
    const QByteArray& table(const char* tag) const {
        static const QByteArray none;
        const auto found = FTables.find(tag);
        return found == FTables.end() ? none : found->second;
    }

    bool readMetrics(const QRawFont& raw) {
        const QByteArray& head = table("head");
        // The subset later overwrites bytes 8 to 11 and 50 to 51 of head, so a shorter table must
        // be refused here.
        if (table("glyf").isEmpty() || table("loca").isEmpty() || head.size() < 54)
            return false;
        FLongLoca = s16(head, 50) != 0;
        // The offsets have one entry more than there are glyphs, to end the last one: 202 bytes of
        // short offsets are 101 entries for 100 glyphs.
        const qsizetype locaEntries = table("loca").size() / (FLongLoca ? 4 : 2);
        if (!TEmbeddedFont::readMetrics(raw, int(std::min<qsizetype>(locaEntries - 1, 65535))))
            return false;
        FGlyphs = glyphs();
        return true;
    }

    // Where a glyph's outline lies in the glyf table: its offset and length (0 for none).
    std::pair<qsizetype, qsizetype> outline(quint32 glyph) const {
        const QByteArray& loca = table("loca");
        // Short offsets are stored halved: entries 10 and 25 mean an outline at 20, 30 bytes long.
        const qsizetype begin =
            FLongLoca ? u32(loca, glyph * 4) : qsizetype(u16(loca, glyph * 2)) * 2;
        const qsizetype end =
            FLongLoca ? u32(loca, glyph * 4 + 4) : qsizetype(u16(loca, glyph * 2 + 2)) * 2;
        // Equal offsets are a glyph without an outline, such as a space; reversed ones or an end
        // past the table are treated alike.
        if (end <= begin || end > table("glyf").size())
            return {0, 0};
        return {begin, end - begin};
    }

    // The glyphs a composite glyph is made of, marked as used too.
    void useComponents(std::vector<bool>& used) const {
        const QByteArray& glyf = table("glyf");
        std::vector<quint32> pending;
        for (quint32 g = 0; g < quint32(FGlyphs); ++g)
            if (used[g])
                pending.push_back(g);
        // A glyph is marked before it is queued, so it is queued once and components that refer to
        // each other still end the loop.
        while (!pending.empty()) {
            const auto [at, length] = outline(pending.back());
            pending.pop_back();
            // A negative contour count marks a composite; its components follow the 10-byte
            // header.
            if (length < 10 || s16(glyf, at) >= 0)
                continue;
            qsizetype p = at + 10;
            const qsizetype end = at + length;
            // Flag 0x20 says another component follows; starting with it set lets the first one
            // in.
            for (quint16 flags = 0x20; (flags & 0x20) && p + 4 <= end;) {
                flags = u16(glyf, p);
                const quint16 component = u16(glyf, p + 2);
                p += 4 + ((flags & 0x1) ? 4 : 2);
                // Skips the optional scale: one value, two, or a 2x2 matrix. Flags 0x29 take 4 + 4
                // + 2 = 10 bytes in all.
                p += (flags & 0x8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
                if (component < FGlyphs && !used[component]) {
                    used[component] = true;
                    pending.push_back(component);
                }
            }
        }
    }

    // The font file with the outlines of the glyphs shown only; the glyphs keep their numbers.
    QByteArray subset() const {
        std::vector<bool> used = this->used();
        useComponents(used);
        const QByteArray& glyf = table("glyf");
        QByteArray outlines, loca;
        for (quint32 g = 0; g < quint32(FGlyphs); ++g) {
            // Written for unused glyphs too: their offset equals the next one, which makes them
            // empty without renumbering.
            put32(loca, quint32(outlines.size()));
            if (!used[g])
                continue;
            const auto [at, length] = outline(g);
            outlines += glyf.mid(at, length);
            while (outlines.size() % 4)
                outlines += '\0';
        }
        put32(loca, quint32(outlines.size()));
        QByteArray head = table("head");
        head[50] = 0;
        head[51] = 1; // long offsets
        // The file's checksum adjustment must be zero while the sums are taken; it is filled in
        // last.
        for (int i = 8; i < 12; ++i)
            head[i] = 0;
        std::map<Bytes, QByteArray> tables(FTables.begin(), FTables.end());
        tables["glyf"] = outlines;
        tables["loca"] = loca;
        tables["head"] = head;
        tables["maxp"] = table("maxp");
        // glyph count as read; the tables keep theirs

        const quint16 count = quint16(tables.size());
        // The directory's search fields: 11 tables give power 8 and log 3, so 128, 3 and 48 are
        // written.
        quint16 power = 1, log = 0;
        while (power * 2 <= count) {
            power *= 2;
            ++log;
        }
        QByteArray file;
        put32(file, 0x00010000);
        put16(file, count);
        put16(file, power * 16);
        put16(file, log);
        put16(file, count * 16 - power * 16);
        quint32 offset = 12 + 16 * count;
        qsizetype headAt = 0;
        for (const auto& [tag, data] : tables) {
            file += QByteArray(tag.data(), 4);
            put32(file, tableChecksum(data));
            put32(file, offset);
            put32(file, quint32(data.size()));
            if (tag == "head")
                headAt = offset;
            // The directory holds the true length, but offsets advance by the padded one, matching
            // the padding written below.
            offset += (quint32(data.size()) + 3) & ~3u;
        }
        for (const auto& [tag, data] : tables) {
            file += data;
            while (file.size() % 4)
                file += '\0';
        }
        // Makes the whole file sum to the format's fixed constant; the subtraction may wrap.
        const quint32 adjustment = 0xB1B0AFBA - tableChecksum(file);
        for (int i = 0; i < 4; ++i)
            file[headAt + 8 + i] = char(adjustment >> (24 - 8 * i));
        return file;
    }

    std::map<Bytes, QByteArray> FTables;
    int FGlyphs = 0;
    bool FLongLoca = false;
};

} // namespace

std::unique_ptr<TEmbeddedFont> TrueTypeFont(const QRawFont& raw) {
    auto font = std::make_unique<TTrueTypeFont>();
    if (!font->read(raw))
        return nullptr;
    return font;
}

} // namespace korvane::pdf
