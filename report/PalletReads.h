#pragma once

// What the layout report reads of an order's pallets: their headers and contents as the blocks
// show them, read through the two statements the report keeps prepared, and what the measuring
// pass keeps of them for the writing pass.

#include "PalletDrawing.h"
#include "Query.h"

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>
#include <vector>

namespace korvane {

class TDataModule1;

// Values as the program turns numbers into text: decimals with the user's decimal separator,
// no group separators, whole numbers without a fraction. The same areas and counts come back
// pallet after pallet, and the locale's formatting is dear: each number's text is worked out once.
class TLocalTexts {
public:
    QString text(const QVariant& value);
    // A number read back from its text, with the same locale; also read once for each text.
    double number(const QString& text);

private:
    static constexpr qsizetype MaxKept = 10000;
    QHash<quint64, QString> FTexts;
    QHash<QString, double> FNumbers;
    const QLocale FLocale; // the system's, unless the program chose another
};

// The server writes the area with a point; the page shows every number with the user's
// separator, as the cells below it do.
QString WithUsersDecimalSeparator(const QString& text);

// A pallet's header as a block shows it: its texts.
struct TPalletHeader {
    QString orderNumber, length, width, customer, colourCode, colourName;
    bool found = false; // the statement found the pallet's header
};

// The number of columns of a block's contents table.
inline constexpr int ContentsColumns = 7;

// A pallet's contents: the texts of its rows and the rows its drawing shows.
struct TPalletContents {
    QVector<QVector<QVariant>> rows;
    std::vector<TStackRow> stack;
};

// Where a pass over the blocks takes each pallet's contents from.
class IPalletContents {
public:
    virtual ~IPalletContents() = default;
    // The contents of the next pallet of the list, which is this one.
    virtual TPalletContents contents(int pallet) = 0;
};

// The headers and contents of an order's pallets, read from the database: the header and the
// contents statements run for every pallet, prepared once.
class TPalletReads : public IPalletContents {
public:
    // onePallet: the report shows one pallet, whose header is read for itself.
    TPalletReads(TDataModule1& dataModule, int order, bool onePallet);

    // The header of the pallet, the list's row `listed` of the order's pallet list; its figures
    // (colour, weight, rows, size) go into `figures`.
    TPalletHeader header(int pallet, size_t listed, TPalletLoad& figures);
    TPalletContents contents(int pallet) override;
    TLocalTexts& texts() { return FTexts; }

private:
    TPalletHeader readHeader(int pallet, TPalletLoad& figures);

    TDataModule1& FDm;
    const bool FOnePallet;
    TQuery FHeader, FContents;
    TLocalTexts FTexts;
    // The order's texts of the header, from the first listed pallet's; none for one pallet.
    std::optional<TPalletHeader> FOrderHeader;
};

// What the blocks read of their pallets' contents, kept by the measuring pass for the writing pass
// in one buffer of texts and numbers, so that the order is read once: a few hundred bytes a
// pallet.
class TKeptContents {
public:
    void keep(const TPalletContents& contents);
    // The contents kept first, then the next ones, in the order they were kept.
    TPalletContents next();

private:
    void putText(const QString& text);
    QString text();
    template <class T> void putNumber(T value);
    template <class T> T number();

    QByteArray FData;
    qsizetype FAt = 0;
};

// Reads the pallets' contents from the database and keeps them: the measuring pass's source.
class TReadAndKeep : public IPalletContents {
public:
    TReadAndKeep(TPalletReads& reads, TKeptContents& kept) : FReads(reads), FKept(kept) {}
    TPalletContents contents(int pallet) override {
        TPalletContents read = FReads.contents(pallet);
        FKept.keep(read);
        return read;
    }

private:
    TPalletReads& FReads;
    TKeptContents& FKept;
};

// Reads back what the measuring pass kept, pallet after pallet: the writing pass's source.
class TReadKept : public IPalletContents {
public:
    explicit TReadKept(TKeptContents& kept) : FKept(kept) {}
    TPalletContents contents(int) override { return FKept.next(); }

private:
    TKeptContents& FKept;
};

} // namespace korvane
