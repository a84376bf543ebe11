#include "BenchForms.h"

#include "CalculationRun.h"
#include "PerPalletEngine.h"
#include "SetBasedEngine.h"

namespace korvane::bench {

QStringList FormNames() {
    return {QStringLiteral("in-memory"), QStringLiteral("set-based"), QStringLiteral("per-pallet")};
}

void RunForm(const QString& name, TDbConnection& connection) {
    if (name == QLatin1String("in-memory")) {
        TCalculationRun(connection).Execute().ThrowUnlessDone();
    } else if (name == QLatin1String("set-based")) {
        test::TSetBasedCalculationEngine engine(connection);
        TCalculationRun(engine).Execute().ThrowUnlessDone();
    } else if (name == QLatin1String("per-pallet")) {
        test::TPerPalletCalculationEngine engine(connection);
        TCalculationRun(engine).Execute().ThrowUnlessDone();
    } else {
        throw Exception(QStringLiteral("unknown form: %1").arg(name));
    }
}

} // namespace korvane::bench
