/*
 * Checks XML byte by byte with a small state machine and builds nothing from it. scan takes the
 * chunks of a part in order, hands bytes inside a tag to tagByte, and those of comments, CDATA and
 * instructions to closesSection. startTag resets the per-tag counters and endTag settles them. The
 * state lives in members, so a tag or an end mark may be split between two chunks. Bytes and
 * elements are counted in the shared budget, and the first refusal sticks: later scans return
 * false at once.
 */
#include "XmlGuard.h"

namespace korvane {

// Returns false so that a check can record its reason and stop the scan in one return statement.
bool TXmlGuard::refuse(Verdict verdict, const QString& text) {
    FVerdict = verdict;
    FText = text;
    return false;
}

void TXmlGuard::startTag(char first) {
    FState = State::Tag;
    FClosing = first == '/';
    FSlash = FNameStart = false;
    FQuote = 0;
    FAttributes = FDeclarations = 0;
}

bool TXmlGuard::endTag() {
    const TSheetLimits& limits = FBudget.limits;
    FState = State::Text;
    FPiece = 0;
    // A closing tag gives back the declarations its element added. One with no open element is
    // passed over, as names and pairing are not checked here.
    if (FClosing) {
        if (!FScopes.empty()) {
            FInScope -= FScopes.back();
            FScopes.pop_back();
        }
        return true;
    }
    if (++FBudget.elements > limits.maxXmlElements)
        return refuse(Verdict::TooLarge,
                      QStringLiteral("в нём больше %1 элементов XML").arg(limits.maxXmlElements));
    // Checked before the self-closing return, so such a tag counts too: 3 in scope and 2 on the
    // tag are tested as 5.
    if (FInScope + FDeclarations > limits.maxXmlAttributes)
        return refuse(Verdict::TooLarge,
                      QStringLiteral("в нём больше %1 объявлений пространств имён XML")
                          .arg(limits.maxXmlAttributes));
    if (FSlash)
        return true;
    // Tested before the push, so the depth may reach maxXmlDepth exactly.
    if (int(FScopes.size()) >= limits.maxXmlDepth)
        return refuse(
            Verdict::TooLarge,
            QStringLiteral("элементы XML вложены глубже %1 уровней").arg(limits.maxXmlDepth));
    FScopes.push_back(FDeclarations);
    FInScope += FDeclarations;
    return true;
}

// Inside a tag: quoted values are skipped whole (they may hold ">"), "=" ends an attribute name.
bool TXmlGuard::tagByte(char c) {
    if (FQuote) {
        if (c == FQuote)
            FQuote = 0;
        return true;
    }
    if (c == '>')
        return endTag();
    // Follows the last byte outside quotes, so at ">" it is true for <a/> but false for <a
    // b="x/">.
    FSlash = c == '/';
    if (c == '"' || c == '\'') {
        FQuote = c;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        FNameStart = true;
    } else if (c == '=') {
        if (++FAttributes > FBudget.limits.maxXmlAttributes)
            return refuse(Verdict::TooLarge, QStringLiteral("у элемента XML больше %1 атрибутов")
                                                 .arg(FBudget.limits.maxXmlAttributes));
        if (FName.startsWith("xmlns"))
            ++FDeclarations;
        FName.clear();
    } else if (FNameStart) {
        FName = QByteArray(1, c);
        // Five bytes of a name are enough to recognise "xmlns", so a very long name takes no more
        // memory than that.
        FNameStart = false;
    } else if (!FName.isEmpty() && FName.size() < 5) {
        FName += c;
    }
    return true;
}

// Comments, CDATA sections and instructions run to their own end marks.
bool TXmlGuard::closesSection(char c) {
    FTail += c;
    if (FTail.size() > 3)
        FTail.remove(0, FTail.size() - 3);
    switch (FState) {
    case State::Comment:
        return FTail.endsWith("-->");
    case State::CData:
        return FTail.endsWith("]]>");
    default:
        return FTail.endsWith("?>");
    }
}

bool TXmlGuard::scan(const char* data, qint64 size) {
    if (FVerdict != Verdict::Fine)
        return false;
    const TSheetLimits& limits = FBudget.limits;
    FBudget.unpacked += size;
    if (FBudget.unpacked > limits.maxUnpackedBytes)
        return refuse(Verdict::TooLarge, QStringLiteral("книга распаковывается больше чем в %1 МБ")
                                             .arg(limits.maxUnpackedBytes / (1024 * 1024)));
    for (qint64 i = 0; i < size; ++i) {
        const char c = data[i];
        // Runs on across chunks and restarts at "<" and at the end of a tag or section, so
        // splitting the input cannot stretch the limit.
        if (++FPiece > limits.maxXmlTokenBytes)
            return refuse(Verdict::TooLarge, QStringLiteral("текст или тег XML длиннее %1 КБ")
                                                 .arg(limits.maxXmlTokenBytes / 1024));
        switch (FState) {
        case State::Text:
            if (c == '<') {
                FState = State::Open;
                FPiece = 0;
            }
            break;
        case State::Open:
            FTail.clear();
            if (c == '!')
                FState = State::Bang;
            else if (c == '?')
                FState = State::Instruction;
            else
                startTag(c);
            break;
        case State::Bang:
            if (c == '-')
                FState = State::Comment;
            else if (c == '[')
                FState = State::CData;
            else
                return refuse(Verdict::Damaged,
                              QStringLiteral("определение типа документа (DTD) не допускается"));
            break;
        case State::Tag:
            if (!tagByte(c))
                return false;
            break;
        case State::Comment:
        case State::CData:
        case State::Instruction:
            if (closesSection(c)) {
                FState = State::Text;
                FPiece = 0;
            }
            break;
        }
    }
    return true;
}

} // namespace korvane
