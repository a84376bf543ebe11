#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

class QPainter;
class QRectF;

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

// The texts of a label from top to bottom, as it prints them.
QStringList LabelLines(const TPalletLabel& label);

// Paper of a label sheet: A6 (105 x 148 mm, a label a page, for a label printer), or four A6
// labels to an A4 sheet.
enum class TLabelLayout { A6, A4x4 };
// The layout of its name, "a6" or "a4x4".
std::optional<TLabelLayout> LabelLayoutByName(const QString& name);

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
    static void write(const std::vector<TPalletLabel>& labels, const QString& fileName,
                      TLabelLayout layout);

    // All of it: returns the number of labels written.
    int print(int order, std::optional<int> pallet, const QString& fileName, TLabelLayout layout,
              const QString& companyPrefix, const QDate& date = QDate::currentDate());

private:
    TDbConnection& FConnection;
};

// Paints one label into a rectangle of points (105 x 148 mm).
void PaintPalletLabel(QPainter& painter, const QRectF& rect, const TPalletLabel& label);

} // namespace korvane
