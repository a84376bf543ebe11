#include "OrderGenerator.h"

#include "OrderSeeder.h"

#include <algorithm>
#include <random>

namespace korvane::bench {

namespace {

// A fixed engine and our own mapping to ranges, so that a seed gives the same order everywhere.
class Dice {
public:
    explicit Dice(quint32 seed) : FEngine(seed) {}
    int between(int low, int high) { return low + int(FEngine() % quint32(high - low + 1)); }
    template <class T, std::size_t N> T pick(const T (&values)[N]) {
        return values[between(0, int(N) - 1)];
    }

private:
    std::mt19937 FEngine;
};

struct Sheet {
    int length;
    int width;
    int quantity;
};

const int CommonWidths[] = {190, 250, 300, 350, 400, 450, 600, 750, 900, 1000, 1200, 1250, 1500};

Sheet randomSheet(Dice& dice) {
    // Mostly the plant's usual widths, sometimes a cut to measure.
    const int width =
        dice.between(0, 3) == 0 ? dice.between(19, 150) * 10 : dice.pick(CommonWidths);
    const int length = dice.between(std::max(900, width) / 50, 72) * 50;
    const int quantity = dice.between(0, 4) == 0 ? dice.between(51, 150) : dice.between(1, 50);
    return {std::max(length, width), width, quantity};
}

Sheet repeatedSheet(Dice& dice) {
    const Sheet sizes[] = {{3000, 1200, 0}, {2500, 1200, 0}, {1200, 300, 0}};
    const int quantities[] = {10, 20, 30};
    Sheet sheet = dice.pick(sizes);
    sheet.quantity = dice.pick(quantities);
    return sheet;
}

} // namespace

GeneratedOrder LoadGeneratedOrder(TDbConnection& connection, const OrderRecipe& recipe) {
    Dice dice(recipe.seed);
    test::OrderSeeder seeder(connection);
    const QList<int> allColors = seeder.keys(QStringLiteral("select ID from Colors order by ID"));
    QList<int> colors = allColors;
    if (recipe.overweightSheet)
        colors.removeLast(); // kept for the overweight sheet
    std::shuffle(colors.begin(), colors.end(), std::mt19937(recipe.seed));
    colors = colors.mid(0, std::clamp(recipe.colors, 1, int(colors.size())));

    const int customer = seeder.addCustomer(QStringLiteral("Генератор %1").arg(recipe.seed));
    const QString date = QStringLiteral("2026-01-15");

    GeneratedOrder result;
    result.material =
        seeder.keys(QStringLiteral("select min(ID) from Materials")).value(0) + dice.between(0, 3);
    result.maxWeight = dice.between(16, 30) * 50;
    result.order = seeder.addOrder(QStringLiteral("G-%1-%2").arg(recipe.positions).arg(recipe.seed),
                                   date, customer, result.material, result.maxWeight);

    QList<test::OrderSeeder::Sheets> rows;
    const auto add = [&rows](int order, int color, const Sheet& sheet) {
        rows.append({order, color, sheet.length, sheet.width, sheet.quantity});
    };
    for (int i = 0; i < recipe.positions; ++i) {
        const Sheet sheet = recipe.repeatedSizes ? repeatedSheet(dice) : randomSheet(dice);
        add(result.order, colors[dice.between(0, int(colors.size()) - 1)], sheet);
    }
    if (recipe.overweightSheet) {
        // A colour of its own shared with a few light sheets of the first order only.
        const int color = allColors.last();
        add(result.order, color, {1200, 300, 5});
        const int second = seeder.addOrder(QStringLiteral("G-heavy-%1").arg(recipe.seed), date,
                                           customer, result.material, 20);
        add(second, color, {3000, 1200, 1});
    }
    seeder.addPositions(rows);
    result.positions = int(rows.size());
    return result;
}

} // namespace korvane::bench
