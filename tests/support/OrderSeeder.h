#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace korvane {
class TDbConnection;
}

namespace korvane::test {

// Writes customers, materials, orders, positions and pallets straight into the working tables,
// as an import and a calculation leave them. Every add returns the new row's key; a null
// value (a QVariant without a value, a null text) is written as SQL null.
class OrderSeeder {
public:
    explicit OrderSeeder(TDbConnection& connection) : FConnection(connection) {}

    int addCustomer(const QString& name);
    int addMaterial(const QString& name, double thickness, double weight1m2, const QVariant& maxH);
    int addOrder(const QString& number, const QString& date, int customer, int material,
                 const QVariant& maxW);
    int addPosition(int order, const QVariant& color, int length, int width,
                    const QVariant& quantity, const QString& comment = QString());

    // A position of numbers only (a missing one written as null), for many rows written in
    // statements of many rows.
    struct Sheets {
        int order;
        int color;
        std::optional<int> length;
        std::optional<int> width;
        std::optional<int> quantity;
    };
    // Into the archive tables instead of the working ones.
    void addPositions(const QList<Sheets>& positions, bool archive = false);

    int addPallet(const QVariant& color, const QVariant& length = QVariant(),
                  const QVariant& width = QVariant());
    // Lays the whole position on the pallet.
    void place(int pallet, int position, int quantityInRow = 1, const QString& comment = QString());
    // Pallets for an order as a calculation would leave them: one per colour, each carrying
    // every position of its colour. Returns the pallet keys in colour-code order.
    QList<int> palletize(int order);

    // The highest key of a table.
    int lastKey(const QString& table);
    // The first column of every row of a query, as numbers.
    QList<int> keys(const QString& sql);

private:
    void exec(const QString& sql);

    TDbConnection& FConnection;
};

} // namespace korvane::test
