/*
 * Works from the given state alone, so callers must ask again after every change; while idle with
 * an order shown, zero pallets allow calculating, and more allow printing unless held.
 */
#include "WindowCommands.h"

namespace korvane {

TCommandStates CommandStates(const TWindowState& state) {
    const bool idle = !state.calculating;
    const bool printing = idle && state.orderShown && !state.printingHeld;
    TCommandStates commands;
    commands.printAll = printing && state.pallets > 0;
    commands.printPallet = printing && state.contents > 0;
    commands.calculate = idle && state.orderShown && state.pallets == 0;
    commands.cancel = state.calculating && !state.cancelRequested;
    commands.writing = idle;
    return commands;
}

} // namespace korvane
