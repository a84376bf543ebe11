#include "SqliteFunctions.h"

#include "QuantityInRow.h"

#include <QList>
#include <QString>
#include <sqlite3.h>

namespace korvane {

namespace {

struct PalletMeasure {
    const char* sql;
};

const PalletMeasure WorkingWeight{
    "select coalesce(sum(ap.Width*ap.Height*s.Quantity*m.Weight1m2)*1e-6,0) "
    "from Solutions s inner join ApplicatePositions ap on ap.ID = s.PosID "
    "inner join Applicates a on a.ID = ap.ApplicateID inner join Materials m on m.ID = a.MatID "
    "where s.PalleteID = ?1"};
const PalletMeasure ArchiveWeight{
    "select coalesce(sum(ap.Width*ap.Height*s.Quantity*m.Weight1m2)*1e-6,0) "
    "from Solutions_archive s inner join ApplicatePositions_archive ap on ap.ID = s.PosID "
    "inner join Applicates_archive a on a.ID = ap.ApplicateID "
    "inner join Materials m on m.ID = a.MatID where s.PalleteID = ?1"};
const PalletMeasure WorkingRows{
    "select coalesce(sum(s.Quantity / nullif(s.QuantityInRow,0)),0) from Solutions s "
    "where s.PalleteID = ?1"};
const PalletMeasure ArchiveRows{
    "select coalesce(sum(s.Quantity / nullif(s.QuantityInRow,0)),0) from Solutions_archive s "
    "where s.PalleteID = ?1"};

// Runs the measure's statement for the pallet key given as the function's argument and returns
// its single value. A key without rows gives 0, as the server functions do.
void palletMeasure(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto* measure = static_cast<const PalletMeasure*>(sqlite3_user_data(context));
    sqlite3* db = sqlite3_context_db_handle(context);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, measure->sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
        return;
    }
    if (argc > 0)
        sqlite3_bind_value(statement, 1, argv[0]);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        sqlite3_result_value(context, sqlite3_column_value(statement, 0));
    else if (rc == SQLITE_DONE)
        sqlite3_result_int(context, 0);
    else
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
    sqlite3_finalize(statement);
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

void registerMeasure(sqlite3* db, const char* name, const PalletMeasure& measure) {
    sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8, const_cast<PalletMeasure*>(&measure),
                               &palletMeasure, nullptr, nullptr, nullptr);
}

} // namespace

void registerSqliteFunctions(sqlite3* db) {
    registerMeasure(db, "pw", WorkingWeight);
    registerMeasure(db, "ph", WorkingRows);
    registerMeasure(db, "pwa", ArchiveWeight);
    registerMeasure(db, "pha", ArchiveRows);
    sqlite3_create_function_v2(db, "QtyInRow", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &quantityInRow, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &caseInsensitiveLike, nullptr, nullptr, nullptr);
}

} // namespace korvane
