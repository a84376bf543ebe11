#include "RunDeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <queue>

namespace korvane {

namespace {

constexpr int EndOfBlock = 256;
constexpr int LiteralCodes = 286, CodeLengthCodes = 19;
constexpr int MaxBits = 15, MaxCodeLengthBits = 7;
constexpr int LeastCopy = 3, LongestCopy = 258;

// The length symbols of a copy: the first length of each and how many extra bits follow it.
constexpr std::array<int, 29> LengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                         15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                         67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> LengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// For each copy length, the index of its length symbol (the symbol is 257 + the index).
const std::array<uint8_t, LongestCopy + 1>& lengthIndex() {
    static const auto table = [] {
        std::array<uint8_t, LongestCopy + 1> index{};
        for (size_t i = 0; i < LengthBase.size(); ++i) {
            const int last = std::min(LongestCopy, LengthBase[i] + (1 << LengthExtra[i]) - 1);
            for (int length = LengthBase[i]; length <= last; ++length)
                index[size_t(length)] = uint8_t(i);
        }
        return index; // 258 last: it has a symbol of its own, not 227 + 31
    }();
    return table;
}

// Where the run of the byte at start ends, looking at eight bytes at a time.
size_t runEnd(const uchar* data, size_t start, size_t size) {
    const uint64_t pattern = 0x0101010101010101ull * data[start];
    size_t at = start + 1;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, data + at, 8);
        if (const uint64_t differs = word ^ pattern) {
            if constexpr (std::endian::native == std::endian::little)
                return at + size_t(std::countr_zero(differs) / 8);
            else
                return at + size_t(std::countl_zero(differs) / 8);
        }
    }
    while (at < size && data[at] == data[start])
        ++at;
    return at;
}

// The Adler-32 checksum of a stream, a run of like bytes at a time.
class Adler32 {
public:
    void addRun(uchar value, uint64_t count) {
        // The bytes of the run add value, 2 value, ... count value to the second sum.
        const uint64_t even = count % 2 == 0 ? count / 2 : (count + 1) / 2;
        const uint64_t other = count % 2 == 0 ? count + 1 : count;
        const uint64_t steps = even % Base * (other % Base) % Base;
        FSum2 = (FSum2 + count % Base * FSum1 + value * steps) % Base;
        FSum1 = (FSum1 + count * value) % Base;
    }
    uint32_t value() const { return uint32_t(FSum2 << 16 | FSum1); }

private:
    static constexpr uint64_t Base = 65521;
    uint64_t FSum1 = 1, FSum2 = 0;
};

// The lengths of a Huffman code for the symbols' counts, none longer than maxBits; a symbol never
// used gets none (0). At least two symbols get a code, as every decoder takes such a code.
std::vector<uint8_t> codeLengths(std::vector<uint32_t> counts, int maxBits) {
    const size_t n = counts.size();
    for (size_t s = 0, used = size_t(std::count_if(counts.begin(), counts.end(),
                                                   [](uint32_t c) { return c > 0; }));
         used < 2 && s < n; ++s) {
        if (counts[s] == 0)
            counts[s] = 1, ++used;
    }
    // The tree: leaves 0..n-1, inner nodes after them; each node's parent.
    using Node = std::pair<uint64_t, int>; // weight, node
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    for (size_t s = 0; s < n; ++s) {
        if (counts[s] > 0)
            queue.push({counts[s], int(s)});
    }
    std::vector<int> parent(2 * n, -1);
    int next = int(n);
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        parent[size_t(a.second)] = parent[size_t(b.second)] = next;
        queue.push({a.first + b.first, next++});
    }
    // Depths, then as many codes of each length as the tree has, cut to maxBits: codes too long
    // become maxBits long, and while that overfills the code, one of the longest goes and a
    // shorter one splits in two.
    std::vector<int> perLength(size_t(std::max(maxBits, 64)) + 1, 0);
    std::vector<int> symbols;
    for (size_t s = 0; s < n; ++s) {
        if (counts[s] == 0)
            continue;
        int depth = 0;
        for (int node = int(s); parent[size_t(node)] >= 0; node = parent[size_t(node)])
            ++depth;
        ++perLength[size_t(std::min(depth, maxBits))];
        symbols.push_back(int(s));
    }
    uint64_t filled = 0;
    for (int length = 1; length <= maxBits; ++length)
        filled += uint64_t(perLength[size_t(length)]) << (maxBits - length);
    for (; filled > (uint64_t(1) << maxBits); --filled) {
        --perLength[size_t(maxBits)];
        for (int length = maxBits - 1; length > 0; --length) {
            if (perLength[size_t(length)] > 0) {
                --perLength[size_t(length)];
                perLength[size_t(length) + 1] += 2;
                break;
            }
        }
    }
    // The most used symbols get the shortest codes.
    std::stable_sort(symbols.begin(), symbols.end(),
                     [&](int a, int b) { return counts[size_t(a)] > counts[size_t(b)]; });
    std::vector<uint8_t> lengths(n, 0);
    size_t at = 0;
    for (int length = 1; length <= maxBits; ++length) {
        for (int i = 0; i < perLength[size_t(length)]; ++i)
            lengths[size_t(symbols[at++])] = uint8_t(length);
    }
    return lengths;
}

