/*
 * Builds the SQL text that reads orders, positions and pallets; nothing is run here. A method
 * writes one half for a given set of table names, and bothHalves() repeats it for the working and
 * the archive tables, so the two halves agree in columns and parameters. Pallet queries share
 * palletJoins() and get their measures either from database functions (palletsHalf) or from
 * grouped subqueries (measuredPalletsHalf), depending on the engine. Orderings are added after the
 * union and may name only output columns. NewestOrder() stands apart and reads one table.
 */
#include "OrderStatements.h"

namespace korvane {

// Initialised by position, so the values must follow the member order of TOrderTables: orders,
// positions, pallets, solutions, weight, height. The last two are function names, not tables.
const TOrderTables WorkingTables{QStringLiteral("Applicates"), QStringLiteral("ApplicatePositions"),
                                 QStringLiteral("Palletes"),   QStringLiteral("Solutions"),
                                 QStringLiteral("pw"),         QStringLiteral("ph")};
const TOrderTables ArchiveTables{QStringLiteral("Applicates_archive"),
                                 QStringLiteral("ApplicatePositions_archive"),
                                 QStringLiteral("Palletes_archive"),
                                 QStringLiteral("Solutions_archive"),
                                 QStringLiteral("pwa"),
                                 QStringLiteral("pha")};

namespace {

// Joins of a pallet ("p") with its colour ("c"), assignments ("s"), order ("a"), positions ("ap")
// and material ("m").
QString palletJoins(const TOrderTables& t) {
    // The joins are inner, so a pallet without assignments gives no row and one with several gives
    // a row for each. The trailing space matters: callers append further joins or "where"
    // directly.
    return QStringLiteral("from %1 p inner join Colors c on c.ID = p.ColorID "
                          "inner join %2 s on s.PalleteID = p.ID "
                          "inner join %3 a on a.ID = s.ApplicateID "
                          "inner join %4 ap on ap.ID = s.PosID "
                          "inner join Materials m on m.ID = a.MatID ")
        .arg(t.pallets, t.solutions, t.orders, t.positions);
}

// Sorts the whole union, hence the quoted output names instead of table aliases. "Number" is
// counted inside each half, so both halves start at 1.
const QString PalletOrder =
    QStringLiteral(" order by \"clrcode\", \"Number\", \"Length\", \"Width\"");

// The rows of one pallet for one order. The unary plus keeps the embedded engine from finding the
// assignments through the order's index, which would read every assignment of the order once per
// pallet; the pallet's own index finds the few it needs.
const QString OrderAndPallet = QStringLiteral("+s.ApplicateID = :apno and p.id = :ptno");

// Millimetres to square metres: 1000 x 500 x 10 pieces gives 5. It is a bare product, so callers
// may append another factor, but a sum put here would need parentheses.
const QString Area = QStringLiteral("ap.width*ap.height*ap.quantity*1e-6");

} // namespace

// "union all" matches columns by place and removes no duplicates, so the half must give the same
// column list for either set of tables.
QString TOrderStatements::bothHalves(const std::function<QString(const TOrderTables&)>& half) {
    return half(WorkingTables) + QStringLiteral(" union all ") + half(ArchiveTables);
}

// The condition goes into both halves as it stands, so its named parameters serve both. It is
// appended after arg(), which keeps a "%1" inside it, say in a like pattern, from being replaced.
// Left joins keep orders that lack a customer or material.
QString TOrderStatements::OrderList(const QString& uslovie) const {
    const QString where = uslovie.isEmpty() ? QString() : QStringLiteral(" WHERE ") + uslovie;
    return bothHalves([&](const TOrderTables& t) {
        return QStringLiteral(
                   "select a.ID \"ID\", a.Number \"Number\", a.Date \"Date\", a.CustomerID "
                   "\"CustomerID\", a.MatID \"MatID\", a.Comment \"Comment\", a.MaxW \"MaxW\", "
                   "c.Name \"Name\", m.Name \"Name_1\", m.MaxH \"MaxH\", m.Weight1m2 "
                   "\"Weight1m2\", "
                   "m.Width \"Width\" from %1 a left join Customers c on c.ID = a.CustomerID "
                   "left join Materials m on m.id = a.MatID")
                   .arg(t.orders) +
               where;
    });
}

// The inner join drops a position whose colour is not in Colors. No ordering is set, so callers
// can't rely on one.
QString TOrderStatements::Positions() const {
    return bothHalves([](const TOrderTables& t) {
        return QStringLiteral("select ap.ID \"ID\", ap.ApplicateID \"ApplicateID\", ap.Width "
                              "\"Width\", ap.Height \"Height\", ap.ColorID \"ColorID\", "
                              "ap.Quantity \"Quantity\", ap.Comment \"Comment\", c.Code "
                              "\"ColorCode\", c.Name \"Color\" from %1 ap inner join Colors c on "
                              "c.ID = ap.ColorID where ap.ApplicateID = :apid")
            .arg(t.positions);
    });
}

// Grouping by the pallet folds its assignments into one row, and ROW_NUMBER() runs after the
// grouping, so it counts pallets and not assignments. Text in columns must start with a comma,
// joins must end with a space, and any plain column added through columns must be repeated in
// grouping.
QString TOrderStatements::palletsHalf(const TOrderTables& t, const QString& columns,
                                      const QString& joins, const QString& condition,
                                      const QString& grouping) const {
    return QStringLiteral("select p.id \"id\", p.Length \"Length\", p.Width \"Width\", "
                          "ROW_NUMBER() over(order by c.code, p.Length, p.width) \"Number\", "
                          "c.name \"clrname\", c.code \"clrcode\", %1(p.id) \"W\", %2(p.id) \"h\"")
               .arg(FDialect.function(t.weight), FDialect.function(t.height)) +
           columns + QLatin1Char(' ') + palletJoins(t) + joins + QStringLiteral("where ") +
           condition +
           QStringLiteral(" group by p.id, p.Length, p.Width, p.Number, c.name, c.code") + grouping;
}

// On the server the pallet list of an order measures its pallets in one grouped pass each,
// instead of calling the measure functions once a pallet: the same sums over the same rows, as the
// functions compute them ("pw" over the assignments with their positions, orders and materials,
// "ph" over the assignments alone), for every pallet that carries a sheet of the order.
QString TOrderStatements::Pallets(const QString& parameter) const {
    // The embedded engine's measure functions are native and quicker than the grouping.
    if (FDialect.engine() == Engine::Sqlite)
        return bothHalves([&](const TOrderTables& t) {
                   return palletsHalf(t, QString(), QString(),
                                      QStringLiteral("s.ApplicateID = :") + parameter, QString());
               }) +
               PalletOrder;
    return bothHalves([&](const TOrderTables& t) {
               const QString order = QLatin1Char(':') + parameter;
               // Limits both measures to pallets that carry the order, while still summing
               // everything on them, other orders included. The parameter thus stands three times
               // in a half.
               const QString pallets =
                   QStringLiteral("(select PalleteID from %1 where ApplicateID = %2)")
                       .arg(t.solutions, order);
               // Each subquery gives at most one row per pallet, so joining it multiplies nothing.
               // nullif() turns zero pieces per row into null, which the sum skips instead of
               // dividing by zero.
               const QString measures =
                   QStringLiteral(
                       "left join (select s2.PalleteID \"pid\", "
                       "coalesce(sum(ap2.Width*ap2.Height*s2.Quantity*m2.Weight1m2)*1e-6,0) \"pw\" "
                       "from %1 s2 inner join %2 ap2 on ap2.ID = s2.PosID "
                       "inner join %3 a2 on a2.ID = ap2.ApplicateID "
                       "inner join Materials m2 on m2.ID = a2.MatID "
                       "where s2.PalleteID in %4 group by s2.PalleteID) pw on pw.\"pid\" = p.id "
                       "left join (select s3.PalleteID \"pid\", "
                       "coalesce(sum(s3.Quantity / nullif(s3.QuantityInRow,0)),0) \"ph\" "
                       "from %1 s3 where s3.PalleteID in %4 group by s3.PalleteID) ph "
                       "on ph.\"pid\" = p.id ")
                       .arg(t.solutions, t.positions, t.orders, pallets);
               return measuredPalletsHalf(t, measures, QStringLiteral("s.ApplicateID = ") + order);
           }) +
           PalletOrder;
}

// The measures text must supply the aliases pw and ph. Their values are selected without an
// aggregate, so they have to be in the group by; a pallet without a measure row shows 0.
QString TOrderStatements::measuredPalletsHalf(const TOrderTables& t, const QString& measures,
                                              const QString& condition) const {
    return QStringLiteral("select p.id \"id\", p.Length \"Length\", p.Width \"Width\", "
                          "ROW_NUMBER() over(order by c.code, p.Length, p.width) \"Number\", "
                          "c.name \"clrname\", c.code \"clrcode\", coalesce(pw.\"pw\", 0) \"W\", "
                          "coalesce(ph.\"ph\", 0) \"h\" ") +
           palletJoins(t) + measures + QStringLiteral("where ") + condition +
           QStringLiteral(" group by p.id, p.Length, p.Width, p.Number, c.name, c.code, "
                          "pw.\"pw\", ph.\"ph\"");
}

QString TOrderStatements::PalletContents() const {
    // Pieces per row as an SQL expression, inserted wherever %1 stands below. If it gives 3 for a
    // height of 350, "B" is 1050, and 10 pieces make a "hgt" of 4 rows where the division keeps
    // its fraction.
    const QString qty =
        FDialect.function(QStringLiteral("QtyInRow")) + QStringLiteral("(ap.Height, ap.quantity)");
    return bothHalves([&](const TOrderTables& t) {
               return QStringLiteral(
                          "select ap.Width \"L\", ap.Height*%1 \"B\", ap.Height \"Height\", "
                          "s.comment \"comment\", ap.Quantity \"Quantity\", %1 \"QtyInRow\", "
                          "%2 \"s\", CEILING(ap.Quantity/ %1 ) \"hgt\", %3 \"wgt\" ")
                          .arg(qty, FDialect.roundTo(Area, 1),
                               FDialect.truncToInt(Area + QStringLiteral("*Weight1m2"))) +
                      palletJoins(t) +
                      QStringLiteral("where s.ApplicateID = :apid and p.id = :pdid");
           }) +
           QStringLiteral(" order by 1,2");
}

// A sum over no rows is null and makes the whole concatenation null, which coalesce turns into an
// empty text. An order found in one half therefore still gives two rows, one of them empty.
QString TOrderStatements::OrderTotals() const {
    return bothHalves([&](const TOrderTables& t) {
        return QStringLiteral("select coalesce(cast(sum(ap.quantity) as varchar)||' шт./ '||%1"
                              "||' м2','') \"stroka\" from %2 ap where ap.ApplicateID = :apno")
            .arg(FDialect.decimalText(QStringLiteral("sum(") + Area + QLatin1Char(')'), 2),
                 t.positions);
    });
}

// The customer and order number are both selected and grouped by. The condition leaves one pallet,
// and rows are numbered after it applies, so "Number" is 1 here, not the place in the pallet list.
QString TOrderStatements::ReportPalletHeader() const {
    return bothHalves([&](const TOrderTables& t) {
               return palletsHalf(
                   t, QStringLiteral(", cu.Name \"Name2\", a.Number \"NoZayavki\""),
                   QStringLiteral("inner join Customers cu on a.CustomerID = cu.ID "),
                   OrderAndPallet, QStringLiteral(", cu.Name, a.Number"));
           }) +
           PalletOrder;
}

// The union is wrapped in an outer select because its own order by can't take an expression such
// as this product. A null position comment also drops its separating space.
QString TOrderStatements::ReportPalletContents() const {
    return QStringLiteral("select * from (") + bothHalves([&](const TOrderTables& t) {
               return QStringLiteral(
                          "select ap.Width \"L\", ap.Height \"B\", m.width \"Height\", "
                          "coalesce(ap.Quantity,0) \"Quantity\", "
                          "%1(ap.Height, ap.quantity) \"QtyInRow2\", %2 \"QtyInRow\", "
                          "coalesce(ap.Comment||' ','')||coalesce(s.Comment,'') \"Comment\" ")
                          .arg(FDialect.function(QStringLiteral("QtyInRow")),
                               FDialect.roundTo(Area, 1)) +
                      palletJoins(t) + QStringLiteral("where ") + OrderAndPallet;
           }) +
           QStringLiteral(") a order by a.\"L\"*a.\"B\"*a.\"QtyInRow2\"");
}

// Looks at the working table alone, and gives no row when that is empty.
QString TOrderStatements::NewestOrder() {
    return QStringLiteral("select ID, Date from Applicates order by ID desc LIMIT 1");
}

} // namespace korvane
