// korvane orders, positions, pallets, contents: the main window's lists without a window.
#include "Cli.h"

#include <QDate>

namespace korvane::cli {

namespace {

// Parses a command whose arguments are keys, in the order named; a missing or extra one, or one
// that is no whole number, is a usage error.
QList<int> keyArguments(CliContext& context, const QString& description, const QStringList& names) {
    QCommandLineParser parser;
    // Declaring the names only serves the help text; the parser accepts any number of positional
    // arguments, hence the count below.
    for (const QString& name : names)
        parser.addPositionalArgument(name, name);
    context.parse(parser, description);
    const QStringList args = parser.positionalArguments();
    if (args.size() != names.size())
        throw EUsage(
            QStringLiteral("usage: %1 %2").arg(context.command(), names.join(QLatin1Char(' '))));
    // The result has one key for each name, in the same order, so callers can index it without
    // checking its size.
    QList<int> keys;
    for (int i = 0; i < names.size(); ++i)
        keys.append(intArgument(args[i], names[i]));
    return keys;
}

// Lists the orders under a single condition. Today's condition is the starting value and the other
// options replace it, so --today gives the same list as no option at all.
int runOrders(CliContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption date(QStringLiteral("date"),
                                  QStringLiteral("Orders of day D (yyyy-mm-dd)."),
                                  QStringLiteral("D"));
    const QCommandLineOption today(QStringLiteral("today"),
                                   QStringLiteral("Orders of today (default)."));
    const QCommandLineOption number(QStringLiteral("number"),
                                    QStringLiteral("Orders whose number contains TEXT."),
                                    QStringLiteral("TEXT"));
    parser.addOptions({date, today, number});
    context.parse(parser, QStringLiteral("The order list, working and archived."));
    // Each option given counts as 1, so --date with --number makes 2 and is refused before a
    // connection is made.
    if (int(parser.isSet(date)) + int(parser.isSet(today)) + int(parser.isSet(number)) > 1)
        throw EUsage(QStringLiteral("give one of --date, --today, --number"));
    TDataModule1& dm = context.dataModule();
    QString condition = dm.TodayCondition();
    if (parser.isSet(date)) {
        const QDate day = QDate::fromString(parser.value(date), Qt::ISODate);
        // A day that does not exist, such as 2023-02-30, parses to an invalid date and is refused
        // like malformed text.
        if (!day.isValid())
            throw EUsage(QStringLiteral("date must be yyyy-mm-dd: %1").arg(parser.value(date)));
        condition = dm.DayCondition(day);
    } else if (parser.isSet(number)) {
        condition = dm.NumberCondition(parser.value(number));
    }
    dm.UpdateRabStol(condition);
    context.printQuery(dm.QApplicates, OrderListCaptions());
    return 0;
}

// The keys are read before the data module is asked for, so a wrong argument or --help ends the
// command without connecting. The pallet commands below keep the same order.
int runPositions(CliContext& context) {
    const QList<int> keys =
        keyArguments(context, QStringLiteral("Positions of an order."), {QStringLiteral("ORDER")});
    TDataModule1& dm = context.dataModule();
    dm.OpenPositions(keys[0]);
    context.printQuery(dm.QApplicPos, PositionCaptions());
    return 0;
}

int runPallets(CliContext& context) {
    const QList<int> keys =
        keyArguments(context, QStringLiteral("Pallets of an order."), {QStringLiteral("ORDER")});
    TDataModule1& dm = context.dataModule();
    dm.OpenPallets(keys[0]);
    context.printQuery(dm.QPallets, PalletCaptions());
    return 0;
}

int runContents(CliContext& context) {
    const QList<int> keys =
        keyArguments(context, QStringLiteral("What lies on a pallet for an order."),
                     {QStringLiteral("ORDER"), QStringLiteral("PALLET")});
    TDataModule1& dm = context.dataModule();
    // The keys go in as typed, order first: "contents 12 3" opens pallet 3 for order 12.
    dm.OpenPalletContents(keys[0], keys[1]);
    context.printQuery(dm.QSolutions, PalletContentsCaptions());
    return 0;
}

// These objects exist for their constructors, which register the commands at start-up. Nothing
// else refers to them, so a linker taking this code from a static library could leave it out, and
// the commands would be missing.
const CommandRegistration orders("orders", "the order list: --date D | --today | --number TEXT",
                                 &runOrders);
const CommandRegistration positions("positions", "positions of ORDER", &runPositions);
const CommandRegistration pallets("pallets", "pallets of ORDER", &runPallets);
const CommandRegistration contents("contents", "contents of PALLET for ORDER", &runContents);

} // namespace

} // namespace korvane::cli
