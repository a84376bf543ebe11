/*
 * Ties each form's name to the engine class that carries out the calculation.
 */
#include "BenchForms.h"

#include "CalculationEngine.h"
#include "PerPalletEngine.h"
#include "SetBasedEngine.h"

namespace korvane::bench {

QStringList FormNames() {
    return {QStringLiteral("in-memory"), QStringLiteral("set-based"), QStringLiteral("per-pallet")};
}

// Names are compared exactly, case included, and must match those in FormNames(); an unknown one
// throws before anything runs on the connection.
void RunForm(const QString& name, TDbConnection& connection) {
    if (name == QLatin1String("in-memory"))
        TPalletCalculationEngine(connection).Execute();
    else if (name == QLatin1String("set-based"))
        test::TSetBasedCalculationEngine(connection).Execute();
    else if (name == QLatin1String("per-pallet"))
        test::TPerPalletCalculationEngine(connection).Execute();
    else
        throw Exception(QStringLiteral("unknown form: %1").arg(name));
}

} // namespace korvane::bench
