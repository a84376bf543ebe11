#pragma once

#include <QPointF>
#include <QString>
#include <memory>

class QPainter;
struct zint_symbol;

namespace korvane {

// The codes a pallet label carries, encoded by libzint and drawn as vector shapes, so that they
// stay sharp at any print resolution.
enum class TBarcodeKind {
    QrCode, // 2D code of a text: its UTF-8 bytes, declared as UTF-8 (ECI 26), error correction M
    Gs1_128 // GS1-128 of element strings written "[00]123..."
};

// A code encoded once, painted at the module size the label gives it. Sizes are in modules (the
// narrowest bar or a square of a 2D code), quiet zones left out: the label keeps them free.
class TBarcode {
public:
    // Throws with the encoder's message when the data cannot be encoded.
    TBarcode(TBarcodeKind kind, const QString& data);
    ~TBarcode();
    TBarcode(TBarcode&&) noexcept;
    TBarcode& operator=(TBarcode&&) noexcept;

    // The symbol's width and height in modules (a linear code's height is its bars', set when
    // painted) and the free modules it needs on each side.
    int widthModules() const { return FWidth; }
    int heightModules() const { return FHeight; }
    int quietModules() const { return FQuiet; }

    // Paints the symbol with its top left corner at `topLeft`, each module `module` wide: a 2D
    // code square, a linear code's bars `barHeight` tall. Black on the page's white.
    void paint(QPainter& painter, const QPointF& topLeft, double module, double barHeight) const;

private:
    struct TSymbolDeleter {
        void operator()(zint_symbol* symbol) const;
    };
    TBarcodeKind FKind;
    std::unique_ptr<zint_symbol, TSymbolDeleter> FSymbol;
    int FWidth = 0, FHeight = 0, FQuiet = 0;
};

// The GS1 check digit of a string of digits (mod 10, weights 3 and 1 from the right).
int Gs1CheckDigit(const QString& digits);

} // namespace korvane
