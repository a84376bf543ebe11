/*
 * Reads the CFF table of an OpenType font and writes it back as a CID-keyed subset for a PDF.
 * CffFont has TCffFont::read take the table apart into INDEXes, which are kept as positions in the
 * untouched bytes, and parsed DICTs. fontFile later puts a new table together from them, with the
 * outlines of the shown glyphs and the subroutines these reach. Glyph and subroutine numbers stay
 * as they were, so whatever is left out is replaced by a one-byte stub. Offsets that change are
 * written in a fixed width, which lets the sizes be measured before the offsets are known.
 */
#include "PdfCharStrings.h"
#include "PdfFonts.h"

#include <QRawFont>
#include <algorithm>

namespace korvane::pdf {

namespace {

// A Type 2 charstring that draws nothing: the outline of a glyph left out of a subset; and a
// subroutine that does nothing.
constexpr char EndChar = 14, Return = 11;

// Operators of a CFF DICT (two-byte ones as 1200 + their second byte).
enum : int {
    // One-byte operators end at 21, so the values from 1200 up cannot collide with them.
    OpCharset = 15,
    OpEncoding = 16,
    OpCharStrings = 17,
    OpPrivate = 18,
    OpSubrs = 19,
    OpRos = 1230,
    OpCidCount = 1234,
    OpFdArray = 1236,
    OpFdSelect = 1237,
};

// An INDEX of a CFF table: where its items begin, and where it ends.
struct TIndex {
    // Holds count + 1 ascending positions, item i running from offsets[i] to offsets[i + 1]. An
    // empty INDEX still holds one, its end.
    std::vector<qsizetype> offsets; // of every item and of the end, in the table
    int count() const { return int(offsets.size()) - 1; }
    qsizetype end() const { return offsets.back(); }
    QByteArray item(const QByteArray& cff, int i) const {
        return cff.mid(offsets[size_t(i)], offsets[size_t(i) + 1] - offsets[size_t(i)]);
    }
};

// Parses the INDEX that begins at a position of the table: a 16-bit count, the width of an offset,
// count + 1 big-endian offsets, then the data. False when it leaves the table, its width is not 1
// to 4 or its offsets run backwards, so that item() can cut without checks of its own.
bool readIndex(const QByteArray& cff, qsizetype at, TIndex& index) {
    if (at < 0 || at + 2 > cff.size())
        return false;
    const int count = u16(cff, at);
    // An empty INDEX is its count alone, with no offset width after it, so whatever follows begins
    // two bytes on.
    if (count == 0) {
        index.offsets = {at + 2};
        return true;
    }
    if (at + 3 > cff.size())
        return false;
    const int offSize = quint8(cff[at + 2]);
    // Offsets count from the byte before the data, so the first is normally 1. With two items,
    // one-byte offsets and at = 100, the offsets lie at 103 to 105, base is 105 and offset 1 means
    // position 106.
    const qsizetype base = at + 3 + qsizetype(count + 1) * offSize - 1;
    if (offSize < 1 || offSize > 4 || base >= cff.size())
        return false;
    index.offsets.resize(size_t(count) + 1);
    for (int i = 0; i <= count; ++i) {
        qsizetype offset = 0;
        for (int b = 0; b < offSize; ++b)
            offset = offset << 8 | quint8(cff[at + 3 + qsizetype(i) * offSize + b]);
        index.offsets[size_t(i)] = base + offset;
        if (base + offset > cff.size() || (i > 0 && index.offsets[size_t(i) - 1] > base + offset))
            return false;
    }
    return true;
}

// The reverse of readIndex. The count is written in 16 bits, so 65535 items are the limit; no
// items give just the two bytes of a zero count.
QByteArray indexOf(const std::vector<QByteArray>& items) {
    QByteArray out;
    put16(out, quint16(items.size()));
    if (items.empty())
        return out;
    // Starting at 1, as the offsets do, makes this the last and largest offset, and the narrowest
    // width that holds it serves them all. Items of 254 bytes together give 255 and one-byte
    // offsets; 255 bytes give 256 and two-byte ones.
    qsizetype total = 1;
    for (const QByteArray& item : items)
        total += item.size();
    const int offSize = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
    out += char(offSize);
    const auto putOffset = [&](qsizetype offset) {
        for (int b = offSize - 1; b >= 0; --b)
            out += char((offset >> (8 * b)) & 0xFF);
    };
    qsizetype offset = 1;
    putOffset(offset);
    // Each offset written here ends one item and starts the next.
    for (const QByteArray& item : items)
        putOffset(offset += item.size());
    for (const QByteArray& item : items)
        out += item;
    return out;
}

// An entry of a DICT: its operator, its operands as they were written, and their values (reals
// count as 0: no offset or count is a real).
struct TDictEntry {
    int op = 0;
    // dictBytes writes these back unchanged, so a real that was read as 0 keeps its exact value in
    // the new table.
    QByteArray operands;
    std::vector<qint64> values;
};
using TDict = std::vector<TDictEntry>;

// Operands come before their operator in a DICT, so they gather in one entry until an operator
// byte closes it. Operands left at the end without an operator are dropped.
bool readDict(const QByteArray& data, TDict& dict) {
    TDictEntry entry;
    for (qsizetype at = 0; at < data.size();) {
        const qsizetype from = at;
        const int b0 = quint8(data[at++]);
        const auto next = [&] { return at < data.size() ? quint8(data[at++]) : 0; };
        if (b0 <= 21) {
            entry.op = b0 == 12 ? 1200 + next() : b0;
            dict.push_back(std::move(entry));
            entry = TDictEntry();
            continue;
        }
        qint64 value = 0;
        if (b0 == 28) {
            value = qint16(next() << 8 | next());
        } else if (b0 == 29) {
            for (int i = 0; i < 4; ++i)
                value = value << 8 | next();
            value = qint32(quint32(value));
        } else if (b0 == 30) {
            // A real is packed two digits to a byte and ended by a nibble of 15 in either half.
            // The loop stops at the byte with that nibble, and the step after it passes the byte.
            while (at < data.size() && (quint8(data[at]) & 0x0F) != 0x0F &&
                   (quint8(data[at]) & 0xF0) != 0xF0)
                ++at;
            ++at;
        } else if (b0 >= 32 && b0 <= 246) {
            // One byte covers -107 to 107, with 139 for 0. The two-byte forms below go on from
            // there to 1131 and -1131: 247 followed by 0 is 108.
            value = b0 - 139;
        } else if (b0 >= 247 && b0 <= 250) {
            value = (b0 - 247) * 256 + next() + 108;
        } else if (b0 >= 251 && b0 <= 254) {
            value = -(b0 - 251) * 256 - next() - 108;
        } else {
            // Bytes 22 to 27, 31 and 255 start neither an operator nor a number, and one of them
            // fails the whole DICT.
            return false;
        }
        // A real that lacks its end nibble leaves the position one past the data, hence the bound.
        entry.operands += data.mid(from, std::min(at, data.size()) - from);
        entry.values.push_back(value);
    }
    return true;
}

// The first entry of an operator, or null. The pointer leads into the DICT and is good only until
// that DICT changes.
const TDictEntry* find(const TDict& dict, int op) {
    const auto found =
        std::find_if(dict.begin(), dict.end(), [op](const TDictEntry& e) { return e.op == op; });
    return found == dict.end() ? nullptr : &*found;
}

// An entry whose operands are numbers written in five bytes each, so that a DICT's size does not
// change with the offsets it names.
TDictEntry numbers(int op, std::vector<qint64> values) {
    TDictEntry entry{op, {}, std::move(values)};
    for (const qint64 value : entry.values) {
        // Byte 29 announces a 32-bit big-endian integer, the one form whose length does not depend
        // on the value.
        entry.operands += char(29);
        put32(entry.operands, quint32(qint32(value)));
    }
    return entry;
}

QByteArray dictBytes(const TDict& dict) {
    QByteArray out;
    for (const TDictEntry& entry : dict) {
        out += entry.operands;
        if (entry.op >= 1200) {
            out += char(12);
            out += char(entry.op - 1200);
        } else {
            out += char(entry.op);
        }
    }
    return out;
}

// A Private DICT and its local subroutines, read from a font's table.
struct TPrivate {
    TDict dict;
    QByteArray subrs; // an INDEX; empty for none
};

// The operands of a Private entry are the DICT's size and its offset in the table, in this order.
// A font without local subroutines is fine and leaves subrs empty; a missing Private entry is a
// failure, which fdArray relies on.
bool readPrivate(const QByteArray& cff, const TDictEntry* entry, TPrivate& out) {
    if (!entry || entry->values.size() != 2)
        return false;
    const qint64 size = entry->values[0], at = entry->values[1];
    if (size < 0 || at < 0 || at + size > cff.size() || !readDict(cff.mid(at, size), out.dict))
        return false;
    const TDictEntry* subrs = find(out.dict, OpSubrs);
    if (!subrs || subrs->values.size() != 1)
        return true;
    // The Subrs offset counts from the start of the Private DICT, not from the start of the table
    // as the other offsets do.
    TIndex index;
    if (!readIndex(cff, at + subrs->values[0], index))
        return false;
    const qsizetype from = at + subrs->values[0];
    out.subrs = cff.mid(from, index.end() - from);
    return true;
}

// A Private DICT written at an offset of the new table, its subroutines right after it; the DICT
// entry that names it.
QByteArray placePrivate(const TPrivate& p, qint64 at, TDictEntry& named) {
    TDict dict;
    for (const TDictEntry& entry : p.dict)
        if (entry.op != OpSubrs)
            dict.push_back(entry);
    if (!p.subrs.isEmpty()) {
        // The subroutines begin where the DICT ends, so their offset is the DICT's own size, this
        // entry included. The zero holds its place while the size is taken: with 20 bytes of other
        // entries and 6 for this one, the offset becomes 26.
        dict.push_back(numbers(OpSubrs, {0}));
        dict.back() = numbers(OpSubrs, {qint64(dictBytes(dict).size())});
    }
    const QByteArray bytes = dictBytes(dict);
    // The size covers the DICT only; a reader finds the subroutines behind it through the Subrs
    // entry.
    named = numbers(OpPrivate, {qint64(bytes.size()), at});
    return bytes + p.subrs;
}

// An OpenType font's CFF table, embedded CID-keyed: a font with glyph names becomes one whose
// CIDs are its glyphs' numbers. The outlines of the glyphs not shown are left out; the
// subroutines stay whole.
class TCffFont : public TEmbeddedFont {
public:
    // Takes the font's table apart and keeps what fontFile needs. False when the table is absent,
    // is not of major version 1 or does not parse; the object is then half filled and must not be
    // used.
    bool read(const QRawFont& raw) {
        FCff = raw.fontTable("CFF ");
        if (FCff.size() < 4 || quint8(FCff[0]) != 1)
            return false;
        const qsizetype headerSize = quint8(FCff[2]);
        TIndex topDicts;
        // Name, Top DICT, String and Global Subr INDEX follow one another with no offsets to them,
        // so each can be found only from the end of the one before. Only the first Top DICT is
        // used.
        if (!readIndex(FCff, headerSize, FNames) || !readIndex(FCff, FNames.end(), topDicts) ||
            topDicts.count() < 1 || !readIndex(FCff, topDicts.end(), FStrings) ||
            !readIndex(FCff, FStrings.end(), FGlobalSubrs) ||
            !readDict(topDicts.item(FCff, 0), FTop))
            return false;
        const TDictEntry* charStrings = find(FTop, OpCharStrings);
        if (!charStrings || charStrings->values.size() != 1 ||
            !readIndex(FCff, charStrings->values[0], FCharStrings) ||
            !readMetrics(raw, FCharStrings.count()))
            return false;
        // The ROS operator is what marks a CID-keyed font. Its Private DICTs hang on Font DICTs;
        // otherwise the Top DICT names the only one.
        FCidKeyed = find(FTop, OpRos) != nullptr;
        return FCidKeyed ? readCidKeyed() : readPrivate(FCff, find(FTop, OpPrivate), FOwnPrivate);
    }

