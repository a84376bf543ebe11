// libFuzzer target for the sheet readers: every input is read by each of the three readers (.xlsx,
// .xls, CSV) with the limits the programs use. A reader may refuse an input with ESheetError; it
// must never crash, hang or run wild.
#include "SheetBuilder.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (auto read : {ReadXlsxSheet, ReadXlsSheet, ReadCsvSheet}) {
        try {
            TSheetBuilder builder(QStringLiteral("fuzz"), TSheetLimits());
            read(builder, file);
            const TCellArray cells = builder.build();
            // Touch every cell, as the import does.
            qint64 characters = 0;
            for (int r = 1; r <= cells.rowCount(); ++r)
                for (int c = 1; c <= cells.columnCount(); ++c)
                    characters += cells.at(r, c).asText().size();
            (void)characters;
        } catch (const ESheetError&) {
        }
    }
    return 0;
}
