#include "CalculationEngine.h"

#include "QuantityInRow.h"
#include "TextRules.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane {

namespace {

// Keys that pallets not written yet will get sort after every key read: the database hands out
// new keys above all earlier ones, in the order of the inserts.
constexpr qint64 NewKeyBase = qint64(1) << 62;

QString number(qint64 value) {
    return QString::number(value);
}

} // namespace

TPalletCalculationEngine::TPalletCalculationEngine(TDbConnection& AConnection)
    : TCalculationFrame(AConnection) {}

TPalletCalculationEngine::~TPalletCalculationEngine() = default;

// A whole run shares one set of rows among the five stages and writes it back once, before the
// frame commits.
void TPalletCalculationEngine::RunStages() {
    FRows = std::make_unique<TWorkingRows>();
    const auto drop = qScopeGuard([this] { FRows.reset(); });
    TCalculationFrame::RunStages();
    WriteBack();
}

template <class Stage> void TPalletCalculationEngine::InStage(Stage AStage) {
    if (FRows) {
        AStage();
        return;
    }
    FRows = std::make_unique<TWorkingRows>();
    const auto drop = qScopeGuard([this] { FRows.reset(); });
    AStage();
    WriteBack();
}

TWorkingRows& TPalletCalculationEngine::Positions() {
    if (!FRows->positionsRead)
        ReadPositions();
    return *FRows;
}

TWorkingRows& TPalletCalculationEngine::Pallets() {
    Positions();
    if (!FRows->palletsRead && !FRows->palletsCleared)
        ReadPallets();
    return *FRows;
}

void TPalletCalculationEngine::Fail(const std::function<QString()>& ARowsSql,
                                    const std::function<QString(const TQuery&)>& AStatement) {
    WriteBack();
    FailOnFirstRow(ARowsSql(), AStatement);
    // Only reached if the database took a statement with a missing value.
    throw EDatabaseError(QStringLiteral("Строка без значения записана: ") + ARowsSql());
}

// ---- Stage 1: positions that do not fit on one pallet by themselves are halved, pass by pass.

void TPalletCalculationEngine::SplitLargePositions() {
    InStage([this] {
        RunPasses(
            QStringLiteral("Расщепление больших позиций"), 1,
            [this] {
                // As the test over all positions: any position too high or too heavy, whatever
                // its number of sheets.
                const TWorkingRows& rows = Positions();
                return std::any_of(
                    rows.positions.begin(), rows.positions.end(),
                    [&](const TCalcPosition& p) { return rows.PositionNeedsSplit(p); });
            },
            [this] { HalvePositions(); });
    });
}

void TPalletCalculationEngine::HalvePositions() {
    TWorkingRows& rows = Positions();
    // As the pass over "select ... from ApplicatePositions order by ID", a snapshot: the
    // positions of more than one sheet that are too high or too heavy are split in key order, and
    // the parts made now are first looked at in the next pass.
    std::vector<int> toSplit;
    for (int i = 0; i < int(rows.positions.size()); ++i) {
        const TCalcPosition& position = rows.positions[i];
        if (position.quantity.value_or(0) > 1 && rows.PositionNeedsSplit(position))
            toSplit.push_back(i);
    }
    // As the insert of a part, which copies the position's length, width and colour: without one
    // of them the statement has no value there, and the first such position fails the run.
    for (int i : toSplit) {
        const TCalcPosition& position = rows.positions[i];
        if (!position.width || !position.height || !position.colorId) {
            Fail(
                [&] {
                    return QStringLiteral("select ID, ApplicateID, Width, Height, Quantity, "
                                          "ColorID from ApplicatePositions where ID = ") +
                           number(rows.positions[i].key);
                },
                &TCalculationFrame::PositionPartInsert);
        }
    }
    for (int i : toSplit) {
        // As the insert of the part with Quantity / 2 sheets (the smaller half, integer division)
        // and the update that leaves the position Quantity - half.
        TCalcPosition part = rows.positions[i];
        const qint64 quantity = *part.quantity;
        const qint64 half = quantity / 2;
        part.key = 0;
        part.parent = i;
        part.quantity = half;
        part.quantityChanged = false;
        TCalcPosition& position = rows.positions[i];
        position.quantity = quantity - half;
        position.quantityChanged = true;
        rows.positions.push_back(part);
    }
}

// ---- Stage 2: every position, whole, on the first pallet of its colour.

