#pragma once

#include "NewOrder.h"
#include "OrderSave.h"
#include "OrderSheet.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace korvane {

class IPrompts;
class TDataModule1;

// What the import asks of the window that runs it (the main window, or the command line).
class IOrderImportHost {
public:
    virtual ~IOrderImportHost() = default;
    // Shows the new-order dialog modally. The dialog saves the order row through the given
    // unit of work (TOrderSave::Save), which the import commits once the positions are written;
    // its values come back; nullopt when it was left without saving.
    virtual std::optional<TNewOrderData> ShowNewOrderDialog(TOrderSave& save) = 0;
    // Whether the automatic calculation is ticked.
    virtual bool AutoCalculation() = 0;
    // Runs the pallet calculation with its own progress, cancellation and error messages.
    virtual void RunCalculation() = 0;
    // Enables the calculation button, for a later run.
    virtual void EnableCalculation() = 0;
};

struct TOrderImportResult {
    enum class Outcome {
        Imported, // the order row and its positions are stored
        BadRows,  // rows lack data: reported, written to the desktop file, the program ends
        Aborted,  // the abort message (or the unknown colours) was shown
        NotSaved, // the new-order dialog was left without saving
    };
    Outcome outcome = Outcome::Aborted;
    int orderId = 0;
    int positions = 0;
    QString message;     // what was shown, for Aborted and BadRows
    QString details;     // the reason shown with it: the file, the place on the sheet, the value
    QStringList badRows; // the lines of the bad-rows file
};

// "Новая заявка" below the window: reads an order sheet, checks its rows, has the operator
// describe the order and stores the order with its positions. Messages go through the prompts.
class TOrderImport {
public:
    TOrderImport(TDataModule1& dataModule, IPrompts& prompts, IOrderImportHost& host,
                 QString desktopFolder = DesktopFolder());

    // The current user's desktop folder, where the bad-rows file goes.
    static QString DesktopFolder();
    // What the operator reads when the database fails during the import: the file is not to blame.
    static QString DatabaseFailureMessage(const QString& databaseText);

    // Fetches the used range of the file's active sheet through the spreadsheet link (which
    // releases the spreadsheet application) and imports its rows. Errors of the link and of
    // opening the file leave as exceptions; everything after the fetch is reported here.
    TOrderImportResult ImportOrderFile(const QString& path);

    // From the fetched cells to the stored order, one way and inside one error guard: the rows
    // read and typed once, checked, matched to colours, and handed to the order's save.
    TOrderImportResult ReadOrderRows(const TCellArray& cells);

private:
    // The steps of the positions import; each throws on an error, which the guard reports.
    void CheckMaterials(const QList<OrderSheetRow>& rows);
    void MatchColors(QList<OrderSheetRow>& rows);
    void CheckQuantities(const QList<OrderSheetRow>& rows);
    // Sizes, quantities and comments within TValueLimits.
    void CheckValueRanges(const QList<OrderSheetRow>& rows);
    // The rows as the order's save stores them.
    static QList<TOrderPosition> Positions(const QList<OrderSheetRow>& rows);

    TOrderImportResult reportBadRows(const TOrderSheetRows& read);
    TOrderImportResult abort(const QString& message, const QString& reason = QString());
    // Where the row's field lies on the sheet: "строка 7, столбец D («Толщина»)".
    QString place(const OrderSheetRow& row, OrderSheetRow::Field field) const;
    TOrderImportResult saveOrder(const QList<TOrderPosition>& positions);

    TDataModule1& FDataModule;
    IPrompts& FPrompts;
    IOrderImportHost& FHost;
    QString FDesktopFolder;
    QString FPath;              // the file being imported, for the reason
    QVector<int> FSheetColumns; // the sheet column of each field
};

// An import stopped with a message of its own, shown in place of the abort message, before the
// order is asked for.
class EImportRefused : public Exception {
public:
    using Exception::Exception;
};

// Rows whose colour is not in the colour dictionary.
class EUnknownColors : public EImportRefused {
public:
    explicit EUnknownColors(const QStringList& colours);
};

// Rows whose sizes, quantity or comment lie outside what the programs take (TValueLimits); the
// lines name the rows, counted as the bad-rows report counts them.
class EValuesOutOfRange : public EImportRefused {
public:
    explicit EValuesOutOfRange(const QStringList& lines);
};

} // namespace korvane
