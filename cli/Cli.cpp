/*
 * Gives a command its parsed options, its settings file, a connected data module and a way to
 * print results. A command parses first, because parsing may replace the settings path and the
 * output format that the later calls read. The connection is opened on the first request for the
 * data module and then kept in the context. Query results become JSON directly, or are turned into
 * texts that share one printer for CSV and aligned tables.
 */
#include "Cli.h"

#include "SettingsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cstdio>

namespace korvane::cli {

// A null path means that no settings file was given, while an empty but non-null one counts as
// given. FLayout is declared before FSettingsPath, so it is already filled when the default path
// is taken from it; the order of the members must stay so.
CliContext::CliContext(QString command, QStringList arguments, TProgramLayout layout,
                       QString givenSettingsPath, QString format)
    : FCommand(std::move(command)), FArguments(std::move(arguments)), FLayout(std::move(layout)),
      FSettingsPath(givenSettingsPath.isNull() ? FLayout.settingsPath : givenSettingsPath),
      FSettingsGiven(!givenSettingsPath.isNull()), FFormat(std::move(format)), FOut(stdout),
      FErr(stderr) {}

// The comparison is exact, so "JSON" is refused.
QString checkedFormat(const QString& format) {
    if (format != QLatin1String("table") && format != QLatin1String("csv") &&
        format != QLatin1String("json"))
        throw EUsage(QStringLiteral("unknown format: %1").arg(format));
    return format;
}

void CliContext::parse(QCommandLineParser& parser, const QString& description) {
    parser.setApplicationDescription(description);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    // The global options may also follow the command.
    const QCommandLineOption settings(QStringLiteral("settings"), QStringLiteral("Settings file."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("Output: table, csv or json."),
                                    QStringLiteral("FORMAT"));
    parser.addOptions({settings, format});
    // QCommandLineParser::parse returns false on an unknown option instead of ending the program,
    // which lets the error travel as EUsage.
    if (!parser.parse(FArguments))
        throw EUsage(parser.errorText());
    // A file named after the command replaces the one passed to the constructor, and marking it as
    // given keeps settings() from preparing the user's files.
    if (parser.isSet(settings)) {
        FSettingsPath = parser.value(settings);
        FSettingsGiven = true;
    }
    if (parser.isSet(format))
        FFormat = checkedFormat(parser.value(format));
    // std::exit does not unwind the stack, so the help text is flushed first. The format is
    // checked before this point: a wrong one is a usage error even together with --help.
    if (parser.isSet(help)) {
        FOut << parser.helpText();
        FOut.flush();
        std::exit(0);
    }
}

bool CliContext::parseFlag(const QString& flag, const QString& flagHelp,
                           const QString& description) {
    QCommandLineParser parser;
    const QCommandLineOption option(flag, flagHelp);
    parser.addOption(option);
    parse(parser, description);
    return parser.isSet(option);
}

TSettingsFile CliContext::settings() {
    if (!FSettingsGiven)
        FLayout.prepareUserFiles(FCommand != QLatin1String("init"));
    return TSettingsFile(FSettingsPath);
}

// The module is stored only after Connect has succeeded, so a failed attempt leaves the context
// without one and a later call tries again. Errors other than EDatabaseError pass through
// unchanged.
TDataModule1& CliContext::dataModule() {
    if (!FDataModule) {
        const TSettingsFile file = settings();
        const ConnectSettings values = file.readConnect();
        auto module = std::make_unique<TDataModule1>();
        try {
            module->Connect(file.connectionParams(values));
        } catch (const EDatabaseError& e) {
            // The server's reason, a refused TLS check among them, is the user's to read here.
            throw Exception(QStringLiteral("Нет подключения к базе данных: %1").arg(e.message()));
        }
        FDataModule = std::move(module);
    }
    return *FDataModule;
}

namespace {

// Quotes a field only if it holds a comma, a quote or a line break, doubling the quotes inside: 5"
// wide becomes "5"" wide".
QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// NULL is tested first, because a null variant still has a type and would otherwise convert to 0
// or false. Types without a JSON counterpart here are written as their display text.
QJsonValue jsonValue(const QVariant& value) {
    if (value.isNull())
        return QJsonValue();
    if (isIntegerValue(value))
        return QJsonValue(value.toLongLong());
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonValue(value.toDouble());
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    default:
        return QJsonValue(TQuery::displayText(value));
    }
}

} // namespace

void CliContext::printQuery(const TQuery& query, const TGridCaptions& captions) {
    const QStringList& fields = query.fieldNames();
    QStringList names;
    for (const QString& field : fields)
        names.append(CaptionOf(captions, field));
    // JSON keeps numbers and NULLs typed, so it is built from the raw values. QJsonObject sorts
    // its keys, so the columns do not keep the query's order.
    if (FFormat == QLatin1String("json")) {
        QJsonArray rows;
        for (int r = 0; r < query.recordCount(); ++r) {
            QJsonObject row;
            for (int c = 0; c < fields.size(); ++c)
                row.insert(fields[c], jsonValue(query.value(r, c)));
            rows.append(row);
        }
        FOut << QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Indented));
        FOut.flush();
        return;
    }
    QList<QStringList> cells;
    for (int r = 0; r < query.recordCount(); ++r) {
        QStringList line;
        for (int c = 0; c < fields.size(); ++c)
            line.append(TQuery::displayText(query.value(r, c)));
        cells.append(line);
    }
    printTable(names, cells);
}

// Every format other than "csv" gets the aligned table.
void CliContext::printTable(const QStringList& names, const QList<QStringList>& rows) {
    if (FFormat == QLatin1String("csv")) {
        QStringList header;
        for (const QString& name : names)
            header.append(csvField(name));
        FOut << header.join(QLatin1Char(',')) << '\n';
        for (const QStringList& row : rows) {
            QStringList line;
            for (const QString& cell : row)
                line.append(csvField(cell));
            FOut << line.join(QLatin1Char(',')) << '\n';
        }
        FOut.flush();
        return;
    }
    // A column is as wide as its longest text, the caption included: "ID" over "7" and "1250"
    // gives 4. A row shorter than the header reads as empty cells, because value() returns an
    // empty string past the end.
    QVector<int> widths(names.size());
    for (int c = 0; c < names.size(); ++c) {
        widths[c] = names[c].size();
        for (const QStringList& row : rows)
            widths[c] = std::max(widths[c], int(row.value(c).size()));
    }
    auto printLine = [&](const std::function<QString(int)>& cell) {
        QStringList parts;
        for (int c = 0; c < names.size(); ++c)
            parts.append(cell(c).leftJustified(widths[c]));
        FOut << parts.join(QStringLiteral("  ")).trimmed() << '\n';
    };
    printLine([&](int c) { return names[c]; });
    printLine([&](int c) { return QString(widths[c], QLatin1Char('-')); });
    for (const QStringList& row : rows)
        printLine([&](int c) { return row.value(c); });
    FOut.flush();
}

// Text that is empty, has a fraction or exceeds the range of int, such as 3000000000, is refused.
int intArgument(const QString& text, const QString& what) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EUsage(QStringLiteral("%1 должен быть целым числом: %2").arg(what, text));
    return value;
}

} // namespace korvane::cli
