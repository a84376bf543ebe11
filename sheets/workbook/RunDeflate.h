#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace korvane {

// Makes zlib streams (RFC 1950) of bytes that are mostly long runs of one value, as the rows of a
// drawing's picture are: each run is its byte and copies of it at distance one (what zlib's
// Z_RLE strategy finds), in one block of Huffman codes made for that stream's symbols, so the
// stream is as small as zlib makes it. The runs are found eight bytes at a time and each is
// counted into the checksum at once, where zlib looks at every byte twice and slides a window.
class TRunDeflater {
public:
    // Appends the zlib stream of the size bytes at data to out.
    void deflate(const uchar* data, size_t size, QByteArray& out);

private:
    // A byte (below 256) or a copy of the byte before, 256 + its length (3 to 258).
    std::vector<uint16_t> FSymbols;
};

} // namespace korvane