    // The number that stands for a glyph in the PDF, its CID. FCids is empty for a font with glyph
    // names, so there the glyph's own number comes back.
    quint32 code(quint32 glyph) const override {
        return glyph < FCids.size() ? FCids[glyph] : glyph;
    }

protected:
    const char* cidFontType() const override { return "CIDFontType0"; }
    const char* fontFileKey() const override { return "FontFile3"; }

    QByteArray fontFile(Bytes& dictionary) const override {
        dictionary = " /Subtype /CIDFontType0C";
        // A copy, because keepCalledSubroutines empties subroutines in it, while the font as read
        // must stay whole.
        std::vector<TPrivate> privates = FCidKeyed ? FPrivates : std::vector{FOwnPrivate};
        const QByteArray globalSubrs = keepCalledSubroutines(privates);
        std::vector<QByteArray> strings;
        for (int i = 0; i < FStrings.count(); ++i)
            strings.push_back(FStrings.item(FCff, i));
        TDict top;
        for (const TDictEntry& entry : FTop) {
            // Left out are the entries written anew below and the Encoding, which has no use where
            // glyphs are chosen by CID. The others go over unchanged, and the string numbers in
            // them hold because the String INDEX only grows at its end.
            if (entry.op != OpCharset && entry.op != OpEncoding && entry.op != OpCharStrings &&
                entry.op != OpPrivate && entry.op != OpFdArray && entry.op != OpFdSelect &&
                entry.op != OpCidCount && entry.op != OpRos)
                top.push_back(entry);
        }
        // The ROS first, as a CID-keyed font's Top DICT begins.
        if (const TDictEntry* ros = find(FTop, OpRos)) {
            top.insert(top.begin(), *ros);
        } else {
            // String numbers 0 to 390 are the standard strings of CFF, so the font's own begin at
            // 391. With 10 strings in the font, Adobe becomes 401 and Identity 402.
            const qint64 adobe = 391 + qint64(strings.size());
            strings.push_back("Adobe");
            strings.push_back("Identity");
            top.insert(top.begin(), numbers(OpRos, {adobe, adobe + 1, 0}));
        }
        top.push_back(numbers(OpCidCount, {glyphs()}));
        // The four offsets stand last in the Top DICT, in the order of the loop below, and are
        // filled in by position once known. Until then zeros of the same width hold their places.
        const size_t places = top.size();
        for (const int op : {OpCharset, OpFdSelect, OpCharStrings, OpFdArray})
            top.push_back(numbers(op, {0}));

        // The header and the font's name as they were, its strings, its global subroutines.
        const qsizetype headerSize = quint8(FCff[2]);
        const QByteArray head =
            FCff.left(headerSize) + FCff.mid(headerSize, FNames.end() - headerSize);
        const QByteArray rest = indexOf(strings) + globalSubrs;
        // Everything before the charset has its final size here, though the Top DICT still holds
        // zeros. If that part takes 630 bytes, a font with glyph names gets a charset of 5 bytes
        // at 630, an FDSelect of 8 at 635 and its charstrings at 643.
        const qint64 charsetAt = head.size() + indexOf({dictBytes(top)}).size() + rest.size();
        const QByteArray charset = this->charset(), fdSelect = this->fdSelect(),
                         charStrings = this->charStrings();
        const qint64 fdSelectAt = charsetAt + charset.size();
        const qint64 charStringsAt = fdSelectAt + fdSelect.size();
        const qint64 fdArrayAt = charStringsAt + charStrings.size();
        // This part needs its own position before it is built, since its Font DICTs name their
        // Private DICTs by offsets from the start of the table.
        const QByteArray fdArray = this->fdArray(fdArrayAt, privates);
        top[places] = numbers(OpCharset, {charsetAt});
        top[places + 1] = numbers(OpFdSelect, {fdSelectAt});
        top[places + 2] = numbers(OpCharStrings, {charStringsAt});
        top[places + 3] = numbers(OpFdArray, {fdArrayAt});
        // The order of the parts must match the sums above, or the offsets in the Top DICT point
        // into the wrong part.
        return head + indexOf({dictBytes(top)}) + rest + charset + fdSelect + charStrings + fdArray;
    }

private:
    bool readCidKeyed() {
        const int count = glyphs();
        FCids.resize(size_t(count));
        for (int g = 0; g < count; ++g)
            FCids[size_t(g)] = quint32(g);
        const TDictEntry* charset = find(FTop, OpCharset);
        // Values 0 to 2 name predefined charsets and are not offsets; the CIDs then stay equal to
        // the glyph numbers set above. Glyph 0 has no entry in a charset, so reading starts with
        // glyph 1.
        if (charset && charset->values.size() == 1 && charset->values[0] > 2) {
            const qsizetype at = charset->values[0];
            const int format = at < FCff.size() ? quint8(FCff[at]) : -1;
            qsizetype p = at + 1;
            for (int g = 1; g < count && p < FCff.size();) {
                if (format == 0) {
                    FCids[size_t(g++)] = u16(FCff, p);
                    p += 2;
                    continue;
                }
                if (format != 1 && format != 2)
                    return false;
                const quint32 first = u16(FCff, p);
                const int left = format == 1 ? quint8(FCff[p + 2]) : u16(FCff, p + 2);
                p += format == 1 ? 3 : 4;
                // A range covers one glyph more than its count says: first 10 with 2 left gives
                // 10, 11 and 12 to three glyphs.
                for (int k = 0; k <= left && g < count; ++k)
                    FCids[size_t(g++)] = first + quint32(k);
            }
        }
        const TDictEntry* fdArray = find(FTop, OpFdArray);
        const TDictEntry* fdSelect = find(FTop, OpFdSelect);
        TIndex fonts;
        if (!fdArray || !fdSelect || fdArray->values.size() != 1 || fdSelect->values.size() != 1 ||
            !readIndex(FCff, fdArray->values[0], fonts))
            return false;
        // Both vectors grow together, so a Font DICT and its Private DICT share an index, the
        // number that the FDSelect gives a glyph.
        for (int i = 0; i < fonts.count(); ++i) {
            FFontDicts.emplace_back();
            FPrivates.emplace_back();
            if (!readDict(fonts.item(FCff, i), FFontDicts.back()) ||
                !readPrivate(FCff, find(FFontDicts.back(), OpPrivate), FPrivates.back()))
                return false;
        }
        // The FDSelect as it is: format 0, a byte for each glyph, or 3, ranges.
        const qsizetype at = fdSelect->values[0];
        const int format = at < FCff.size() ? quint8(FCff[at]) : -1;
        const qsizetype length = format == 0   ? 1 + count
                                 : format == 3 ? 1 + 2 + 3 * qsizetype(u16(FCff, at + 1)) + 2
                                               : -1;
        if (length < 0 || at + length > FCff.size())
            return false;
        // A plain copy stays right in the new table, as neither the glyph numbers nor the order of
        // the Font DICTs change.
        FFdSelect = FCff.mid(at, length);
        return true;
    }