void TPalletCalculationEngine::DistributeInitial() {
    InStage([this] {
        ReportProgress(QStringLiteral("Начальное распределение поддонов"), 2);
        TWorkingRows& rows = Positions();
        // As "delete from Solutions" and "delete from Palletes": whatever earlier runs left.
        rows.pallets.clear();
        rows.solutions.clear();
        rows.palletsCleared = true;
        // As the insert of the pallet of each colour: a position without colour leaves it
        // without a value.
        const auto withoutColor = std::find_if(rows.positions.begin(), rows.positions.end(),
                                               [](const TCalcPosition& p) { return !p.colorId; });
        if (withoutColor != rows.positions.end()) {
            Fail(
                [] {
                    return QStringLiteral(
                        "select ColorID from ApplicatePositions where ColorID is null limit 1");
                },
                [](const TQuery& row) { return ColorPalletInsert(row.value(0)); });
        }
        // As "select distinct ColorID from ApplicatePositions order by ColorID": one pallet per
        // colour, made in ascending colour order.
        std::vector<qint64> colors;
        for (const TCalcPosition& position : rows.positions)
            colors.push_back(*position.colorId);
        std::sort(colors.begin(), colors.end());
        colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
        QHash<qint64, int> palletOfColor;
        for (qint64 color : colors) {
            palletOfColor.insert(color, int(rows.pallets.size()));
            TCalcPallet pallet;
            pallet.colorId = color;
            rows.pallets.push_back(pallet);
        }
        // As the insert of a solution row: a position without order or sheet count leaves it
        // without a value; the first in key order fails the run.
        for (const TCalcPosition& position : rows.positions) {
            if (position.applicateId && position.quantity)
                continue;
            const qint64 key = position.key;
            Fail(
                [key] {
                    return QStringLiteral("select ID, ApplicateID, Height, Quantity, ColorID from "
                                          "ApplicatePositions where ID = ") +
                           number(key);
                },
                [this](const TQuery& row) {
                    return SolutionInsert(
                        row, QueryInteger(ColorPalletLookup(row.value(QStringLiteral("ColorID")))));
                });
        }
        // As the look-up of the colour's first pallet and the insert of one row per position, in
        // key order, holding all its sheets, CalcQuantityInRow(Height, Quantity) to a row.
        for (int i = 0; i < int(rows.positions.size()); ++i) {
            const TCalcPosition& position = rows.positions[i];
            TCalcSolution solution;
            solution.applicateId = position.applicateId;
            solution.quantityInRow = CalcQuantityInRow(int(position.height.value_or(0)),
                                                       int(position.quantity.value_or(0)));
            solution.quantity = position.quantity;
            solution.position = i;
            solution.pallet = palletOfColor.value(*position.colorId);
            solution.order = position.order;
            rows.solutions.push_back(solution);
        }
        rows.RebuildPallets();
        rows.UpdatePalletSizes();
    });
}

// ---- Stage 3: every pallet over a limit gives every second row to a new pallet, pass by pass.

void TPalletCalculationEngine::SplitPallets() {
    InStage([this] {
        RunPasses(
            QStringLiteral("Расщепление исходных поддонов"), 3,
            [this] {
                // As the test over all pallets: any pallet too high (rows > MaxH) or too heavy
                // (MaxW < weight).
                const TWorkingRows& rows = Pallets();
                return std::any_of(
                    rows.pallets.begin(), rows.pallets.end(),
                    [](const TCalcPallet& p) { return !p.removed && p.overLimit(); });
            },
            [this] { SplitPalletsPass(); });
    });
}

void TPalletCalculationEngine::SplitPalletsPass() {
    TWorkingRows& rows = Pallets();
    const int count = int(rows.pallets.size());
    // As the copy of a pallet over a limit: without its stored length, width or colour the
    // insert has no value there, and the first such pallet in key order fails the run.
    for (int i = 0; i < count; ++i) {
        const TCalcPallet& pallet = rows.pallets[i];
        if (pallet.removed || !pallet.overLimit() ||
            (pallet.length && pallet.width && pallet.colorId))
            continue;
        Fail(
            [&rows, i] {
                return QStringLiteral(
                           "select ID, Length, Width, ColorID from Palletes where ID = ") +
                       number(rows.pallets[i].key);
            },
            &TCalculationFrame::SplitPalletInsert);
    }
    // As "select ID, Length, Width, ColorID from Palletes order by ID", a snapshot: a new pallet
    // for every pallet over a limit, in key order, with its stored length, width and colour and
    // its key in Number.
    for (int i = 0; i < count; ++i) {
        const TCalcPallet& pallet = rows.pallets[i];
        if (pallet.removed || !pallet.overLimit())
            continue;
        TCalcPallet split;
        split.length = pallet.length;
        split.width = pallet.width;
        split.colorId = pallet.colorId;
        split.splitFrom = i;
        rows.pallets.push_back(split);
    }
    DealOutRows();
    // As "update Palletes set Number = null".
    for (TCalcPallet& pallet : rows.pallets) {
        pallet.splitFrom = -1;
        if (pallet.number) {
            pallet.number.reset();
            pallet.changed = true;
        }
    }
    rows.RebuildPallets();
    rows.UpdatePalletSizes();
}

