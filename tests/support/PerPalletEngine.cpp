/*
 * Spreads the sheets of stored positions over pallets in five stages, working in the database
 * rather than in memory. The stages hand over through three tables: ApplicatePositions holds the
 * sheets, Palletes the pallets, and Solutions ties a position to its pallet. They must run in
 * numbered order, since placing needs positions already halved, and splitting and joining need
 * them placed. Palletes.Number doubles as a scratch mark: stage 3 keeps the key of the pallet
 * being split there, and stage 4 marks pallets that found no partner. Weights, row counts and
 * limits are queried afresh for one pallet or position at a time, so a test sees the writes made
 * before it.
 */
#include "PerPalletEngine.h"

#include "SqlDialect.h"

#include <algorithm>
#include <cmath>

namespace korvane::test {

namespace {

QString number(qint64 value) {
    return QString::number(value);
}

} // namespace

TPerPalletCalculationEngine::TPerPalletCalculationEngine(TDbConnection& AConnection)
    : TStatementFrame(AConnection) {}

// ---- Stage 1: positions that do not fit on one pallet by themselves are halved, pass by pass.

void TPerPalletCalculationEngine::SplitLargePositions() {
    // Parts made in a pass are first looked at in the next one.
    RunPasses(
        QStringLiteral("Расщепление больших позиций"), 1,
        [this] { return AnyPositionNeedsSplit(); },
        [this] {
            // Walks all positions without filtering; SplitPosition decides for itself which of
            // them to halve.
            ForEachRow(QStringLiteral("select ID, ApplicateID, Width, Height, Quantity, ColorID "
                                      "from ApplicatePositions order by ID"),
                       [this](const TQuery& row) {
                           SplitPosition(row);
                           return true;
                       });
        });
}

void TPerPalletCalculationEngine::SplitPosition(const TQuery& ARow) {
    const int id = IntegerValue(ARow.value(QStringLiteral("ID")));
    const int quantity = IntegerValue(ARow.value(QStringLiteral("Quantity")));
    // A single sheet cannot be halved, so it stays even when it breaks a limit.
    // AnyPositionNeedsSplit still reports it, which means the stage's condition can remain true
    // with nothing left to split.
    if (quantity <= 1 || !(PositionTooHigh(id) || PositionTooHeavy(id)))
        return;
    // The new part takes the half rounded down and the old row keeps the rest: 7 sheets become 3
    // and 4. Both halves are computed from the row as it was read, so the total is preserved.
    ExecSQLText(PartInsert(ARow));
    ExecSQLText(QStringLiteral("update ApplicatePositions set Quantity = ") +
                number(quantity - quantity / 2) + QStringLiteral(" where ID = ") + number(id));
}

// ---- Stage 2: every position, whole, on the first pallet of its colour.

void TPerPalletCalculationEngine::DistributeInitial() {
    ReportProgress(QStringLiteral("Начальное распределение поддонов"), 2);
    DeleteAllPallets();
    // One pallet per colour, with no size yet. They have to exist before the second walk, which
    // looks each one up.
    ForEachRow(QStringLiteral("select distinct ColorID from ApplicatePositions order by ColorID"),
               [this](const TQuery& row) {
                   ExecSQLText(NewPalletInsert(row.value(QStringLiteral("ColorID"))));
                   return true;
               });
    const auto lookup = CreateQuery();
    ForEachRow(QStringLiteral("select ID, ApplicateID, Height, Quantity, ColorID from "
                              "ApplicatePositions order by ID"),
               [&](const TQuery& row) {
                   // The one lookup query is given new text for each position and closed again
                   // before the next.
                   lookup->setSql(FirstPalletOf(row.value(QStringLiteral("ColorID"))));
                   lookup->open();
                   const int pallet = IntegerValue(lookup->value(0));
                   lookup->close();
                   // No limit is checked here; a colour with too much on its pallet is left to
                   // stage 3.
                   ExecSQLText(PlacementInsert(row, pallet));
                   return true;
               });
    StorePalletSizes();
}

// ---- Stage 3: every pallet over a limit gives every second row to a new pallet, pass by pass.

void TPerPalletCalculationEngine::SplitPallets() {
    RunPasses(
        QStringLiteral("Расщепление исходных поддонов"), 3,
        [this] { return AnyPalletNeedsSplit(); },
        [this] {
            // A new pallet names the pallet it splits in Number until the end of the pass.
            ForEachRow(
                QStringLiteral("select ID, Length, Width, ColorID from Palletes order by ID"),
                [this](const TQuery& row) {
                    const int id = IntegerValue(row.value(QStringLiteral("ID")));
                    // A pallet added during this walk has no rows until DealOutRows, so its rows,
                    // weight and limits are all 0. Neither test uses "at least", so it would not
                    // be split in turn.
                    if (PalletTooHigh(id) || PalletTooHeavy(id))
                        ExecSQLText(SplitOffInsert(row));
                    return true;
                });
            // Dealing needs the marks in Number, so they are cleared after it. A mark left behind
            // would draw rows to an old pallet in the next pass, and would hide the pallet from
            // stage 4, which starts from those with a null Number.
            DealOutRows();
            ExecSQLText(QStringLiteral("update Palletes set Number = null"));
            StorePalletSizes();
        });
}

// One count runs over the rows of all pallets, so whether a pallet's largest row stays or moves
// depends on the rows listed before it. Rows of equal footprint keep their key order.
void TPerPalletCalculationEngine::DealOutRows() {
    // With three rows on the first pallet and two on the second, the counts are 1, 2, 3 and 4, 5.
    // The first pallet gives up its middle row, the second its largest. A pallet with one row is
    // emptied if it is being split and that row has an even count.
    int counter = 0;
    ForEachRow(QStringLiteral("select s.ID, s.PalleteID, ap.Width*ap.Height*s.QuantityInRow "
                              "SortValue from Solutions s inner join ApplicatePositions ap on "
                              "ap.ID = s.PosID order by s.PalleteID, "
                              "ap.Width*ap.Height*s.QuantityInRow desc nulls last, s.ID"),
               [&](const TQuery& row) {
                   // Rows of pallets that are not being split are counted too, so they shift which
                   // rows move further down the list.
                   ++counter;
                   if (counter % 2 != 0)
                       return true;
                   const QString pallet =
                       number(IntegerValue(row.value(QStringLiteral("PalleteID"))));
                   // Finds the pallet that carries this one's key in Number. Zero means that the
                   // pallet is not being split, and the row stays.
                   const int newPallet = QueryInteger(
                       QStringLiteral("select pn.ID from Palletes p inner join Palletes pn on "
                                      "pn.ColorID = p.ColorID and pn.Number = '") +
                       pallet + QStringLiteral("' where p.ID = ") + pallet +
                       QStringLiteral(" order by pn.ID limit 1"));
                   if (newPallet != 0)
                       ExecSQLText(QStringLiteral("update Solutions set PalleteID = ") +
                                   number(newPallet) + QStringLiteral(" where ID = ") +
                                   RowValueText(row.value(QStringLiteral("ID"))));
                   return true;
               });
}

// ---- Stage 4: the pallet with most weight to spare joins the heaviest pallet that fits on it.

void TPerPalletCalculationEngine::TransferWholePallets() {
    ReportProgress(QStringLiteral("Переброска целых поддонов"), 4);
    // Two pallets of one colour, limit 1000 and loads 300 and 600, with rows to spare, start at
    // 700 + 400 = 1100. The lighter joins the other, leaving 100 against a previous 1100, so the
    // loop goes on. The remaining pallet finds no partner and is marked, the totals are taken
    // again as 100 and 100, and the stage ends.
    int spareWeight = TotalSpareWeight();
    int spareRows = TotalSpareRows();
    int previous = 0;
    int pass = 0;
    auto recomputeTotals = [&] {
        previous = spareWeight;
        spareWeight = TotalSpareWeight();
        spareRows = TotalSpareRows();
    };
    // A negative total of spare weight or rows also ends the stage, as does a starting spare
    // weight of exactly 0, because previous begins at 0.
    while (spareWeight >= 0 && spareRows >= 0 && spareWeight != previous && pass < PassLimit) {
        CheckCanceled();
        ++pass;
        const int source = FindSourcePallet();
        // Happens for example when the last unmarked pallet has just joined a marked one.
        if (source == 0)
            return;
        const int target = FindTargetPallet(source);
        if (target != 0) {
            // The rows move before the pallet is deleted, so no row is left pointing at a missing
            // pallet. The target keeps its key and its mark.
            ExecSQLText(QStringLiteral("update Solutions set PalleteID = ") + number(target) +
                        QStringLiteral(" where PalleteID = ") + number(source));
            ExecSQLText(QStringLiteral("delete from Palletes where ID = ") + number(source));
            recomputeTotals();
        } else {
            // The mark stops the pallet from being picked as source again. It can still be a
            // target, since FindTargetPallet does not look at Number. The totals are not taken
            // again here, as equal values would end the loop while other pallets are still
            // untried.
            ExecSQLText(QStringLiteral("update Palletes set Number = 'NoMatch' where ID = ") +
                        number(source));
            // With every pallet marked the totals come out unchanged, which ends the stage.
            if (QueryInteger(
                    QStringLiteral("select count(*) from Palletes where Number is null")) == 0)
                recomputeTotals();
        }
        // Joined rows can change the largest sheet and the limits of the target.
        StorePalletSizes();
        ReportProgress(QStringLiteral("Переброска целых поддонов: проход ") + number(pass), 4);
    }
}

// ---- Stage 5: final stored sizes and the turning notes.

void TPerPalletCalculationEngine::RefinePalletSizes() {
    ReportProgress(QStringLiteral("Уточнение размеров поддонов"), 5);
    StorePalletSizes();
    NoteRowsToTurn();
}

// ---- Measures and tests.

int TPerPalletCalculationEngine::SheetsPerRow(int AWidth, int ACount) {
    // The bounds must rise, as the first one that holds is used: 300 gives 4 sheets, 350 gives 3,
    // 750 gives 2 and 751 gives 1. A smaller count caps the result, so 2 sheets of width 300 give
    // 2. A count below 1 is ignored; the result is thus at least 1 and can be divided by.
    const struct { int widthUpTo, sheets; } rows[] = {{300, 4}, {400, 3}, {750, 2}};
    int sheets = 1;
    for (const auto& row : rows) {
        if (AWidth <= row.widthUpTo) {
            sheets = row.sheets;
            break;
        }
    }
    return ACount >= 1 ? std::min(sheets, ACount) : sheets;
}

void TPerPalletCalculationEngine::StorePalletSizes() {
    // Shared tail of the four subqueries. It includes the bracket that closes each of them, and
    // ties them to the pallet being updated.
    const QString rowsOf =
        QStringLiteral(" from Solutions s inner join ApplicatePositions ap on ap.ID = s.PosID "
                       "inner join Applicates a on a.ID = ap.ApplicateID inner join Materials m "
                       "on m.ID = a.MatID where s.PalleteID = Palletes.ID)");
    // Length is the longest sheet and Width the widest row: three sheets of 400 side by side make
    // 1200. The limits are the largest among the orders and materials on the pallet. The final
    // condition skips pallets without rows, which would otherwise have their stored values
    // replaced by null.
    ExecSQLText(QStringLiteral("update Palletes set Length = (select max(ap.Width)") + rowsOf +
                QStringLiteral(", Width = (select max(ap.Height * s.QuantityInRow)") + rowsOf +
                QStringLiteral(", MaxH = (select max(m.MaxH)") + rowsOf +
                QStringLiteral(", MaxW = (select max(a.MaxW)") + rowsOf +
                QStringLiteral(" where exists (select 1 from Solutions s inner join "
                               "ApplicatePositions ap on ap.ID = s.PosID inner join Applicates a "
                               "on a.ID = ap.ApplicateID inner join Materials m on m.ID = a.MatID "
                               "where s.PalleteID = Palletes.ID)"));
}

void TPerPalletCalculationEngine::NoteRowsToTurn() {
    const QString note = QStringLiteral("Повернуть на 90 град.");
    ForEachRow(QStringLiteral("select s.ID, s.Comment, ap.Width, ap.Height, s.QuantityInRow from "
                              "Solutions s inner join ApplicatePositions ap on ap.ID = s.PosID "
                              "order by s.ID"),
               [&](const TQuery& row) {
                   const QVariant length = row.value(2), width = row.value(3), inRow = row.value(4);
                   // A row is noted when it is wider than it is long: sheets of 900 by 400 laid
                   // three abreast measure 1200 across, more than 900. With equal sides, or a
                   // value missing, there is no note.
                   if (length.isNull() || width.isNull() || inRow.isNull() ||
                       length.toLongLong() >= width.toLongLong() * inRow.toLongLong())
                       return true;
                   // The note is added behind an existing comment, so a second run over the same
                   // rows would add it twice.
                   const QVariant comment = row.value(1);
                   const QString text =
                       comment.isNull() ? note : comment.toString() + QLatin1Char(' ') + note;
                   ExecSQLText(QStringLiteral("update Solutions set Comment = ") +
                               SqlDialect::quoted(text) + QStringLiteral(" where ID = ") +
                               number(row.value(0).toLongLong()));
                   return true;
               });
}

// A null becomes empty text, not the word null, so a statement built from it has nothing in that
// place.
QString TPerPalletCalculationEngine::Literal(const QVariant& AValue) {
    return AValue.isNull() ? QString() : number(AValue.toLongLong());
}

// The part's comment names the row it was cut from. A part of a part therefore names the earlier
// part, not the first position.
QString TPerPalletCalculationEngine::PartInsert(const TQuery& APosition) {
    const auto v = [&](const char* column) { return APosition.value(QString::fromUtf8(column)); };
    return QStringLiteral("insert into ApplicatePositions (ApplicateID, Width, Height, Quantity, "
                          "Comment, ColorID) values (%1,%2,%3,%4,'(часть позиции %5)',%6)")
        .arg(Literal(v("ApplicateID")), Literal(v("Width")), Literal(v("Height")),
             number(v("Quantity").toLongLong() / 2), number(v("ID").toLongLong()),
             Literal(v("ColorID")));
}

QString TPerPalletCalculationEngine::PlacementInsert(const TQuery& APosition, int APallet) {
    const auto v = [&](const char* column) { return APosition.value(QString::fromUtf8(column)); };
    // Height is the side laid across the pallet, so it decides the sheets per row. The row must
    // have been selected with ID, ApplicateID, Height, Quantity and ColorID, the last one for
    // finding the pallet.
    return QStringLiteral("insert into Solutions (ApplicateID, PosID, PalleteID, QuantityInRow, "
                          "Quantity) values (%1,%2,%3,%4,%5)")
        .arg(Literal(v("ApplicateID")), Literal(v("ID")), number(APallet),
             number(SheetsPerRow(int(v("Height").toLongLong()), int(v("Quantity").toLongLong()))),
             Literal(v("Quantity")));
}

QString TPerPalletCalculationEngine::NewPalletInsert(const QVariant& AColor) {
    return QStringLiteral("insert into Palletes (ColorID) values (%1)").arg(Literal(AColor));
}

QString TPerPalletCalculationEngine::FirstPalletOf(const QVariant& AColor) {
    return QStringLiteral("select ID from Palletes where ColorID = %1 order by ID limit 1")
        .arg(Literal(AColor));
}

// The new pallet starts with the size and colour of the old one. DealOutRows matches on both the
// colour and the key stored in Number.
QString TPerPalletCalculationEngine::SplitOffInsert(const TQuery& APallet) {
    const auto v = [&](const char* column) { return APallet.value(QString::fromUtf8(column)); };
    return QStringLiteral("insert into Palletes (Length, Width, ColorID, Number) values "
                          "(%1,%2,%3,'%4')")
        .arg(Literal(v("Length")), Literal(v("Width")), Literal(v("ColorID")),
             number(v("ID").toLongLong()));
}

bool TPerPalletCalculationEngine::PositionTooHigh(int APosition) {
    const auto query = CreateQuery();
    query->setSql(QStringLiteral("select ap.Height, ap.Quantity, coalesce(m.MaxH,0) MaxH from "
                                 "ApplicatePositions ap inner join Applicates a on a.ID = "
                                 "ap.ApplicateID inner join Materials m on m.id = a.MatID "
                                 "where ap.ID = ") +
                  number(APosition));
    query->open();
    // A position whose order or material cannot be joined counts as not too high.
    if (query->isEmpty())
        return false;
    const int height = IntegerValue(query->value(QStringLiteral("Height")));
    const int quantity = IntegerValue(query->value(QStringLiteral("Quantity")));
    const int maxH = IntegerValue(query->value(QStringLiteral("MaxH")));
    // Whole-number division leaves a started row out: 10 sheets at 4 per row count as 2 rows. A
    // material without MaxH has limit 0, so one full row is already too high.
    return quantity / SheetsPerRow(height, quantity) > maxH;
}

bool TPerPalletCalculationEngine::PositionTooHeavy(int APosition) {
    // The factor 1e-6 turns square millimetres into square metres: 10 sheets of 3000 by 1200 make
    // 36, times the weight per square metre. Without a MaxW the comparison is unknown and yields
    // 0, so such a position is not too heavy. PalletMaxW differs by taking a missing limit as 0.
    return QueryInteger(QStringLiteral("select case when ap.Width*ap.Height*ap.Quantity*"
                                       "m.Weight1m2*1e-6 > a.MaxW then 1 else 0 end from "
                                       "ApplicatePositions ap inner join Applicates a on a.ID = "
                                       "ap.ApplicateID inner join Materials m on m.id = a.MatID "
                                       "where ap.ID = ") +
                        number(APosition)) == 1;
}

double TPerPalletCalculationEngine::PalletWeight(int APallet) {
    // Rows with a missing size drop out of the sum, and a pallet without rows weighs 0.
    return QueryFloat(
        QStringLiteral("select coalesce(sum(ap.Width*ap.Height*s.Quantity*m.Weight1m2)*1e-6,0) "
                       "from Solutions s inner join ApplicatePositions ap on ap.ID = s.PosID "
                       "inner join Applicates a on a.ID = ap.ApplicateID inner join Materials m "
                       "on m.id = a.MatID where s.PalleteID = ") +
        number(APallet));
}

int TPerPalletCalculationEngine::PalletRows(int APallet) {
    // A QuantityInRow of 0 becomes null, which keeps it from being a divisor and leaves that row
    // out of the sum.
    return QueryInteger(QStringLiteral("select coalesce(sum(s.Quantity / "
                                       "nullif(s.QuantityInRow,0)),0) from Solutions s "
                                       "where s.PalleteID = ") +
                        number(APallet));
}

int TPerPalletCalculationEngine::PalletMaxH(int APallet) {
    // On a pallet of mixed materials the most generous limit applies, not the strictest.
    return QueryInteger(QStringLiteral("select coalesce(max(m.MaxH),0) from Solutions s inner "
                                       "join Applicates a on a.ID = s.ApplicateID inner join "
                                       "Materials m on m.id = a.MatID where s.PalleteID = ") +
                        number(APallet));
}

double TPerPalletCalculationEngine::PalletMaxW(int APallet) {
    // Orders without a limit are passed over if another order on the pallet has one. If none has,
    // the limit is 0 and any weight exceeds it.
    return QueryFloat(QStringLiteral("select coalesce(max(a.MaxW),0) from Solutions s inner join "
                                     "Applicates a on a.ID = s.ApplicateID where s.PalleteID = ") +
                      number(APallet));
}

double TPerPalletCalculationEngine::PalletSpareWeight(int APallet) {
    const double limit = PalletMaxW(APallet);
    // Negative for an overloaded pallet.
    return limit - PalletWeight(APallet);
}

int TPerPalletCalculationEngine::PalletSpareRows(int APallet) {
    const int limit = PalletMaxH(APallet);
    return limit - PalletRows(APallet);
}

bool TPerPalletCalculationEngine::PalletTooHigh(int APallet) {
    const int rows = PalletRows(APallet);
    return rows > PalletMaxH(APallet);
}

bool TPerPalletCalculationEngine::PalletTooHeavy(int APallet) {
    const double weight = PalletWeight(APallet);
    // A load equal to the limit is accepted, as it is for rows in PalletTooHigh.
    return PalletMaxW(APallet) < weight;
}

bool TPerPalletCalculationEngine::AnyPositionNeedsSplit() {
    bool found = false;
    ForEachRow(QStringLiteral("select ID from ApplicatePositions order by ID"),
               [&](const TQuery& row) {
                   const int id = IntegerValue(row.value(0));
                   // found is overwritten by each row, so the walk has to stop at the first hit;
                   // returning false asks for that.
                   found = PositionTooHigh(id) || PositionTooHeavy(id);
                   return !found;
               });
    return found;
}

bool TPerPalletCalculationEngine::AnyPalletNeedsSplit() {
    bool found = false;
    ForEachRow(QStringLiteral("select ID from Palletes order by ID"), [&](const TQuery& row) {
        const int id = IntegerValue(row.value(0));
        found = PalletTooHigh(id) || PalletTooHeavy(id);
        return !found;
    });
    return found;
}

int TPerPalletCalculationEngine::TotalSpareWeight() {
    qint64 total = 0;
    ForEachRow(QStringLiteral("select ID from Palletes order by ID"), [&](const TQuery& row) {
        // Each pallet's spare weight loses its fraction before it is added.
        total += qint64(std::trunc(PalletSpareWeight(IntegerValue(row.value(0)))));
        return true;
    });
    return int(total);
}

int TPerPalletCalculationEngine::TotalSpareRows() {
    qint64 total = 0;
    ForEachRow(QStringLiteral("select ID from Palletes order by ID"), [&](const TQuery& row) {
        total += PalletSpareRows(IntegerValue(row.value(0)));
        return true;
    });
    return int(total);
}

// Ties go to the pallet listed first (the lowest key): a later one wins only when strictly greater.
int TPerPalletCalculationEngine::FindSourcePallet() {
    int source = 0;
    double bestSpare = 0;
    ForEachRow(QStringLiteral("select ID from Palletes where Number is null order by ID"),
               [&](const TQuery& row) {
                   const int id = IntegerValue(row.value(0));
                   const double spare = PalletSpareWeight(id);
                   // The first pallet is taken whatever its spare, so a negative best is possible
                   // when all are overloaded. Zero is returned when no unmarked pallet is left.
                   if (source == 0 || spare > bestSpare) {
                       source = id;
                       bestSpare = spare;
                   }
                   return true;
               });
    return source;
}

// The candidate's load must fit into the room left on the source under the source's own limits.
int TPerPalletCalculationEngine::FindTargetPallet(int ASource) {
    // The source's own load is already taken off: limit 1000 and load 300 leave room for 700.
    // Joined rows take the larger of both pallets' limits, which is no lower than the source's, so
    // a load accepted here also fits after the join.
    const double spareWeight = PalletSpareWeight(ASource);
    const int spareRows = PalletSpareRows(ASource);
    const int color = QueryInteger(
        QStringLiteral("select coalesce(ColorID,0) from Palletes where ID = ") + number(ASource));
    int target = 0;
    double targetWeight = 0;
    ForEachRow(QStringLiteral("select ID from Palletes where ID <> ") + number(ASource) +
                   QStringLiteral(" and ColorID = ") + number(color) +
                   QStringLiteral(" order by ID"),
               [&](const TQuery& row) {
                   const int id = IntegerValue(row.value(0));
                   const double weight = PalletWeight(id);
                   const int rows = PalletRows(id);
                   // With room for 700 and candidates of 500, 600 and 750, the one of 600 wins.
                   // Equal weights go to the lower key, and the test for target 0 lets even an
                   // empty pallet be chosen.
                   if (weight <= spareWeight && rows <= spareRows &&
                       (target == 0 || weight > targetWeight)) {
                       target = id;
                       targetWeight = weight;
                   }
                   return true;
               });
    return target;
}

} // namespace korvane::test
