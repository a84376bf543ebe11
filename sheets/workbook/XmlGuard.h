#pragma once

#include "SheetReader.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace korvane {

// What the XML parts of one package have used so far.
struct TXmlBudget {
    const TSheetLimits& limits;
    qint64 unpacked = 0;
    qint64 elements = 0;
};

// Looks at the raw bytes of one XML part before the XML reader does, and stops them at the first
// limit broken: the unpacked size and the elements of the whole package, the length of one piece
// of markup or text, the nesting, the attributes of an element and the namespace declarations in
// scope. The XML reader keeps a whole text or tag in memory, checks an element's attributes
// against one another and looks namespaces up through every declaration in scope, so these are
// what bound its memory and time. A document type definition, which could make a few bytes
// expand into gigabytes of entity text, is refused outright: workbooks never carry one.
class TXmlGuard {
public:
    explicit TXmlGuard(TXmlBudget& budget) : FBudget(budget) {}

    // Scans the next bytes of the part; false once a limit is broken.
    bool scan(const char* data, qint64 size);

    bool fine() const { return FVerdict == Verdict::Fine; }
    bool tooLarge() const { return FVerdict == Verdict::TooLarge; }
    bool damaged() const { return FVerdict == Verdict::Damaged; }
    // Which limit was broken, for the message.
    const QString& verdict() const { return FText; }

private:
    enum class Verdict { Fine, TooLarge, Damaged };
    enum class State { Text, Open, Bang, Tag, Comment, CData, Instruction };

    bool refuse(Verdict verdict, const QString& text);
    void startTag(char first);
    bool endTag();
    bool tagByte(char c);
    bool closesSection(char c);

    TXmlBudget& FBudget;
    State FState = State::Text;
    qint64 FPiece = 0; // bytes of the current piece of markup or text
    // The tag being read.
    bool FClosing = false;
    bool FSlash = false;
    bool FNameStart = false;
    char FQuote = 0;
    int FAttributes = 0;
    int FDeclarations = 0;
    QByteArray FName; // the start of the attribute name being read
    QByteArray FTail; // the last bytes of a comment, CDATA section or instruction
    // Namespace declarations of every open element, and their sum.
    std::vector<int> FScopes;
    int FInScope = 0;
    Verdict FVerdict = Verdict::Fine;
    QString FText;
};

} // namespace korvane
