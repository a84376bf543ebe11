// libFuzzer target for the sheet readers: every input is written to a file and read as a sheet.
// The kind is told by the content (a zip package, an OLE2 compound file), anything else is read as
// CSV. A reader may refuse an input with ESheetError; it must never crash, hang or run wild.
#include "SheetReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path =
        QStringLiteral("/tmp/korvane-sheet-fuzz-%1.csv").arg(qint64(getpid()));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        const korvane::TCellArray cells = korvane::ReadActiveSheet(path);
        // Touch every cell, as the import does.
        qint64 characters = 0;
        for (int r = 1; r <= cells.rowCount(); ++r)
            for (int c = 1; c <= cells.columnCount(); ++c)
                characters += cells.at(r, c).asText().size();
        (void)characters;
    } catch (const korvane::ESheetError&) {
    }
    return 0;
}
