#pragma once

#include <QPointF>
#include <QString>
#include <string>
#include <string_view>
#include <zlib.h>

// The syntax of a PDF file as the writer puts it out: numbers, hexadecimal codes, texts, the
// operators of a page's contents, and zlib's deflate for the streams.
namespace korvane::pdf {

using Bytes = std::string;

void appendInt(Bytes& out, long long value);
// A number as the document writes it: fixed point, to a thousandth at most, no exponent.
void appendNumber(Bytes& out, double value);
void appendHex(Bytes& out, unsigned value, int digits);
// A text of the document's information: ASCII as it is, anything else as UTF-16 with its mark.
void appendText(Bytes& out, const QString& text);

// The contents of a page: numbers and operators appended as they are painted.
class TContent {
public:
    TContent& num(double value) {
        appendNumber(FBytes, value);
        FBytes += ' ';
        return *this;
    }
    TContent& point(const QPointF& p) { return num(p.x()).num(p.y()); }
    TContent& op(std::string_view op) {
        FBytes += op;
        FBytes += '\n';
        return *this;
    }
    TContent& raw(std::string_view bytes) {
        FBytes += bytes;
        return *this;
    }
    Bytes& bytes() { return FBytes; }

private:
    Bytes FBytes;
};

// zlib's deflate, its state kept from one stream to the next.
class TDeflater {
public:
    TDeflater();
    ~TDeflater();
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    const Bytes& deflate(const char* data, size_t size);

private:
    z_stream FStream{};
    Bytes FOut;
};

} // namespace korvane::pdf