// The canonical codes of the lengths, their bits reversed as the stream takes them lowest first.
std::vector<uint16_t> canonicalCodes(const std::vector<uint8_t>& lengths) {
    std::array<uint16_t, MaxBits + 2> perLength{}, next{};
    for (uint8_t length : lengths)
        ++perLength[length];
    perLength[0] = 0;
    uint16_t code = 0;
    for (int length = 1; length <= MaxBits; ++length) {
        code = uint16_t((code + perLength[size_t(length) - 1]) << 1);
        next[size_t(length)] = code;
    }
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s) {
        const int length = lengths[s];
        if (length == 0)
            continue;
        const uint16_t plain = next[size_t(length)]++;
        uint16_t reversed = 0;
        for (int bit = 0; bit < length; ++bit)
            reversed = uint16_t(reversed | ((plain >> bit) & 1) << (length - 1 - bit));
        codes[s] = reversed;
    }
    return codes;
}

// Bits into bytes, lowest first.
class BitWriter {
public:
    explicit BitWriter(QByteArray& out) : FOut(out) {}
    void put(uint32_t value, int bits) {
        FBits |= uint64_t(value) << FCount;
        FCount += bits;
        if (FCount >= 32) {
            const uint32_t low = uint32_t(FBits);
            const char bytes[4] = {char(low), char(low >> 8), char(low >> 16), char(low >> 24)};
            FOut.append(bytes, 4);
            FBits >>= 32;
            FCount -= 32;
        }
    }
    // Pads the last byte with zero bits.
    void flush() {
        for (; FCount > 0; FCount -= 8, FBits >>= 8)
            FOut.append(char(FBits));
        FCount = 0;
    }

private:
    QByteArray& FOut;
    uint64_t FBits = 0;
    int FCount = 0;
};

// The code lengths of both codes as the block's header sends them: runs of zeros and repeats of
// the length before as symbols 16 to 18, each with its extra bits' value.
struct LengthSymbol {
    uint8_t symbol, extra;
};

std::vector<LengthSymbol> lengthSymbols(const std::vector<uint8_t>& lengths) {
    std::vector<LengthSymbol> out;
    for (size_t i = 0; i < lengths.size();) {
        const uint8_t value = lengths[i];
        size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == value)
            ++run;
        i += run;
        if (value == 0) {
            for (; run >= 11; run -= std::min<size_t>(run, 138))
                out.push_back({18, uint8_t(std::min<size_t>(run, 138) - 11)});
            if (run >= 3)
                out.push_back({17, uint8_t(run - 3)}), run = 0;
        } else {
            out.push_back({value, 0}), --run;
            for (; run >= 3; run -= std::min<size_t>(run, 6))
                out.push_back({16, uint8_t(std::min<size_t>(run, 6) - 3)});
        }
        for (; run > 0; --run)
            out.push_back({value, 0});
    }
    return out;
}

} // namespace