    // Each glyph's CID, in ranges (format 2).
    QByteArray charset() const {
        QByteArray out(1, char(2));
        // Glyph 0 is implied and gets no entry. CIDs 0, 1, 2, 5, 6 become two ranges, 1 with 1
        // left and 5 with 1 left; a font with glyph names needs a single range.
        for (int g = 1; g < glyphs();) {
            const quint32 first = code(quint32(g));
            int left = 0;
            while (g + left + 1 < glyphs() && left < 0xFFFF &&
                   code(quint32(g + left + 1)) == first + quint32(left) + 1)
                ++left;
            put16(out, quint16(first));
            put16(out, quint16(left));
            g += left + 1;
        }
        return out;
    }

    // A font with glyph names gets one range of format 3: from glyph 0 on all belong to Font DICT
    // 0, and the glyph count closes the range.
    QByteArray fdSelect() const {
        if (FCidKeyed)
            return FFdSelect;
        QByteArray out(1, char(3));
        put16(out, 1);
        put16(out, 0);
        out += char(0);
        put16(out, quint16(glyphs()));
        return out;
    }

    // Glyphs not shown keep their place with a lone endchar. Removing them would shift the numbers
    // on which the charset and the FDSelect depend.
    QByteArray charStrings() const {
        std::vector<QByteArray> items;
        items.reserve(size_t(glyphs()));
        for (int g = 0; g < glyphs(); ++g)
            items.push_back(used()[size_t(g)] ? FCharStrings.item(FCff, g)
                                              : QByteArray(1, EndChar));
        return indexOf(items);
    }

