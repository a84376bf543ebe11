#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace korvane {

class TDbConnection;

// One sheet size on a pallet with its count.
struct TLabelSize {
    int length = 0, width = 0; // mm
    int quantity = 0;
};

// What the label of one pallet says.
struct TPalletLabel {
    QString orderNumber, customer;
    int palletKey = 0;
    int number = 0, count = 0; // "Поддон N из M", as the order's pallet list numbers them
    QString colourCode, colourName;
    std::vector<TLabelSize> sizes; // equal sizes joined, in the order of the pallet's contents
    int sheets = 0;
    double weight = 0; // kg
    QDate date;        // the day the label is printed
    QString sscc;      // 18 digits, or empty where no GS1 company prefix is set
};

// The text of a label's 2D code: one "KEY=value" per line after the first line
// "KORVANE PALLET", in this order (line breaks in a value become blanks):
//   ORDER=<order number>
//   PALLET=<pallet number>
//   PALLETS=<pallets of the order>
//   COLOR=<colour code>
//   SHEETS=<number of sheets>
//   WEIGHT_KG=<weight, whole kg>
//   SSCC=<18 digits>            (only where the label has one)
QString LabelCodeText(const TPalletLabel& label);

// The texts a label prints, each where the label puts it: "Заявка № …", the customer, "Поддон N
// из M" at the top; the colour code and name, "Листов: N", "Вес: N кг", "Дата: dd.mm.yyyy" beside
// the QR code; the sizes with their counts under it; "SSCC (00) …" under the SSCC's barcode.
struct TLabelTexts {
    QString order, customer, pallet, colourCode, colourName, sheets, weight, date;
    QStringList sizes; // equal sizes joined, six lines at most, the rest counted
    QString sscc;      // empty where the label has none
};
TLabelTexts LabelTexts(const TPalletLabel& label);

// The paper labels are printed on: A6 (105 x 148 mm, a label a page), 4 x 6 inches (101.6 x
// 152.4 mm, a label a page: the common size of thermal label printers), or four A6 labels to an
// A4 sheet, with a frame to cut along.
enum class TLabelLayout { A6, Inch4x6, A4x4 };
// The layout of its name, "a6", "4x6in" or "a4x4" (letters of any case).
std::optional<TLabelLayout> LabelLayoutByName(const QString& name);
// The names, for the messages that ask for one: "a6, 4x6in или a4x4".
QString LabelLayoutNames();

// How the labels of a print are laid on paper: the layout, and how many labels each pallet gets
// (two for two sides of the pallet), printed one after the other.
struct TLabelPrinting {
    TLabelLayout layout = TLabelLayout::A6;
    int copies = 1;
    static constexpr int MaxCopies = 4; // a label for each side of a pallet
};

// The layout and the copies that [PROGSETTIG] names ("LabelLayout", "LabelCopies"); throw with
// the key and the values it takes when the value is none of them.
TLabelLayout LabelLayoutSetting(const QString& text);
int LabelCopiesSetting(const QString& text);

// The name a save dialog proposes for the labels of an order: "Этикетки СК-114.pdf" (characters
// a file name cannot hold become "_").
QString LabelsFileName(const QString& orderNumber);

// The labels of an order's pallets: read from the database, given their SSCCs, written as a PDF.
// The window and the command line call it with an order key and, for one pallet, its key.
class TPalletLabels {
public:
    explicit TPalletLabels(TDbConnection& connection) : FConnection(connection) {}

    // The labels of every pallet of the order, or of the one given, in the order and with the
    // numbers of the order's pallet list; all read at one moment. Throws when the order, the
    // pallet or any pallet at all is missing.
    std::vector<TPalletLabel> read(int order, std::optional<int> pallet, const QDate& date);

    // Gives each label a new SSCC under the company prefix, its serial from the database's
    // counter. Nothing when the prefix is empty.
    void assignSscc(std::vector<TPalletLabel>& labels, const QString& companyPrefix);

    // Writes the labels into a PDF file, replacing an earlier file only once it is whole.
    // Each label is printed `printing.copies` times in a row. Throws when the copies are out of
    // bounds or the file cannot be written.
    static void write(const std::vector<TPalletLabel>& labels, const QString& fileName,
                      const TLabelPrinting& printing);

    // All of it: returns the number of pallets labelled.
    int print(int order, std::optional<int> pallet, const QString& fileName,
              const TLabelPrinting& printing, const QString& companyPrefix,
              const QDate& date = QDate::currentDate());

private:
    TDbConnection& FConnection;
};

} // namespace korvane