void TPalletCalculationEngine::DealOutRows() {
    TWorkingRows& rows = *FRows;
    const auto palletOrder = [&](const TCalcSolution& s) -> qint64 {
        if (s.pallet < 0)
            return s.palleteId.value_or(std::numeric_limits<qint64>::min());
        const TCalcPallet& pallet = rows.pallets[s.pallet];
        return pallet.key != 0 ? pallet.key : NewKeyBase + s.pallet;
    };
    // As the list "select s.ID, s.PalleteID, ... from Solutions s inner join ApplicatePositions ap
    // ... order by s.PalleteID, ap.Width*ap.Height*s.QuantityInRow desc nulls last, s.ID": the
    // rows whose position exists, by pallet, largest footprint first, footprints without a value
    // last, ties in key order.
    struct Entry {
        qint64 pallet;
        bool hasFootprint;
        qint64 footprint;
        int solution;
    };
    std::vector<Entry> list;
    for (int i = 0; i < int(rows.solutions.size()); ++i) {
        const TCalcSolution& s = rows.solutions[i];
        if (s.position < 0)
            continue;
        const TCalcPosition& p = rows.positions[s.position];
        const bool has = p.width && p.height && s.quantityInRow;
        list.push_back({palletOrder(s), has, has ? *p.width * *p.height * *s.quantityInRow : 0, i});
    }
    std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        if (a.pallet != b.pallet)
            return a.pallet < b.pallet;
        if (a.hasFootprint != b.hasFootprint)
            return a.hasFootprint;
        if (a.footprint != b.footprint)
            return a.footprint > b.footprint;
        return a.solution < b.solution;
    });
    // As the look-up "select top 1 pn.ID from Palletes p inner join Palletes pn on pn.ColorID =
    // p.ColorID and pn.Number = p's key where p.ID = the row's pallet order by pn.ID": the first
    // pallet of the same colour that names the row's pallet.
    QHash<qint64, int> palletOfKey;
    for (int i = 0; i < int(rows.pallets.size()); ++i) {
        if (rows.pallets[i].key != 0 && !rows.pallets[i].removed)
            palletOfKey.insert(rows.pallets[i].key, i);
    }
    std::vector<int> newPallet(rows.pallets.size(), -1);
    for (int n = 0; n < int(rows.pallets.size()); ++n) {
        const TCalcPallet& candidate = rows.pallets[n];
        if (candidate.removed)
            continue;
        int named = candidate.splitFrom;
        if (named < 0 && candidate.number) {
            bool isKey = false;
            const qint64 key = candidate.number->toLongLong(&isKey);
            if (isKey && number(key) == *candidate.number)
                named = palletOfKey.value(key, -1);
        }
        if (named < 0 || newPallet[named] >= 0)
            continue;
        const TCalcPallet& pallet = rows.pallets[named];
        if (pallet.colorId && candidate.colorId && *pallet.colorId == *candidate.colorId)
            newPallet[named] = n;
    }
    // One count runs over the whole list: every even row moves to the new pallet of its pallet,
    // if it has one.
    int counter = 0;
    for (const Entry& entry : list) {
        ++counter;
        if (counter % 2 != 0)
            continue;
        TCalcSolution& s = rows.solutions[entry.solution];
        if (s.pallet >= 0 && newPallet[s.pallet] >= 0) {
            s.pallet = newPallet[s.pallet];
            s.changed = true;
        }
    }
}

// ---- Stage 4: the pallet with most weight to spare joins the heaviest pallet that fits on it.

