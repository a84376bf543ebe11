#pragma once

#include <QList>
#include <QString>

namespace korvane {

class TDataModule1;

// What the main window shows, by keys: the orders listed, the current order's positions and
// pallets, the current pallet and how many contents rows it has. Taken from the window's queries
// (in memory, nothing run) or read from the database, so that a write of another program is
// known to concern what is shown, or not.
struct TShownKeys {
    QList<qint64> orders; // sorted
    qint64 order = 0;     // 0: no order shown
    QList<qint64> positions;
    QList<qint64> pallets;
    qint64 pallet = 0; // 0: no pallet shown
    int contents = 0;

    bool operator==(const TShownKeys&) const = default;
};

// The keys of what the data module's queries hold.
TShownKeys ShownKeys(const TDataModule1& dm);
// The same keys as the database holds them now, for the list's condition and the order and
// pallet shown, in one snapshot.
TShownKeys StoredKeys(TDataModule1& dm, const QString& listCondition, const TShownKeys& shown);

} // namespace korvane
