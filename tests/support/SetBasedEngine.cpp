#include "SetBasedEngine.h"

namespace korvane::test {

namespace {

QString number(qint64 value) {
    return QString::number(value);
}

// Sheets per row (see CalcQuantityInRow) over a sheet-width and a count expression, both NULL-free.
QString QuantityInRowSql(const QString& AWidth, const QString& ACount) {
    const QString base = QStringLiteral("(case when %1 <= 300 then 4 when %1 <= 400 then 3 "
                                        "when %1 <= 750 then 2 else 1 end)")
                             .arg(AWidth);
    return QStringLiteral("(case when %1 > 0 and %1 < %2 then %1 else %2 end)").arg(ACount, base);
}

// ---- Positions. Every test reads a position with its order "a" and material "m"; a position
// without either is neither too high nor too heavy.

const QString PositionLimits = QStringLiteral(" inner join Applicates a on a.ID = %1.ApplicateID "
                                              "inner join Materials m on m.id = a.MatID");

// Rows of the position (full rows only) above its material's stack limit (none counts as 0).
// A missing width or count reads as 0, as a value read from a row does.
QString positionTooHigh(const QString& ap) {
    const QString count = QStringLiteral("coalesce(%1.Quantity,0)").arg(ap);
    return count + QStringLiteral(" / ") +
           QuantityInRowSql(QStringLiteral("coalesce(%1.Height,0)").arg(ap), count) +
           QStringLiteral(" > coalesce(m.MaxH,0)");
}

// Heavier than its order's weight limit; an order without one never is.
QString positionTooHeavy(const QString& ap) {
    return QStringLiteral("%1.Width*%1.Height*%1.Quantity*m.Weight1m2*1e-6 > a.MaxW").arg(ap);
}

QString positionNeedsSplit(const QString& ap) {
    return QStringLiteral("(") + positionTooHigh(ap) + QStringLiteral(" or ") +
           positionTooHeavy(ap) + QStringLiteral(")");
}

// ---- Pallets. Every pallet with its load and limits, as one derived table: W its weight, R its
// full rows, H and MW the largest stack and weight limits of the orders on it; all 0 for a
// pallet without rows. Each measure keeps its own path to the order: the weight follows the
// position's order (and needs its material), the limits the order named on the assignment (the
// stack limit through its material). Outer joins keep every assignment in the one grouping; a
// missing link leaves NULL, which the sums and maxima skip.
const QString PalletMeasures = QStringLiteral(
    "(select p.ID, p.ColorID, p.Number, p.Length, p.Width, coalesce(t.W,0) W, "
    "coalesce(t.R,0) R, coalesce(t.H,0) H, coalesce(t.MW,0) MW from Palletes p left join "
    "(select s.PalleteID, sum(ap.Width*ap.Height*s.Quantity*wm.Weight1m2)*1e-6 W, "
    "sum(s.Quantity / nullif(s.QuantityInRow,0)) R, max(lm.MaxH) H, max(la.MaxW) MW "
    "from Solutions s left join ApplicatePositions ap on ap.ID = s.PosID "
    "left join Applicates wa on wa.ID = ap.ApplicateID left join Materials wm on wm.id = wa.MatID "
    "left join Applicates la on la.ID = s.ApplicateID left join Materials lm on lm.id = la.MatID "
    "group by s.PalleteID) t on t.PalleteID = p.ID) x");

const QString PalletOverLimit = QStringLiteral("(x.R > x.H or x.MW < x.W)");

} // namespace

TSetBasedCalculationEngine::TSetBasedCalculationEngine(TDbConnection& AConnection)
    : TStatementFrame(AConnection) {}

// ---- Stage 1: positions that do not fit on one pallet by themselves are halved, pass by pass.

void TSetBasedCalculationEngine::SplitLargePositions() {
    RunPasses(
        QStringLiteral("Расщепление больших позиций"), 1,
        [this] { return AnyPositionNeedsSplit(); }, [this] { HalvePositions(); });
}

bool TSetBasedCalculationEngine::AnyPositionNeedsSplit() {
    return QueryInteger(QStringLiteral("select 1 from ApplicatePositions ap") +
                        PositionLimits.arg(QStringLiteral("ap")) + QStringLiteral(" where ") +
                        positionNeedsSplit(QStringLiteral("ap")) + QStringLiteral(" limit 1")) != 0;
}

// A pass looks at the positions that exist when it starts: the parts it makes wait for the next.
// Whether a position is split depends on that position alone, so the order of the splits within
// a pass does not matter, only the order of the new keys.
void TSetBasedCalculationEngine::HalvePositions() {
    const QString toSplit =
        QStringLiteral(" from ApplicatePositions ap") + PositionLimits.arg(QStringLiteral("ap")) +
        QStringLiteral(" where ap.Quantity > 1 and ") + positionNeedsSplit(QStringLiteral("ap"));
    const QVariantList pass = QueryValues(
        QStringLiteral("select coalesce(max(ID),0), (select min(ap.ID)") + toSplit +
        QStringLiteral(" and (ap.Width is null or ap.Height is null or ap.ColorID is null)) from "
                       "ApplicatePositions"));
    const QString lastPosition = number(IntegerValue(pass.value(0)));
    // A position to split without one of the values its part copies.
    const int withoutValue = IntegerValue(pass.value(1));
    if (withoutValue != 0)
        FailOnFirstRow(QStringLiteral("select ID, ApplicateID, Width, Height, Quantity, ColorID "
                                      "from ApplicatePositions where ID = ") +
                           number(withoutValue),
                       &TCalculationFrame::PositionPartInsert);
    ExecSQLText(QStringLiteral("insert into ApplicatePositions (ApplicateID, Width, Height, "
                               "Quantity, Comment, ColorID) select ap.ApplicateID, ap.Width, "
                               "ap.Height, ap.Quantity / 2, '(часть позиции ' || ap.ID || ')', "
                               "ap.ColorID") +
                toSplit + QStringLiteral(" and ap.ID <= ") + lastPosition +
                QStringLiteral(" order by ap.ID"));
    ExecSQLText(QStringLiteral("update ApplicatePositions set Quantity = Quantity - Quantity / 2 "
                               "where ID <= ") +
                lastPosition +
                QStringLiteral(" and Quantity > 1 and exists (select 1 from Applicates a "
                               "inner join Materials m on m.id = a.MatID where a.ID = "
                               "ApplicatePositions.ApplicateID and ") +
                positionNeedsSplit(QStringLiteral("ApplicatePositions")) + QStringLiteral(")"));
}

// ---- Stage 2: every position, whole, on the first pallet of its colour.

void TSetBasedCalculationEngine::DistributeInitial() {
    ReportProgress(QStringLiteral("Начальное распределение поддонов"), 2);
    DeleteAllPallets();
    CreatePalletPerColor();
    PlacePositions();
    UpdatePalletSizes();
}

void TSetBasedCalculationEngine::CreatePalletPerColor() {
    // A position without colour leaves its pallet's statement without a value.
    FailOnFirstRow(
        QStringLiteral("select ColorID from ApplicatePositions where ColorID is null limit 1"),
        [](const TQuery& row) { return ColorPalletInsert(row.value(0)); });
    ExecSQLText(QStringLiteral("insert into Palletes (ColorID) select distinct ColorID from "
                               "ApplicatePositions order by ColorID"));
}

void TSetBasedCalculationEngine::PlacePositions() {
    FailOnFirstRow(QStringLiteral("select ID, ApplicateID, Height, Quantity, ColorID from "
                                  "ApplicatePositions where ApplicateID is null or Quantity is "
                                  "null order by ID limit 1"),
                   [this](const TQuery& row) {
                       return SolutionInsert(row, QueryInteger(ColorPalletLookup(
                                                      row.value(QStringLiteral("ColorID")))));
                   });
    ExecSQLText(QStringLiteral("insert into Solutions (ApplicateID, PosID, PalleteID, "
                               "QuantityInRow, Quantity) select ap.ApplicateID, ap.ID, "
                               "coalesce((select min(p.ID) from Palletes p where p.ColorID = "
                               "ap.ColorID),0), ") +
                QuantityInRowSql(QStringLiteral("coalesce(ap.Height,0)"),
                                 QStringLiteral("coalesce(ap.Quantity,0)")) +
                QStringLiteral(", ap.Quantity from ApplicatePositions ap order by ap.ID"));
}

// ---- Stage 3: every pallet over a limit gives every second row to a new pallet, pass by pass.

void TSetBasedCalculationEngine::SplitPallets() {
    int withoutSizes = 0; // the first pallet over a limit without stored sizes
    RunPasses(
        QStringLiteral("Расщепление исходных поддонов"), 3,
        [&] {
            const QVariantList over = QueryValues(
                QStringLiteral("select count(*), min(case when x.Length is null or x.Width is "
                               "null or x.ColorID is null then x.ID end) from ") +
                PalletMeasures + QStringLiteral(" where ") + PalletOverLimit);
            withoutSizes = IntegerValue(over.value(1));
            return IntegerValue(over.value(0)) != 0;
        },
        [&] {
            // Such a pallet leaves its copy's statement without values.
            if (withoutSizes != 0)
                FailOnFirstRow(QStringLiteral("select ID, Length, Width, ColorID from Palletes "
                                              "where ID = ") +
                                   number(withoutSizes),
                               &TCalculationFrame::SplitPalletInsert);
            // A new pallet names the pallet it splits in Number until the end of the pass.
            // Pallets made now have no rows, so they change no other pallet's test.
            ExecSQLText(QStringLiteral("insert into Palletes (Length, Width, ColorID, Number) "
                                       "select x.Length, x.Width, x.ColorID, cast(x.ID as text) "
                                       "from ") +
                        PalletMeasures + QStringLiteral(" where ") + PalletOverLimit +
                        QStringLiteral(" order by x.ID"));
            DealOutRows();
            // Only the new pallets carry a mark; leaving the others alone keeps a long run from
            // piling up row versions inside its one transaction.
            ExecSQLText(
                QStringLiteral("update Palletes set Number = null where Number is not null"));
            UpdatePalletSizes();
        });
}

// One count runs over the rows of all pallets (by pallet, largest footprint first, equal
// footprints in key order), so whether a pallet's largest row stays or moves depends on the rows
// listed before it. Every even row moves to the new pallet of its pallet, if it has one.
void TSetBasedCalculationEngine::DealOutRows() {
    ExecSQLText(QStringLiteral(
        "update Solutions set PalleteID = d.NewPallet from (select o.ID, n.NewPallet from "
        "(select s.ID, s.PalleteID, row_number() over (order by s.PalleteID, "
        "ap.Width*ap.Height*s.QuantityInRow desc nulls last, s.ID) RowNo from Solutions s "
        "inner join ApplicatePositions ap on ap.ID = s.PosID) o "
        "inner join (select p.ID Pallet, min(pn.ID) NewPallet from Palletes p inner join "
        "Palletes pn on pn.ColorID = p.ColorID and pn.Number = cast(p.ID as text) group by p.ID) "
        "n on n.Pallet = o.PalleteID where o.RowNo % 2 = 0) d where d.ID = Solutions.ID"));
}

// ---- Stage 4: the pallet with most weight to spare joins the heaviest pallet that fits on it.

void TSetBasedCalculationEngine::TransferWholePallets() {
    ReportProgress(QStringLiteral("Переброска целых поддонов"), 4);
    // Plain variables rather than a structured binding: the lambda below captures them.
    int spareWeight = 0, spareRows = 0;
    std::tie(spareWeight, spareRows) = SpareTotals();
    int previous = 0;
    int pass = 0;
    auto recomputeTotals = [&] {
        previous = spareWeight;
        std::tie(spareWeight, spareRows) = SpareTotals();
    };
    while (spareWeight >= 0 && spareRows >= 0 && spareWeight != previous && pass < PassLimit) {
        CheckCanceled();
        ++pass;
        const auto [source, target] = FindSourceAndTarget();
        if (source == 0)
            return;
        if (target != 0) {
            ExecSQLText(QStringLiteral("update Solutions set PalleteID = ") + number(target) +
                        QStringLiteral(" where PalleteID = ") + number(source));
            ExecSQLText(QStringLiteral("delete from Palletes where ID = ") + number(source));
            recomputeTotals();
        } else {
            ExecSQLText(QStringLiteral("update Palletes set Number = 'NoMatch' where ID = ") +
                        number(source));
            // With every pallet marked the totals come out unchanged, which ends the stage.
            if (QueryInteger(
                    QStringLiteral("select count(*) from Palletes where Number is null")) == 0)
                recomputeTotals();
        }
        // Stored sizes are not refreshed here: nothing in this stage reads them, stage 5 refreshes
        // every pallet that holds rows, and a pallet only loses its rows here when it is deleted.
        ReportProgress(QStringLiteral("Переброска целых поддонов: проход ") + number(pass), 4);
    }
}

std::pair<int, int> TSetBasedCalculationEngine::SpareTotals() {
    const QVariantList totals =
        QueryValues(QStringLiteral("select coalesce(sum(") +
                    FConnection.dialect().truncToInt(QStringLiteral("x.MW - x.W")) +
                    QStringLiteral("),0), coalesce(sum(x.H - x.R),0) from ") + PalletMeasures);
    return {IntegerValue(totals.value(0)), IntegerValue(totals.value(1))};
}

// Ties go to the pallet with the lower key: a later pallet wins only with strictly more room (the
// source) or strictly more weight (the target). The target's load must fit into the room left on
// the source under the source's own limits; a source without colour looks for colour 0.
std::pair<int, int> TSetBasedCalculationEngine::FindSourceAndTarget() {
    const QVariantList pair = QueryValues(
        QStringLiteral("with m as (select * from ") + PalletMeasures +
        QStringLiteral("), src as (select ID, MW - W SpareW, H - R SpareR, coalesce(ColorID,0) "
                       "Color from m where Number is null order by MW - W desc, ID limit 1) "
                       "select src.ID, coalesce((select c.ID from m c where c.ID <> src.ID and "
                       "c.ColorID = src.Color and c.W <= src.SpareW and c.R <= src.SpareR "
                       "order by c.W desc, c.ID limit 1),0) from src"));
    return {IntegerValue(pair.value(0)), IntegerValue(pair.value(1))};
}

// ---- Stage 5: final stored sizes and the turning notes.

void TSetBasedCalculationEngine::RefinePalletSizes() {
    ReportProgress(QStringLiteral("Уточнение размеров поддонов"), 5);
    UpdatePalletSizes();
    MarkRowsToTurn();
}

} // namespace korvane::test
