#include "BenchForms.h"

#include "CalculationEngine.h"

namespace korvane::bench {

QStringList FormNames() {
    return {QStringLiteral("engine")};
}

void RunForm(const QString& name, TDbConnection& connection) {
    if (name != QLatin1String("engine"))
        throw Exception(QStringLiteral("unknown form: %1").arg(name));
    TPalletCalculationEngine(connection).Execute();
}

} // namespace korvane::bench
