/*
 * Turns the cells of an order sheet into a stored order, stopping at the first stage that finds
 * something wrong. ReadOrderRows is the centre: it reads the rows, passes them through the checks
 * and the colour matching, converts them to positions and gives these to saveOrder, then starts or
 * enables the calculation. The checks report by throwing, and the handlers in ReadOrderRows turn
 * each kind of exception into an aborted result. FPath and FSheetColumns are filled on the way so
 * that messages can name the file and the place on the sheet.
 */
#include "OrderImport.h"

#include "BDConnect.h"
#include "Dictionaries.h"
#include "Errors.h"
#include "OpenExcel.h"
#include "Prompts.h"
#include "RegularFile.h"
#include "ValueLimits.h"

#include <QDir>
#include <QHash>
#include <QLocale>
#include <QStandardPaths>

namespace korvane {

namespace {

// Removes line breaks only as the pair "\r\n"; a lone "\n" stays in the text.
QString withoutSpacesAndLineBreaks(QString text) {
    return text.remove(QLatin1Char(' ')).remove(QLatin1String("\r\n"));
}

// The form in which a row's colour is compared with the dictionary codes: "RAL 9003" and "ral9003"
// both give "ral9003".
QString colourKey(const QString& text) {
    return QLocale().toLower(text).remove(QLatin1Char(' '));
}

} // namespace

// The outer quotation marks are added around the joined list, the inner ones come from the
// separator: two colours a and b read «a», «b».
EUnknownColors::EUnknownColors(const QStringList& colours)
    : EImportRefused(
          QStringLiteral("Выполнение обработки заявки прервано, так как цвета заявки %1 не "
                         "найдены в справочнике цветов. Добавьте их в справочник цветов и "
                         "загрузите заявку снова")
              .arg(QStringLiteral("«") + colours.join(QStringLiteral("», «")) +
                   QStringLiteral("»"))) {}

// Each arg fills the lowest-numbered marker still left, so the calls must stay in the order of %1
// to %6.
EValuesOutOfRange::EValuesOutOfRange(const QStringList& lines)
    : EImportRefused(
          QStringLiteral("Выполнение обработки заявки прервано, так как значения заявки вне "
                         "допустимых пределов (длина и ширина листа от %1 до %2 мм, количество от "
                         "%3 до %4, комментарий не длиннее %5 знаков):\r\n%6\r\nИсправьте "
                         "заявку и загрузите её снова")
              .arg(TValueLimits::MinSheetSize)
              .arg(TValueLimits::MaxSheetSize)
              .arg(TValueLimits::MinQuantity)
              .arg(TValueLimits::MaxQuantity)
              .arg(TValueLimits::MaxCommentLength)
              .arg(lines.join(QStringLiteral("\r\n")))) {}

// The data module, prompts and host are kept as references, so they must outlive the import.
TOrderImport::TOrderImport(TDataModule1& dataModule, IPrompts& prompts, IOrderImportHost& host,
                           QString desktopFolder)
    : FDataModule(dataModule), FPrompts(prompts), FHost(host),
      FDesktopFolder(std::move(desktopFolder)) {}

QString TOrderImport::DesktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

TOrderImportResult TOrderImport::ImportOrderFile(const QString& path) {
    const TCellArray cells = FetchUsedRange(path);
    // Set after the fetch, when the file is known to have been read; abort() puts it in front of
    // the reason. When ReadOrderRows is called directly on a new import it stays empty, and the
    // reason stands alone.
    FPath = path;
    return ReadOrderRows(cells);
}

TOrderImportResult TOrderImport::ReadOrderRows(const TCellArray& cells) {
    TOrderImportResult result;
    try {
        TOrderSheetRows read = ReadOrderSheetRows(cells);
        // Stored before any check runs, because place() needs the columns to word their messages.
        FSheetColumns = read.sheetColumns;
        if (!read.bad.isEmpty())
            return reportBadRows(read);
        QList<OrderSheetRow>& rows = read.rows;
        // The order matters: CheckValueRanges and Positions read the quantity that CheckQuantities
        // has found present, and Positions copies the colourId that MatchColors writes. All of it
        // precedes saveOrder, so the operator isn't asked to describe an order whose rows are
        // refused.
        CheckMaterials(rows);
        MatchColors(rows);
        CheckQuantities(rows);
        CheckValueRanges(rows);
        const QList<TOrderPosition> positions = Positions(rows);
        result = saveOrder(positions);
        // Returns before the calculation is run or enabled, since no new order was stored.
        if (result.outcome == TOrderImportResult::Outcome::NotSaved)
            return result;
    } catch (const EImportRefused& e) {
        // The first matching handler wins, so the particular ones stand ahead of std::exception. A
        // refusal shows its own text without details; the general handler shows AbortMessage and
        // moves the exception's text to the details.
        return abort(e.message());
    } catch (const EDatabaseError& e) {
        // The database failing (or busy) is not bad data in the file.
        if (e.kind() == EDatabaseError::Kind::Refused)
            return abort(QString::fromUtf8(AbortMessage),
                         QStringLiteral("База данных не приняла позиции заявки: ") + e.message());
        // A busy database is reported in its own words, any other failure under the heading that
        // the order was not loaded.
        return abort(e.kind() == EDatabaseError::Kind::Busy ? e.message()
                                                            : DatabaseFailureMessage(e.message()));
    } catch (const std::exception& e) {
        return abort(QString::fromUtf8(AbortMessage), QString::fromUtf8(e.what()));
    }
    // The calculation handles its own errors; they are not the import's.
    if (FHost.AutoCalculation())
        FHost.RunCalculation();
    else
        FHost.EnableCalculation();
    result.outcome = TOrderImportResult::Outcome::Imported;
    return result;
}

QString TOrderImport::DatabaseFailureMessage(const QString& databaseText) {
    return QStringLiteral("Заявка не загружена: ошибка базы данных.\n") + databaseText;
}

// The dialog saves the order row in a unit of work that the positions join; the order is
// committed whole or not at all.
TOrderImportResult TOrderImport::saveOrder(const QList<TOrderPosition>& positions) {
    TOrderImportResult result;
    TOrderSave save(FDataModule);
    const std::optional<TNewOrderData> order = FHost.ShowNewOrderDialog(save);
    // Tested before the missing order: a save that failed would otherwise be reported as a dialog
    // left without saving. The exception goes to the database handler in ReadOrderRows.
    if (!save.failure().isEmpty())
        throw EDatabaseError(save.failure(), EDatabaseError::Kind::Failure);
    // Both are required: the dialog's values supply the order identifier, and saved() confirms
    // that there is an order row for the positions to join.
    if (!order || !save.saved()) {
        result.outcome = TOrderImportResult::Outcome::NotSaved;
        result.message = QStringLiteral("Заявка не сохранена, её позиции не загружены");
        FPrompts.message(result.message, IPrompts::Icon::Warning);
        return result;
    }
    result.orderId = order->orderId;
    result.positions = save.InsertPositions(positions);
    // Reached only when InsertPositions has returned; an exception from it skips the commit and
    // ends in the handlers of ReadOrderRows.
    save.Commit();
    result.outcome = TOrderImportResult::Outcome::Imported;
    return result;
}

// The Part's message stays the box's text; the reason, with the file it was found in, goes below
// it as the box's details.
TOrderImportResult TOrderImport::abort(const QString& message, const QString& reason) {
    TOrderImportResult result;
    result.outcome = TOrderImportResult::Outcome::Aborted;
    result.message = message;
    if (!reason.isEmpty())
        result.details =
            FPath.isEmpty()
                ? reason
                : QStringLiteral("Файл «%1»: %2").arg(QDir::toNativeSeparators(FPath), reason);
    // With no reason given, the details passed here are an empty string.
    FPrompts.detailedMessage(message, IPrompts::Icon::None, result.details);
    return result;
}

QString TOrderImport::place(const OrderSheetRow& row, OrderSheetRow::Field field) const {
    // value() gives 0 for a field beyond the end of the list, as when no columns have been stored
    // yet. The message then names the row and the keyword without a column.
    const int column = FSheetColumns.value(field);
    const QString keyword = OrderSheetKeywords()[field];
    if (column <= 0)
        return QStringLiteral("строка %1 («%2»)").arg(row.sheetRow).arg(keyword);
    return QStringLiteral("%1 («%2»)").arg(SheetPlace(row.sheetRow, column), keyword);
}

// The order of steps is deliberate for the operator: the message first, then the file, and quit()
// last, after any error in writing has been shown. A failed write changes neither the outcome nor
// the returned lines.
TOrderImportResult TOrderImport::reportBadRows(const TOrderSheetRows& read) {
    const QStringList lines = read.bad.listed(TBadRows::FileLines);
    TOrderImportResult result;
    result.outcome = TOrderImportResult::Outcome::BadRows;
    result.badRows = lines;
    result.message = read.badRowsMessage;
    FPrompts.message(result.message, IPrompts::Icon::Error);
    // Creates the folder with any missing parents, as the file could not be written into a folder
    // that does not exist.
    QDir().mkpath(FDesktopFolder);
    const QString path = QDir(FDesktopFolder).filePath(QString::fromUtf8(BadRowsFileName));
    QByteArray text;
    for (const QString& line : lines)
        text += line.toUtf8() + "\r\n";
    try {
        WriteRegularFile(path, text);
    } catch (const EFileError& e) {
        FPrompts.message(e.message(), IPrompts::Icon::Error);
    }
    FPrompts.quit();
    return result;
}

// Thickness is compared as text, not as a number: a row with "16.0" does not match a material
// width of "16". The first row without a match throws, so the message names one place, together
// with the widths that would be accepted.
void TOrderImport::CheckMaterials(const QList<OrderSheetRow>& rows) {
    QStringList widths;
    for (const TMaterial& material : TDictionaries(FDataModule).Materials())
        widths.append(withoutSpacesAndLineBreaks(TrimBlanksAndControls(material.width)));
    for (const OrderSheetRow& row : rows) {
        if (!widths.contains(row.field(OrderSheetRow::Thickness)))
            throw Exception(QStringLiteral("Нет материала толщиной %1 (%2; толщины материалов: "
                                           "%3). Исправьте толщину в заявке или добавьте материал "
                                           "этой толщины")
                                .arg(row.field(OrderSheetRow::Thickness),
                                     place(row, OrderSheetRow::Thickness),
                                     widths.join(QStringLiteral(", "))));
    }
}

// Fills colourId in every row, or throws once after the loop with all unknown colours together, so
// that they can be added to the dictionary in one go.
void TOrderImport::MatchColors(QList<OrderSheetRow>& rows) {
    QList<TColourCode> keys; // the codes as keys
    // Taken by value, because the code is rewritten into its comparison form while the identifier
    // is kept.
    for (TColourCode colour : TDictionaries(FDataModule).ColourCodes()) {
        colour.code = withoutSpacesAndLineBreaks(QLocale().toLower(colour.code));
        keys.append(colour);
    }
    QStringList unknown;
    // An order has few colours over many rows: each text is matched once.
    QHash<QString, int> matched; // colour text -> identifier, 0 when unknown
    for (OrderSheetRow& row : rows) {
        const QString& colour = row.field(OrderSheetRow::Colour);
        auto known = matched.constFind(colour);
        if (known == matched.cend()) {
            const QString key = colourKey(colour);
            const auto found =
                std::find_if(keys.begin(), keys.end(),
                             [&](const TColourCode& entry) { return entry.code == key; });
            // The first entry with an equal key wins. An identifier that does not convert to a
            // number gives 0 and so counts as unknown too.
            known = matched.insert(colour, found != keys.end() ? found->id.toInt() : 0);
        }
        row.colourId = *known;
        // Repeated texts are listed once, but two spellings of one unknown colour, such as "RAL 1"
        // and "ral1", are listed separately.
        if (*known == 0 && !unknown.contains(colour))
            unknown.append(colour);
    }
    if (!unknown.isEmpty())
        throw EUnknownColors(unknown);
}

void TOrderImport::CheckQuantities(const QList<OrderSheetRow>& rows) {
    for (const OrderSheetRow& row : rows) {
        if (!row.quantity)
            throw Exception(QStringLiteral("%1: «%2» не является целым числом листов: впишите "
                                           "количество листов целым числом")
                                .arg(place(row, OrderSheetRow::Quantity),
                                     row.field(OrderSheetRow::Quantity).trimmed()));
    }
}

// Gathers every fault of a row into one line and goes on to the next row, unlike the checks that
// throw at the first. Both ends of each range are accepted.
void TOrderImport::CheckValueRanges(const QList<OrderSheetRow>& rows) {
    TBadRows bad;
    for (int i = 0; i < rows.size(); ++i) {
        const OrderSheetRow& row = rows[i];
        QStringList wrong;
        for (const auto& [size, name] :
             {std::pair{row.length, "длина"}, std::pair{row.width, "ширина"}}) {
            if (size < TValueLimits::MinSheetSize || size > TValueLimits::MaxSheetSize)
                wrong.append(QString::fromUtf8(name) + QLatin1Char(' ') + QString::number(size));
        }
        // Dereferenced without a test, which relies on CheckQuantities having run before.
        const int quantity = *row.quantity;
        if (quantity < TValueLimits::MinQuantity || quantity > TValueLimits::MaxQuantity)
            wrong.append(QStringLiteral("количество ") + QString::number(quantity));
        const qsizetype commentLength = CharacterCount(row.field(OrderSheetRow::Comment));
        if (commentLength > TValueLimits::MaxCommentLength)
            wrong.append(QStringLiteral("комментарий длиной %1 знаков").arg(commentLength));
        // The count rises only for a row with faults, as the left side is tested first. Past
        // FileLines such rows are still counted, but their lines are no longer kept.
        if (wrong.isEmpty() || ++bad.count > TBadRows::FileLines)
            continue;
        bad.lines.append(QStringLiteral("Строка %1: ").arg(i) + wrong.join(QStringLiteral(", ")));
    }
    if (!bad.isEmpty())
        throw EValuesOutOfRange(bad.listed(TBadRows::MessageLines));
}

// Expects rows that have passed the checks: value() throws on an absent quantity, and colourId
// must already be set.
QList<TOrderPosition> TOrderImport::Positions(const QList<OrderSheetRow>& rows) {
    QList<TOrderPosition> positions;
    positions.reserve(rows.size());
    for (const OrderSheetRow& row : rows)
        positions.append({row.length, row.width, row.colourId, row.quantity.value(),
                          row.field(OrderSheetRow::Comment)});
    return positions;
}

} // namespace korvane
