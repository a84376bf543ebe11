#pragma once

#include "NewOrder.h"

#include <QList>
#include <QString>
#include <memory>

namespace korvane {

class TDataModule1;
class TWriterTransaction;

// One position of a new order as it is stored: sizes in millimetres, the colour's identifier.
struct TOrderPosition {
    int length = 0;
    int width = 0;
    int colourId = 0;
    int quantity = 0;
    QString comment;
};

// One new order stored whole: the dialog's save writes the customer and the order row, the
// import then its positions, and all of it commits together or not at all. The unit of work
// begins at the save, not while the operator types.
class TOrderSave {
public:
    // A positions statement carries at most this many rows.
    static constexpr int RowsPerStatement = 101;

    explicit TOrderSave(TDataModule1& dataModule);
    ~TOrderSave();
    TOrderSave(const TOrderSave&) = delete;
    TOrderSave& operator=(const TOrderSave&) = delete;

    // The dialog's save under the writer lock. Whatever another program stored since this
    // program's archiving moves into the archive first, so that the new order is the only
    // working one, as after archiving alone. A refused save leaves nothing and may be repeated.
    TNewOrderData Save(const TNewOrderFields& fields);
    // Whether a save succeeded and waits for the commit.
    bool saved() const { return FTransaction != nullptr; }
    // Writes the positions of the saved order, in the same unit of work; returns how many.
    int InsertPositions(const QList<TOrderPosition>& positions);
    // Commits the order with everything written after the save.
    void Commit();
    // The database's message when the last save failed for the database itself (a lost
    // connection, a full disk), not for the values typed; empty otherwise.
    const QString& failure() const { return FFailure; }

private:
    TDataModule1& FDataModule;
    std::unique_ptr<TWriterTransaction> FTransaction;
    int FOrderId = 0;
    QString FFailure;
};

} // namespace korvane