    // The Font DICT of a glyph (by the FDSelect of a CID-keyed font).
    int fontDictOf(int glyph) const {
        if (!FCidKeyed || FFdSelect.isEmpty())
            return 0;
        if (FFdSelect[0] == 0)
            return glyph + 1 < FFdSelect.size() ? quint8(FFdSelect[glyph + 1]) : 0;
        int fd = 0;
        // Ranges are sorted by their first glyph, and the last one that starts at or before the
        // glyph decides. With ranges from 0 for DICT 1 and from 50 for DICT 2, glyph 49 gets 1 and
        // glyph 50 gets 2.
        for (int i = 0, ranges = u16(FFdSelect, 1); i < ranges; ++i) {
            if (u16(FFdSelect, 3 + 3 * i) > glyph)
                break;
            fd = quint8(FFdSelect[3 + 3 * i + 2]);
        }
        return fd;
    }

    // The subroutines the glyphs shown call, each of the others left empty (a return): the
    // global ones as their INDEX, the local ones in their Private DICTs.
    QByteArray keepCalledSubroutines(std::vector<TPrivate>& privates) const {
        const auto items = [](const QByteArray& data, const TIndex& index) {
            std::vector<QByteArray> all;
            for (int i = 0; i < index.count(); ++i)
                all.push_back(index.item(data, i));
            return all;
        };
        // The number of subroutines must not change: charstrings call them by a number biased by
        // the INDEX's size, so dropping one would redirect the calls to others.
        const auto kept = [](const std::vector<QByteArray>& all, const std::vector<bool>& used) {
            std::vector<QByteArray> out;
            for (size_t i = 0; i < all.size(); ++i)
                out.push_back(used[i] ? all[i] : QByteArray(1, Return));
            return indexOf(out);
        };
        TSubroutines calls;
        calls.global = items(FCff, FGlobalSubrs);
        calls.globalUsed.assign(calls.global.size(), false);
        std::vector<std::vector<QByteArray>> locals(privates.size());
        std::vector<std::vector<bool>> localsUsed(privates.size());
        for (size_t i = 0; i < privates.size(); ++i) {
            TIndex index;
            // subrs holds the INDEX alone, so it is read from position 0 and its items are cut
            // from subrs, not from FCff.
            if (!privates[i].subrs.isEmpty() && readIndex(privates[i].subrs, 0, index))
                locals[i] = items(privates[i].subrs, index);
            localsUsed[i].assign(locals[i].size(), false);
        }
        for (int g = 0; g < glyphs(); ++g) {
            const size_t fd = size_t(fontDictOf(g));
            if (!used()[size_t(g)] || fd >= privates.size())
                continue;
            // The glyph's local subroutines and their marks are lent to the scan without copying.
            // They must be swapped back before the next glyph, which may use another Font DICT;
            // the marks of glyphs that share one add up this way.
            std::swap(calls.local, locals[fd]);
            std::swap(calls.localUsed, localsUsed[fd]);
            MarkCalledSubroutines(FCharStrings.item(FCff, g), calls);
            std::swap(calls.local, locals[fd]);
            std::swap(calls.localUsed, localsUsed[fd]);
        }
        for (size_t i = 0; i < privates.size(); ++i)
            if (!privates[i].subrs.isEmpty())
                privates[i].subrs = kept(locals[i], localsUsed[i]);
        return kept(calls.global, calls.globalUsed);
    }

