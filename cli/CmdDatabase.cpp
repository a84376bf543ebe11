// korvane init, colors, clear-archive.
#include "CalculationRun.h"
#include "Cli.h"
#include "DatabaseSetup.h"
#include "ScriptRunner.h"
#include "SettingsFile.h"
#include "TextRules.h"

namespace korvane::cli {

namespace {

// The database is created from the connection parameters alone. The data module connects when
// first asked for, so it may be requested only after the creation.
int runInit(CliContext& context) {
    const bool demo = context.parseFlag(
        QStringLiteral("demo"), QStringLiteral("Add a few calculated orders of today."),
        QStringLiteral("Creates the database that the settings name."));
    const TSettingsFile file = context.settings();
    const ConnectionParams params = file.connectionParams(file.readConnect());
    CreateKorvaneDatabase(params, QString::fromLatin1(BuiltInScriptFolder));
    if (demo) {
        // Each demo order is calculated while it is the only working order, so that archived
        // orders show their pallets too.
        TDataModule1& dm = context.dataModule();
        // Execute returns a cancel or an error as an outcome instead of throwing it, so
        // ThrowUnlessDone is needed to raise it again; without it a failed calculation would go
        // unnoticed here.
        AddDemoOrders(dm,
                      [&dm] { TCalculationRun(dm.ADOConnection1).Execute().ThrowUnlessDone(); });
    }
    // For SQLite the message names the database file, for other engines the database.
    context.out() << QStringLiteral("База данных создана: %1\n")
                         .arg(params.engine == Engine::Sqlite ? sqliteDatabasePath(params)
                                                              : params.database);
    return 0;
}

// Without arguments it only lists the colours. After an addition it lists them too, and since the
// query is opened afterwards, the list is read after the change.
int runColors(CliContext& context) {
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("add"),
                                 QStringLiteral("add CODE NAME: add a colour"));
    context.parse(parser, QStringLiteral("The colour dictionary."));
    const QStringList args = parser.positionalArguments();
    TDataModule1& dm = context.dataModule();
    if (!args.isEmpty()) {
        // Exactly three arguments are accepted, so a name with spaces must be quoted in the shell:
        // add 12 Dark oak arrives as four and is refused.
        if (args[0] != QLatin1String("add") || args.size() != 3)
            throw EUsage(QStringLiteral("usage: colors [add CODE NAME]"));
        if (!dm.AddColor(CleanInputText(args[1]), CleanInputText(args[2])))
            throw Exception(QStringLiteral("Код и название цвета должны быть заполнены"));
    }
    dm.OpenColors();
    context.printQuery(dm.ADOQuery2, ColourCaptions());
    return 0;
}

// The confirmation is checked before the data module is requested, so a call without --yes ends
// before this command opens a connection.
int runClearArchive(CliContext& context) {
    if (!context.parseFlag(QStringLiteral("yes"),
                           QStringLiteral("Confirm: every archived order is deleted."),
                           QStringLiteral("Deletes all archived orders, positions and pallets.")))
        throw EUsage(
            QStringLiteral("clear-archive deletes every archived order: confirm with --yes"));
    context.dataModule().ClearArchive();
    context.out() << QStringLiteral("Архив очищен\n");
    return 0;
}

// The number of arguments is checked before connecting. The rights are granted over the connection
// that the settings describe, so its user must be allowed to grant them.
int runGrantOperator(CliContext& context) {
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("ROLE"),
                                 QStringLiteral("the server role of the operators"));
    context.parse(parser, QStringLiteral("Gives a server role exactly the rights that tessaro and "
                                         "korvane need (run as the database's owner)."));
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        throw EUsage(QStringLiteral("usage: grant-operator ROLE"));
    GrantOperator(context.dataModule().ADOConnection1, args[0],
                  QString::fromLatin1(BuiltInScriptFolder));
    context.out() << QStringLiteral("Роли %1 выданы права оператора\n").arg(args[0]);
    return 0;
}

// Constructing these objects is what registers the commands, so removing one removes its command.
// The name "init" is also compared in CliContext::settings(): renaming it only here would have the
// user's embedded database prepared before runInit creates it.
const CommandRegistration init("init", "create the database; --demo adds demo orders", &runInit);
const CommandRegistration colors("colors", "list colours, or add CODE NAME", &runColors);
const CommandRegistration
    grantOperator("grant-operator", "give a server role the operator's rights", &runGrantOperator);
const CommandRegistration clearArchive("clear-archive", "delete all archived data (--yes)",
                                       &runClearArchive);

} // namespace

} // namespace korvane::cli
