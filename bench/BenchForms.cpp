#include "BenchForms.h"

#include "CalculationRun.h"
#include "PerPalletEngine.h"

namespace korvane::bench {

QStringList FormNames() {
    return {QStringLiteral("set-based"), QStringLiteral("per-pallet")};
}

void RunForm(const QString& name, TDbConnection& connection) {
    if (name == QLatin1String("set-based")) {
        TCalculationRun(connection).Execute().ThrowUnlessDone();
    } else if (name == QLatin1String("per-pallet")) {
        test::TPerPalletCalculationEngine engine(connection);
        TCalculationRun(engine).Execute().ThrowUnlessDone();
    } else {
        throw Exception(QStringLiteral("unknown form: %1").arg(name));
    }
}

} // namespace korvane::bench