void TPalletCalculationEngine::TransferWholePallets() {
    InStage([this] {
        ReportProgress(QStringLiteral("Переброска целых поддонов"), 4);
        TWorkingRows& rows = Pallets();
        int spareWeight = 0, spareRows = 0;
        std::tie(spareWeight, spareRows) = SpareTotals();
        int previous = 0;
        int pass = 0;
        const auto recomputeTotals = [&] {
            previous = spareWeight;
            std::tie(spareWeight, spareRows) = SpareTotals();
        };
        // As the loop test before every pass: both totals not negative, the spare weight total
        // changed since it was last computed (the previous total starts at 0), the pass limit.
        while (spareWeight >= 0 && spareRows >= 0 && spareWeight != previous && pass < PassLimit) {
            CheckCanceled();
            ++pass;
            const int source = FindSourcePallet();
            if (source < 0)
                return;
            const int target = FindTargetPallet(source);
            if (target >= 0) {
                // As "update Solutions set PalleteID = target where PalleteID = source" and
                // "delete from Palletes where ID = source".
                TCalcPallet& from = rows.pallets[source];
                TCalcPallet& to = rows.pallets[target];
                for (int index : from.solutions) {
                    rows.solutions[index].pallet = target;
                    rows.solutions[index].changed = true;
                }
                std::vector<int> merged;
                std::merge(to.solutions.begin(), to.solutions.end(), from.solutions.begin(),
                           from.solutions.end(), std::back_inserter(merged));
                to.solutions = std::move(merged);
                from.solutions.clear();
                from.removed = true;
                rows.Measure(to);
                recomputeTotals();
            } else {
                // As "update Palletes set Number = 'NoMatch' where ID = source"; with every
                // pallet marked ("select count(*) from Palletes where Number is null" is 0) the
                // totals are computed again, come out unchanged and end the stage.
                rows.pallets[source].number = QStringLiteral("NoMatch");
                rows.pallets[source].changed = true;
                if (std::none_of(rows.pallets.begin(), rows.pallets.end(),
                                 [](const TCalcPallet& p) { return !p.removed && !p.number; }))
                    recomputeTotals();
            }
            // The stored sizes are not read in this stage; stage 5 brings them up to date.
            ReportProgress(QStringLiteral("Переброска целых поддонов: проход ") + number(pass), 4);
        }
    });
}

std::pair<int, int> TPalletCalculationEngine::SpareTotals() const {
    // As the two totals over all pallets: each pallet's spare weight (MaxW - weight) truncated
    // toward zero before it is added, and its spare rows (MaxH - rows).
    qint64 weight = 0, rows = 0;
    for (const TCalcPallet& pallet : FRows->pallets) {
        if (pallet.removed)
            continue;
        weight += qint64(std::trunc(pallet.spareWeight()));
        rows += pallet.spareRows();
    }
    return {int(weight), int(rows)};
}

int TPalletCalculationEngine::FindSourcePallet() const {
    // As the choice over "select ID from Palletes where Number is null", in key order: the
    // unmarked pallet with most spare weight; the first is taken, a later one only when its spare
    // weight is strictly greater.
    int source = -1;
    double best = 0;
    for (int i = 0; i < int(FRows->pallets.size()); ++i) {
        const TCalcPallet& pallet = FRows->pallets[i];
        if (pallet.removed || pallet.number)
            continue;
        const double spare = pallet.spareWeight();
        if (source < 0 || spare > best) {
            source = i;
            best = spare;
        }
    }
    return source;
}

int TPalletCalculationEngine::FindTargetPallet(int ASource) const {
    const TCalcPallet& source = FRows->pallets[ASource];
    const double spareWeight = source.spareWeight();
    const qint64 spareRows = source.spareRows();
    // As "select isnull(ColorID,0) from Palletes where ID = source": a source without colour
    // looks for colour 0.
    const qint64 color = source.colorId.value_or(0);
    // As the choice over the other pallets of that colour, marked ones included, in key order:
    // the candidate's weight must fit into the source's spare weight and its rows into the
    // source's spare rows; the heaviest wins, a later one only when strictly heavier.
    int target = -1;
    double targetWeight = 0;
    for (int i = 0; i < int(FRows->pallets.size()); ++i) {
        const TCalcPallet& candidate = FRows->pallets[i];
        if (i == ASource || candidate.removed || !candidate.colorId || *candidate.colorId != color)
            continue;
        if (candidate.weight <= spareWeight && candidate.rows <= spareRows &&
            (target < 0 || candidate.weight > targetWeight)) {
            target = i;
            targetWeight = candidate.weight;
        }
    }
    return target;
}

// ---- Stage 5: final stored sizes and the turning notes.

void TPalletCalculationEngine::RefinePalletSizes() {
    InStage([this] {
        ReportProgress(QStringLiteral("Уточнение размеров поддонов"), 5);
        TWorkingRows& rows = Pallets();
        rows.UpdatePalletSizes();
        // As "update s set s.Comment = isnull(s.Comment + ' ', '') + TurnNote ...
        // where ap.Width < ap.Height * s.QuantityInRow": rows whose sheets lie wider than they
        // are long; a NULL in the comparison leaves the row alone.
        for (TCalcSolution& s : rows.solutions) {
            if (s.position < 0)
                continue;
            const TCalcPosition& p = rows.positions[s.position];
            if (!p.width || !p.height || !s.quantityInRow ||
                !(*p.width < *p.height * *s.quantityInRow))
                continue;
            s.comment = s.comment ? *s.comment + QLatin1Char(' ') + TurnNote : TurnNote;
            s.changed = true;
        }
    });
}

} // namespace korvane
