#pragma once

namespace korvane {

// What the main window's commands depend on: the run state and what the grids hold.
struct TWindowState {
    bool calculating = false;     // a calculation run is under way
    bool cancelRequested = false; // its "Прервать" has been pressed
    // "Новая заявка" has begun: printing waits until an order is shown again, so that nothing
    // is printed from grids about to be replaced.
    bool printingHeld = false;
    bool orderShown = false; // the order list has a current order
    int pallets = 0;         // rows of the pallet grid
    int contents = 0;        // rows of the contents grid
};

// Which of the main window's commands are on.
struct TCommandStates {
    bool printAll = false;    // "Распечатать все раскладки"
    bool printPallet = false; // "Распечатать раскладку"
    bool calculate = false; // "Расчет поддонов": an order shown that has no pallets yet
    bool cancel = false;    // "Прервать"
    // "Новая заявка", the colour dictionary, the connection panel and "Очистить архив": they
    // write or replace the connection, and during a run would join its transaction and be
    // undone with it.
    bool writing = false;

    bool operator==(const TCommandStates&) const = default;
};

// The one rule for the commands: nothing that prints, calculates or writes runs beside a
// calculation, and nothing prints or calculates what the grids do not show.
TCommandStates CommandStates(const TWindowState& state);

} // namespace korvane
