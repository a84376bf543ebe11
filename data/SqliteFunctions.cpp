#include "SqliteFunctions.h"

#include "QuantityInRow.h"

#include <QList>
#include <QString>
#include <sqlite3.h>

namespace korvane {

// A measure function's statement, prepared at its first call and kept for the calls after it:
// the pallet list calls each measure once for every pallet. Owned by the connection (freed when
// it closes); the statement must be finalized before that (see TSqliteFunctions).
struct PalletMeasure {
    const char* sql;
    sqlite3_stmt* statement = nullptr;
};

namespace {

const char* const WorkingWeight =
    "select coalesce(sum(ap.Width*ap.Height*s.Quantity*m.Weight1m2)*1e-6,0) "
    "from Solutions s inner join ApplicatePositions ap on ap.ID = s.PosID "
    "inner join Applicates a on a.ID = ap.ApplicateID inner join Materials m on m.ID = a.MatID "
    "where s.PalleteID = ?1";
const char* const ArchiveWeight =
    "select coalesce(sum(ap.Width*ap.Height*s.Quantity*m.Weight1m2)*1e-6,0) "
    "from Solutions_archive s inner join ApplicatePositions_archive ap on ap.ID = s.PosID "
    "inner join Applicates_archive a on a.ID = ap.ApplicateID "
    "inner join Materials m on m.ID = a.MatID where s.PalleteID = ?1";
const char* const WorkingRows =
    "select coalesce(sum(s.Quantity / nullif(s.QuantityInRow,0)),0) from Solutions s "
    "where s.PalleteID = ?1";
const char* const ArchiveRows =
    "select coalesce(sum(s.Quantity / nullif(s.QuantityInRow,0)),0) from Solutions_archive s "
    "where s.PalleteID = ?1";

// Runs the measure's statement for the pallet key given as the function's argument and returns
// its single value. A key without rows gives 0, as the server functions do. The statement is
// reset before the call returns, whatever its outcome, so that it holds no read and runs again
// from the start with the next key.
void palletMeasure(sqlite3_context* context, int, sqlite3_value** argv) {
    auto* measure = static_cast<PalletMeasure*>(sqlite3_user_data(context));
    sqlite3* db = sqlite3_context_db_handle(context);
    if (!measure->statement && sqlite3_prepare_v3(db, measure->sql, -1, SQLITE_PREPARE_PERSISTENT,
                                                  &measure->statement, nullptr) != SQLITE_OK) {
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
        sqlite3_finalize(measure->statement);
        measure->statement = nullptr;
        return;
    }
    sqlite3_stmt* statement = measure->statement;
    sqlite3_bind_value(statement, 1, argv[0]);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        sqlite3_result_value(context, sqlite3_column_value(statement, 0));
    else if (rc == SQLITE_DONE)
        sqlite3_result_int(context, 0);
    else
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
    sqlite3_reset(statement);
}

void forgetMeasure(void* measure) {
    delete static_cast<PalletMeasure*>(measure);
}

// A real number, so that a quantity divided by it is not truncated.
void quantityInRow(sqlite3_context* context, int, sqlite3_value** argv) {
    const int width = sqlite3_value_int(argv[0]);
    const int count = sqlite3_value_int(argv[1]);
    sqlite3_result_double(context, CalcQuantityInRow(width, count));
}

// Whether a text matches a LIKE pattern without escape character: "%" stands for any run of
// characters, "_" for any one.
bool likeMatches(const QList<uint>& pattern, const QList<uint>& text) {
    qsizetype p = 0, t = 0, afterPercent = -1, retryFrom = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            afterPercent = ++p;
            retryFrom = t;
        } else if (p < pattern.size() && (pattern[p] == '_' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (afterPercent >= 0) {
            p = afterPercent;
            t = ++retryFrom;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}

QList<uint> caseFolded(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int bytes = sqlite3_value_bytes(value);
    return QString::fromUtf8(text, bytes).toCaseFolded().toUcs4();
}

// "X LIKE Y" without ESCAPE, ignoring case in every alphabet: SQLite's own LIKE folds only ASCII
// letters, and order numbers carry Cyrillic ones. Called as like(pattern, text).
void caseInsensitiveLike(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, likeMatches(caseFolded(argv[0]), caseFolded(argv[1])) ? 1 : 0);
}

PalletMeasure* registerMeasure(sqlite3* db, const char* name, const char* sql) {
    auto* measure = new PalletMeasure{sql};
    // On failure SQLite calls forgetMeasure itself.
    if (sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8, measure, &palletMeasure, nullptr,
                                   nullptr, &forgetMeasure) != SQLITE_OK)
        return nullptr;
    return measure;
}

} // namespace

TSqliteFunctions::TSqliteFunctions(sqlite3* db) {
    FMeasures = {registerMeasure(db, "pw", WorkingWeight), registerMeasure(db, "ph", WorkingRows),
                 registerMeasure(db, "pwa", ArchiveWeight),
                 registerMeasure(db, "pha", ArchiveRows)};
    sqlite3_create_function_v2(db, "QtyInRow", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &quantityInRow, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &caseInsensitiveLike, nullptr, nullptr, nullptr);
}

void TSqliteFunctions::finalizeStatements() {
    for (PalletMeasure* measure : FMeasures) {
        if (!measure)
            continue;
        sqlite3_finalize(measure->statement);
        measure->statement = nullptr;
    }
}

} // namespace korvane
