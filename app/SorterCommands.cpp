// The main window's commands on and off: one rule (CommandStates) over the run state and the grids.
#include "Sorter.h"

#include <QAction>
#include <QPushButton>

namespace korvane {

TWindowState TForm1::WindowState() const {
    TWindowState state;
    state.calculating = FCalcRunning;
    state.cancelRequested = FCalcCanceled;
    state.printingHeld = FPrintingHeld;
    state.orderShown = FDataModule.QApplicates.isOpen() && !FDataModule.QApplicates.isEmpty();
    state.pallets = DataSourceRowCount(FDataModule.dsPallete);
    state.contents = DataSourceRowCount(FDataModule.dsSolution);
    return state;
}

void TForm1::UpdateCommands() {
    const TCommandStates commands = CommandStates(WindowState());
    Button1->setEnabled(commands.printAll);
    // The labels are printed of the pallets the whole order's layouts print.
    Button5->setEnabled(commands.printAll);
    Button6->setEnabled(commands.printAll);
    Button2->setEnabled(commands.printPallet);
    Button3->setEnabled(commands.calculate);
    Button4->setEnabled(commands.cancel);
    for (QAction* command : {N5, N6, N7, N8})
        command->setEnabled(commands.writing);
    NewZayavka->setEnabled(commands.writing);
}

} // namespace korvane