    // The Font DICTs and after them their Private DICTs, the FDArray at an offset of the table.
    QByteArray fdArray(qint64 at, const std::vector<TPrivate>& privates) const {
        std::vector<TDict> dicts = FFontDicts;
        if (!FCidKeyed)
            dicts.assign(1, TDict{numbers(OpPrivate, {0, 0})});
        // The entry exists in each DICT, since readPrivate refuses a font without it. Resetting it
        // to the five-byte form fixes the size of the DICT before that size is measured.
        for (TDict& dict : dicts) {
            const auto p = std::find_if(dict.begin(), dict.end(),
                                        [](const TDictEntry& e) { return e.op == OpPrivate; });
            *p = numbers(OpPrivate, {0, 0});
        }
        const auto fonts = [&] {
            std::vector<QByteArray> items;
            for (const TDict& dict : dicts)
                items.push_back(dictBytes(dict));
            return indexOf(items);
        };
        // The Private DICTs start right after the INDEX of the Font DICTs. For a font with glyph
        // names that INDEX is 16 bytes: 5 of count, width and offsets, and 11 of the one DICT.
        qint64 privateAt = at + fonts().size();
        QByteArray placed;
        for (size_t i = 0; i < dicts.size(); ++i) {
            const auto p = std::find_if(dicts[i].begin(), dicts[i].end(),
                                        [](const TDictEntry& e) { return e.op == OpPrivate; });
            // Also fills in the Font DICT's entry, so fonts() must run again after the loop; it
            // comes out at the same size as when measured.
            const QByteArray bytes = placePrivate(privates[i], privateAt + placed.size(), *p);
            placed += bytes;
        }
        return fonts() + placed;
    }

    // The whole table as read. The INDEXes below are only positions in it, so it must not change
    // after read.
    QByteArray FCff;
    TIndex FNames, FStrings, FGlobalSubrs, FCharStrings;
    TDict FTop;
    bool FCidKeyed = false;
    std::vector<quint32> FCids; // [glyph]: its CID, of a CID-keyed font
    std::vector<TDict> FFontDicts;
    std::vector<TPrivate> FPrivates; // [font DICT]
    TPrivate FOwnPrivate;            // of a font with glyph names
    QByteArray FFdSelect;
};

} // namespace

// Null when the table cannot be read, so a caller must check before using the font.
std::unique_ptr<TEmbeddedFont> CffFont(const QRawFont& raw) {
    auto font = std::make_unique<TCffFont>();
    if (!font->read(raw))
        return nullptr;
    return font;
}

} // namespace korvane::pdf
