#include "PdfSyntax.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

namespace korvane::pdf {

namespace {

// Pages, pictures and fonts are deflated at zlib's fastest level: page contents are mostly
// numbers and operators and shrink well at it already, and deflating at the default level cost
// more than painting the pages.
constexpr int DeflateLevel = 1;
// zlib clears its table of where strings were seen at every stream, a page's contents being one;
// a smaller table than its default (8) costs less to clear and finds as much in a page of a few
// thousand bytes.
constexpr int DeflateMemoryLevel = 6;

} // namespace

void appendInt(Bytes& out, long long value) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void appendNumber(Bytes& out, double value) {
    if (!std::isfinite(value))
        value = 0;
    long long thousandths = std::llround(std::clamp(value, -1e12, 1e12) * 1000);
    if (thousandths < 0) {
        out += '-';
        thousandths = -thousandths;
    }
    appendInt(out, thousandths / 1000);
    int fraction = int(thousandths % 1000);
    if (fraction == 0)
        return;
    out += '.';
    for (int digit = 100; fraction > 0; digit /= 10) {
        out += char('0' + fraction / digit);
        fraction %= digit;
    }
}

void appendHex(Bytes& out, unsigned value, int digits) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += Digits[(value >> shift) & 0xF];
}

void appendText(Bytes& out, const QString& text) {
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii) {
        out += '(';
        for (const QChar c : text) {
            if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('\\'))
                out += '\\';
            out += char(c.unicode());
        }
        out += ')';
        return;
    }
    out += "<FEFF";
    for (const QChar c : text)
        appendHex(out, c.unicode(), 4);
    out += '>';
}

TDeflater::TDeflater() {
    if (deflateInit2(&FStream, DeflateLevel, Z_DEFLATED, MAX_WBITS, DeflateMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
}

TDeflater::~TDeflater() {
    deflateEnd(&FStream);
}

const Bytes& TDeflater::deflate(const char* data, size_t size) {
    deflateReset(&FStream);
    FOut.resize(deflateBound(&FStream, uLong(size)));
    FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    FStream.avail_in = uInt(size);
    FStream.next_out = reinterpret_cast<Bytef*>(FOut.data());
    FStream.avail_out = uInt(FOut.size());
    // With room for deflateBound's bytes one call compresses the whole input.
    ::deflate(&FStream, Z_FINISH);
    FOut.resize(FStream.total_out);
    return FOut;
}

} // namespace korvane::pdf
