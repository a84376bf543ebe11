#include "PdfCharStrings.h"

namespace korvane::pdf {

namespace {

// How far a subroutine's number is from its place in the INDEX, by the INDEX's size.
int bias(size_t count) {
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

// Type 2 charstrings run as far as their operands and calls go; what they draw is of no
// matter here, only which subroutines they call with what numbers.
class TScanner {
public:
    explicit TScanner(TSubroutines& subroutines) : FSubroutines(subroutines) {}

    // Whether the charstring ended the glyph (endchar).
    bool scan(const QByteArray& code, int depth) {
        if (depth > 10) // as deep as the format allows
            return true;
        for (qsizetype at = 0; at < code.size();) {
            const int b0 = quint8(code[at++]);
            const auto next = [&] { return at < code.size() ? quint8(code[at++]) : 0; };
            if (b0 >= 32 || b0 == 28) {
                FStack.push_back(number(b0, next));
                continue;
            }
            switch (b0) {
            case 1:  // hstem
            case 3:  // vstem
            case 18: // hstemhm
            case 23: // vstemhm
                FStems += int(FStack.size() / 2);
                FStack.clear();
                break;
            case 19: // hintmask
            case 20: // cntrmask
                FStems += int(FStack.size() / 2);
                FStack.clear();
                at += (FStems + 7) / 8;
                break;
            case 10: // callsubr
            case 29: // callgsubr
                if (FStack.empty())
                    return true;
                if (call(b0 == 29, FStack.back(), depth))
                    return true;
                break;
            case 11: // return
                return false;
            case 14: // endchar
                return true;
            case 12:
                next();
                FStack.clear();
                break;
            default:
                FStack.clear();
                break;
            }
        }
        return false;
    }

private:
    template <class Next> static long number(int b0, Next& next) {
        if (b0 == 28)
            return qint16(next() << 8 | next());
        if (b0 <= 246)
            return b0 - 139;
        if (b0 <= 250)
            return (b0 - 247) * 256 + next() + 108;
        if (b0 <= 254)
            return -(b0 - 251) * 256 - next() - 108;
        long fixed = 0; // 16.16: its whole part is what a subroutine's number would be
        for (int i = 0; i < 4; ++i)
            fixed = fixed << 8 | next();
        return long(qint32(quint32(fixed))) >> 16;
    }

    bool call(bool global, long biased, int depth) {
        FStack.pop_back();
        std::vector<QByteArray>& subrs = global ? FSubroutines.global : FSubroutines.local;
        std::vector<bool>& used = global ? FSubroutines.globalUsed : FSubroutines.localUsed;
        const long number = biased + bias(subrs.size());
        if (number < 0 || size_t(number) >= subrs.size())
            return true;
        used[size_t(number)] = true;
        return scan(subrs[size_t(number)], depth + 1);
    }

    TSubroutines& FSubroutines;
    std::vector<long> FStack;
    int FStems = 0;
};

} // namespace

void MarkCalledSubroutines(const QByteArray& charString, TSubroutines& subroutines) {
    TScanner(subroutines).scan(charString, 0);
}

} // namespace korvane::pdf
