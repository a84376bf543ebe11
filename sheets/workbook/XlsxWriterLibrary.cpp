/*
 * Loads libxlsxwriter at run time and fills a table with the addresses of its functions, which
 * callers reach through one shared object.
 */
#include "XlsxWriterLibrary.h"

#include "Exception.h"

#include <dlfcn.h>

namespace korvane {

namespace {

XlsxWriterLibrary load() {
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a save.
    void* handle = dlopen(KORVANE_XLSXWRITER_RUNTIME, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!handle)
        throw Exception(QStringLiteral("Не удалось загрузить libxlsxwriter: %1")
                            .arg(QString::fromLocal8Bit(dlerror())));
    XlsxWriterLibrary library;
#define KORVANE_XLSXWRITER_LOAD(name)                                                              \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name));                 \
    if (!library.name)                                                                             \
        throw Exception(QStringLiteral("В libxlsxwriter нет функции %1").arg(QLatin1String(#name)));
    KORVANE_XLSXWRITER_FUNCTIONS(KORVANE_XLSXWRITER_LOAD)
#undef KORVANE_XLSXWRITER_LOAD
    // The library stays loaded to the end of the program.
    return library;
}

} // namespace

const XlsxWriterLibrary& xlsxwriter() {
    // Initialisation is thread-safe; if load() throws, the next call tries again.
    static const XlsxWriterLibrary library = load();
    return library;
}

} // namespace korvane
