#include "BDConnect.h"

#include "OrderTables.h"
#include "QueryModel.h"

namespace korvane {

namespace {

QString orderSelect(const QString& orders) {
    return QStringLiteral(
               "select a.ID \"ID\", a.Number \"Number\", a.Date \"Date\", a.CustomerID "
               "\"CustomerID\", a.MatID \"MatID\", a.Comment \"Comment\", a.MaxW \"MaxW\", "
               "c.Name \"Name\", m.Name \"Name_1\", m.MaxH \"MaxH\", m.Weight1m2 \"Weight1m2\", "
               "m.Width \"Width\" from %1 a left join Customers c on c.ID = a.CustomerID "
               "left join Materials m on m.id = a.MatID")
        .arg(orders);
}

QString positionsHalf(const QString& positions) {
    return QStringLiteral(
               "select ap.ID \"ID\", ap.ApplicateID \"ApplicateID\", ap.Width \"Width\", "
               "ap.Height \"Height\", ap.ColorID \"ColorID\", ap.Quantity \"Quantity\", "
               "ap.Comment \"Comment\", c.Code \"ColorCode\", c.Name \"Color\" "
               "from %1 ap inner join Colors c on c.ID = ap.ColorID where ap.ApplicateID = :apid")
        .arg(positions);
}

} // namespace

TDataModule1::TDataModule1(QObject* parent)
    : QObject(parent), ADOQuery1(ADOConnection1), QApplicPos(ADOConnection1),
      QApplicates(ADOConnection1), QPallets(ADOConnection1), QSolutions(ADOConnection1),
      QArchivation(ADOConnection1), ADOQuery2(ADOConnection1), QPalletesfromExcel(ADOConnection1),
      dsApplicate(new TQueryModel(&QApplicates, this)),
      dsQApplicPos(new TQueryModel(&QApplicPos, this)), dsPallete(new TQueryModel(&QPallets, this)),
      dsSolution(new TQueryModel(&QSolutions, this)), dsColor(new TQueryModel(&ADOQuery2, this)) {
    setObjectName(QStringLiteral("DataModule1"));
    ADOConnection1.setObjectName(QStringLiteral("ADOConnection1"));
    QArchivation.setTimeout(ArchivationTimeoutSeconds);
}

TDataModule1::~TDataModule1() = default;

void TDataModule1::Connect(const ConnectionParams& params) {
    ADOConnection1.open(params);
    prepareStatements();
}

void TDataModule1::prepareStatements() {
    QApplicPos.setSql(PositionsStatement());
    QPallets.setSql(PalletsStatement(QStringLiteral("apno")));
    QSolutions.setSql(PalletContentsStatement());
    QPalletesfromExcel.setSql(PalletsStatement(QStringLiteral("apno2")));
    ADOQuery2.setSql(ColorsStatement());
    QApplicates.setSql(OrderListStatement(QString()));
}

QString TDataModule1::OrderListStatement(const QString& uslovie) const {
    const QString where = uslovie.isEmpty() ? QString() : QStringLiteral(" WHERE ") + uslovie;
    return orderSelect(QStringLiteral("Applicates")) + where + QStringLiteral(" union all ") +
           orderSelect(QStringLiteral("Applicates_archive")) + where;
}

QString TDataModule1::PositionsStatement() const {
    return positionsHalf(WorkingTables.positions) + QStringLiteral(" union all ") +
           positionsHalf(ArchiveTables.positions);
}

QString TDataModule1::PalletsStatement(const QString& parameter) const {
    const SqlDialect& d = dialect();
    auto half = [&](const TOrderTables& t) {
        return QStringLiteral("select p.id \"id\", p.Length \"Length\", p.Width \"Width\", "
                              "ROW_NUMBER() over(order by c.code, p.Length, p.width) \"Number\", "
                              "c.name \"clrname\", c.code \"clrcode\", %1(p.id) \"W\", "
                              "%2(p.id) \"h\" ")
                   .arg(d.function(t.weight), d.function(t.height)) +
               PalletJoins(t) + QStringLiteral("where s.ApplicateID = :") + parameter +
               QStringLiteral(" group by p.id, p.Length, p.Width, p.Number, c.name, c.code");
    };
    return half(WorkingTables) + QStringLiteral(" union all ") + half(ArchiveTables) +
           QStringLiteral(" order by \"clrcode\", \"Number\", \"Length\", \"Width\"");
}

QString TDataModule1::PalletContentsStatement() const {
    const SqlDialect& d = dialect();
    const QString qty =
        d.function(QStringLiteral("QtyInRow")) + QStringLiteral("(ap.Height, ap.quantity)");
    auto half = [&](const TOrderTables& t) {
        return QStringLiteral("select ap.Width \"L\", ap.Height*%1 \"B\", ap.Height \"Height\", "
                              "s.comment \"comment\", ap.Quantity \"Quantity\", %1 \"QtyInRow\", "
                              "%2 \"s\", CEILING(ap.Quantity/ %1 ) \"hgt\", %3 \"wgt\" ")
                   .arg(qty, d.roundTo(QStringLiteral("ap.width*ap.height*ap.quantity*1e-6"), 1),
                        d.truncToInt(
                            QStringLiteral("ap.width*ap.height*ap.quantity*1e-6*Weight1m2"))) +
               PalletJoins(t) + QStringLiteral("where s.ApplicateID = :apid and p.id = :pdid");
    };
    return half(WorkingTables) + QStringLiteral(" union all ") + half(ArchiveTables) +
           QStringLiteral(" order by 1,2");
}

QString TDataModule1::ColorsStatement() {
    return QStringLiteral("Select Code \"Code\", Name \"name\" from Colors order by ID");
}

QString TDataModule1::TodayCondition() const {
    return dialect().isToday(QStringLiteral("a.date"));
}

QString TDataModule1::DayCondition(const QDate& day) const {
    return dialect().isDay(QStringLiteral("a.date"), day);
}

QString TDataModule1::NumberCondition(const QString& text) const {
    return QStringLiteral("a.Number ") + dialect().like() + QLatin1Char(' ') +
           SqlDialect::quoted(QLatin1Char('%') + text + QLatin1Char('%')) +
           dialect().likeWithoutEscape();
}

QString TDataModule1::IdCondition(int id) {
    return QStringLiteral("a.ID = ") + QString::number(id);
}

void TDataModule1::UpdateRabStol(const QString& uslovie) {
    QApplicates.close();
    QApplicates.setSql(OrderListStatement(uslovie));
    QApplicates.open();
}

void TDataModule1::Archivate() {
    TTransaction transaction(ADOConnection1);
    for (const QString& statement : dialect().archivation()) {
        QArchivation.setSql(statement);
        QArchivation.exec();
    }
    transaction.commit();
}

bool TDataModule1::AddColor(const QString& code, const QString& name) {
    if (code.isEmpty() || name.isEmpty())
        return false;
    ADOQuery1.close();
    ADOQuery1.clearParams();
    ADOQuery1.setSql(QStringLiteral("insert into colors (Code,Name) values (:code, :name)"));
    ADOQuery1.setParam(QStringLiteral("code"), code);
    ADOQuery1.setParam(QStringLiteral("name"), name);
    ADOQuery1.exec();
    ADOQuery1.clearParams();
    return true;
}

void TDataModule1::ClearArchive() {
    ADOConnection1.executeBatch(
        QStringLiteral("delete from Solutions_archive; delete from Palletes_Archive; delete from "
                       "ApplicatePositions_archive; delete from Applicates_Archive;"),
        TQuery::DefaultTimeoutSeconds);
}

void TDataModule1::OpenPositions(const QVariant& apid) {
    QApplicPos.close();
    QApplicPos.setIntParam(QStringLiteral("apid"), apid);
    QApplicPos.open();
}

void TDataModule1::OpenPallets(const QVariant& apno) {
    QPallets.close();
    QPallets.setIntParam(QStringLiteral("apno"), apno);
    QPallets.open();
}

void TDataModule1::OpenPalletContents(const QVariant& apid, const QVariant& pdid) {
    QSolutions.close();
    QSolutions.setIntParam(QStringLiteral("apid"), apid);
    QSolutions.setIntParam(QStringLiteral("pdid"), pdid);
    QSolutions.open();
}

void TDataModule1::OpenPalletsForReport(const QVariant& apno2) {
    QPalletesfromExcel.close();
    QPalletesfromExcel.setIntParam(QStringLiteral("apno2"), apno2);
    QPalletesfromExcel.open();
}

void TDataModule1::OpenColors() {
    ADOQuery2.close();
    ADOQuery2.open();
}

} // namespace korvane
