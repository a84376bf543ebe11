#include "BenchForms.h"

#include "CalculationEngine.h"
#include "PerPalletEngine.h"

namespace korvane::bench {

QStringList FormNames() {
    return {QStringLiteral("set-based"), QStringLiteral("per-pallet")};
}

void RunForm(const QString& name, TDbConnection& connection) {
    if (name == QLatin1String("set-based"))
        TPalletCalculationEngine(connection).Execute();
    else if (name == QLatin1String("per-pallet"))
        test::TPerPalletCalculationEngine(connection).Execute();
    else
        throw Exception(QStringLiteral("unknown form: %1").arg(name));
}

} // namespace korvane::bench
