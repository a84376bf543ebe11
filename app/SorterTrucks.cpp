// The main window's loading plan of the order shown ("План погрузки") and its truck dictionary
// ("Справочник машин").
#include "LoadPlanForm.h"
#include "Sorter.h"
#include "TruckTypesForm.h"

namespace korvane {

void TForm1::Button6Click() {
    if (FCalcRunning || !FDataModule.QApplicates.isOpen() || FDataModule.QApplicates.eof())
        return;
    const int order = FDataModule.QApplicates.asInteger(QStringLiteral("ID"));
    TLoadPlanForm form(FDataModule.ADOConnection1, FPrompts, order, settings().fileDialogFolder(),
                       this);
    form.exec();
    if (!form.savedFile().isEmpty())
        settings().writeFileDialogFolder(form.savedFile());
}

void TForm1::N8Click() {
    TTruckTypesForm form(FDataModule.ADOConnection1, FPrompts, this);
    form.exec();
}

} // namespace korvane