void TRunDeflater::deflate(const uchar* data, size_t size, QByteArray& out) {
    const auto& lengthOf = lengthIndex();
    FSymbols.clear();
    std::vector<uint32_t> counts(LiteralCodes, 0);
    Adler32 adler;
    for (size_t start = 0; start < size;) {
        const size_t end = runEnd(data, start, size);
        const uchar value = data[start];
        adler.addRun(value, end - start);
        FSymbols.push_back(value);
        ++counts[value];
        size_t left = end - start - 1;
        while (left >= LeastCopy) {
            size_t copy = std::min<size_t>(left, LongestCopy);
            if (left - copy > 0 && left - copy < LeastCopy) // leave a copy, not a byte or two
                copy = left - LeastCopy;
            FSymbols.push_back(uint16_t(256 + copy));
            ++counts[257 + size_t(lengthOf[copy])];
            left -= copy;
        }
        for (; left > 0; --left) {
            FSymbols.push_back(value);
            ++counts[value];
        }
        start = end;
    }
    counts[EndOfBlock] = 1;

    const std::vector<uint8_t> literalLengths = codeLengths(counts, MaxBits);
    const std::vector<uint16_t> literalCodes = canonicalCodes(literalLengths);
    // Every copy is at distance one, distance symbol 0; a second code keeps the code complete.
    const std::vector<uint8_t> distanceLengths{1, 1};
    size_t literalsSent = LiteralCodes;
    while (literalsSent > 257 && literalLengths[literalsSent - 1] == 0)
        --literalsSent;
    std::vector<uint8_t> allLengths(literalLengths.begin(),
                                    literalLengths.begin() + qsizetype(literalsSent));
    allLengths.insert(allLengths.end(), distanceLengths.begin(), distanceLengths.end());
    const std::vector<LengthSymbol> header = lengthSymbols(allLengths);
    std::vector<uint32_t> headerCounts(CodeLengthCodes, 0);
    for (const LengthSymbol& s : header)
        ++headerCounts[s.symbol];
    const std::vector<uint8_t> headerLengths = codeLengths(headerCounts, MaxCodeLengthBits);
    const std::vector<uint16_t> headerCodes = canonicalCodes(headerLengths);
    static constexpr std::array<uint8_t, CodeLengthCodes> HeaderOrder{
        16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int headerSent = CodeLengthCodes;
    while (headerSent > 4 && headerLengths[HeaderOrder[size_t(headerSent) - 1]] == 0)
        --headerSent;

    out.append("\x78\x01", 2); // deflate with a 32 KB window, no dictionary
    BitWriter bits(out);
    bits.put(1, 1); // the last block
    bits.put(2, 2); // of Huffman codes of its own
    bits.put(uint32_t(literalsSent - 257), 5);
    bits.put(uint32_t(distanceLengths.size() - 1), 5);
    bits.put(uint32_t(headerSent - 4), 4);
    for (int i = 0; i < headerSent; ++i)
        bits.put(headerLengths[HeaderOrder[size_t(i)]], 3);
    static constexpr std::array<int, 3> RepeatBits{2, 3, 7}; // of symbols 16, 17 and 18
    for (const LengthSymbol& s : header) {
        bits.put(headerCodes[s.symbol], headerLengths[s.symbol]);
        if (s.symbol >= 16)
            bits.put(s.extra, RepeatBits[size_t(s.symbol) - 16]);
    }
    for (const uint16_t symbol : FSymbols) {
        if (symbol < 256) {
            bits.put(literalCodes[symbol], literalLengths[symbol]);
            continue;
        }
        const int copy = symbol - 256;
        const size_t index = lengthOf[size_t(copy)];
        bits.put(literalCodes[257 + index], literalLengths[257 + index]);
        bits.put(uint32_t(copy - LengthBase[index]), LengthExtra[index]);
        bits.put(0, distanceLengths[0]); // distance symbol 0 has the code 0
    }
    bits.put(literalCodes[EndOfBlock], literalLengths[EndOfBlock]);
    bits.flush();
    const uint32_t checksum = adler.value();
    const char tail[4] = {char(checksum >> 24), char(checksum >> 16), char(checksum >> 8),
                          char(checksum)};
    out.append(tail, 4);
}

} // namespace korvane
