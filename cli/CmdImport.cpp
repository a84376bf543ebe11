// korvane import: "Новая заявка" without windows. The options stand in for the new-order dialog.
#include "CmdCalculate.h"
#include "OrderImport.h"
#include "Prompts.h"
#include "TextRules.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace korvane::cli {

namespace {

// Messages go to stderr; there is nothing to answer on the command line.
class ConsolePrompts : public TSilentPrompts {
public:
    explicit ConsolePrompts(QTextStream& err) : FErr(err) {}
    // Works on a copy, since replace changes the string in place. Two LF CR breaks in a row come
    // out right too: the first pass turns LF CR LF CR into LF LF CR, the second into LF LF. The
    // icon has no counterpart in plain text and is dropped.
    void message(const QString& text, Icon) override {
        // The dialogs' texts break lines with CR LF, and the new-order checks with LF CR.
        FErr << QString(text)
                    .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                    .replace(QLatin1String("\n\r"), QLatin1String("\n"))
             << '\n';
        FErr.flush();
    }
    // The question is shown but the answer is no every time, so the import takes the path it has
    // for a refusal.
    bool confirm(const QString& text, Icon icon) override {
        message(text, icon);
        return false;
    }

private:
    QTextStream& FErr;
};

// The dialog's part played by the options: the same checks and the same save.
class CommandLineHost : public IOrderImportHost {
public:
    // The context and the prompts are kept by reference and must outlive the host; the fields are
    // its own copy.
    CommandLineHost(CliContext& context, IPrompts& prompts, TNewOrderFields fields, bool calculate)
        : FContext(context), FPrompts(prompts), FFields(std::move(fields)), FCalculate(calculate) {}

    // Makes one attempt with the fields fixed by the options. An Exception from the save is
    // printed and becomes an empty result, so it does not pass through the import; exceptions of
    // other types do.
    std::optional<TNewOrderData> ShowNewOrderDialog(TOrderSave& save) override {
        try {
            return save.Save(FFields);
        } catch (const Exception& e) {
            FPrompts.message(e.message(), IPrompts::Icon::Error);
            return std::nullopt;
        }
    }
    bool AutoCalculation() override { return FCalculate; }
    // The interface returns nothing here, so the exit status is kept for runImport to fetch after
    // the import.
    void RunCalculation() override { FCalculationStatus = RunPalletCalculation(FContext, false); }
    void EnableCalculation() override {}

    int calculationStatus() const { return FCalculationStatus; }

private:
    CliContext& FContext;
    IPrompts& FPrompts;
    TNewOrderFields FFields;
    bool FCalculate;
    // Stays 0 when no calculation runs, so an import without --calculate ends in success.
    int FCalculationStatus = 0;
};

// Tests only whether the option was given. An empty value, as in --number "", passes here and is
// left to TNewOrder::Check.
QString requiredValue(const QCommandLineParser& parser, const QCommandLineOption& option) {
    if (!parser.isSet(option))
        throw EUsage(QStringLiteral("import needs --%1").arg(option.names().constFirst()));
    return parser.value(option);
}

// Both machine formats stay free of prose: JSON is one compact object on a single line, CSV a
// fixed header and one row.
void printImported(CliContext& context, const TOrderImportResult& result) {
    if (context.format() == QLatin1String("json")) {
        const QJsonObject object{{QStringLiteral("ID"), result.orderId},
                                 {QStringLiteral("Positions"), result.positions}};
        context.out() << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
    } else if (context.format() == QLatin1String("csv")) {
        context.out() << "ID,Positions\n" << result.orderId << ',' << result.positions << '\n';
    } else {
        context.out() << QStringLiteral("Заявка %1 загружена, позиций: %2\n")
                             .arg(result.orderId)
                             .arg(result.positions);
    }
    context.out().flush();
}

int runImport(CliContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption number(QStringLiteral("number"), QStringLiteral("Order number."),
                                    QStringLiteral("N"));
    const QCommandLineOption customer(QStringLiteral("customer"), QStringLiteral("Customer name."),
                                      QStringLiteral("C"));
    const QCommandLineOption maxWeight(QStringLiteral("max-weight"),
                                       QStringLiteral("Greatest weight of a pallet, kg."),
                                       QStringLiteral("KG"));
    const QCommandLineOption material(QStringLiteral("material"),
                                      QStringLiteral("Material identifier (Materials.ID)."),
                                      QStringLiteral("ID"));
    const QCommandLineOption date(QStringLiteral("date"),
                                  QStringLiteral("Order date, yyyy-mm-dd (today by default)."),
                                  QStringLiteral("D"));
    const QCommandLineOption comment(QStringLiteral("comment"), QStringLiteral("Order comment."),
                                     QStringLiteral("T"));
    const QCommandLineOption calculate(QStringLiteral("calculate"),
                                       QStringLiteral("Run the pallet calculation afterwards."));
    parser.addOptions({number, customer, maxWeight, material, date, comment, calculate});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The order sheet."));
    context.parse(parser, QStringLiteral("Imports an order sheet (.xlsx, .xls, .csv) as a new "
                                         "order, archiving the working orders in the same "
                                         "transaction."));
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        throw EUsage(QStringLiteral("usage: import FILE --number N --customer C --max-weight KG "
                                    "--material ID [--date D] [--comment T] [--calculate]"));
    TNewOrderFields fields;
    // The texts as the dialog takes them: control characters out, tabs and line breaks spaces.
    fields.number = CleanInputText(requiredValue(parser, number));
    fields.customer = CleanInputText(requiredValue(parser, customer));
    fields.maxWeight = CleanInputText(requiredValue(parser, maxWeight));
    fields.materialId = requiredValue(parser, material);
    fields.comment = CleanInputText(parser.value(comment));
    fields.date = QDate::currentDate();
    if (parser.isSet(date)) {
        fields.date = QDate::fromString(parser.value(date), Qt::ISODate);
        if (!fields.date.isValid())
            throw EUsage(QStringLiteral("date must be yyyy-mm-dd: %1").arg(parser.value(date)));
    }

    ConsolePrompts prompts(context.err());
    // The dialog's checks first: values that would never be saved leave the working orders alone.
    const TNewOrderCheck check = TNewOrder::Check(fields);
    if (!check.passed()) {
        prompts.message(check.message, IPrompts::Icon::Warning);
        return 1;
    }
    TDataModule1& dm = context.dataModule();
    // The dialog offers only the materials there are.
    const TNewOrderLists lists = TNewOrder(dm).LoadComboData();
    if (std::none_of(lists.materials.begin(), lists.materials.end(), [&](const TMaterialEntry& m) {
            return QString::number(m.id) == fields.materialId;
        })) {
        prompts.message(QStringLiteral("Нет материала с идентификатором %1").arg(fields.materialId),
                        IPrompts::Icon::Warning);
        return 1;
    }
    // No archiving of its own: the order's save archives the working orders in its transaction,
    // so no other program's write (a calculation, say) falls between the two, and a sheet that is
    // refused leaves the working orders as they were.
    CommandLineHost host(context, prompts, fields, parser.isSet(calculate));
    TOrderImport import(dm, prompts, host);
    const TOrderImportResult result = import.ImportOrderFile(files[0]);
    if (result.outcome != TOrderImportResult::Outcome::Imported)
        return 1;
    printImported(context, result);
    return host.calculationStatus();
}

// The summary lists the required options only; --date, --comment and --calculate appear in the
// command's own help.
const CommandRegistration importCommand(
    "import",
    "import FILE as a new order, archiving the working ones (--number --customer --max-weight "
    "--material)",
    &runImport);

} // namespace

} // namespace korvane::cli
