#pragma once

#include "DbConnection.h"
#include "Query.h"

#include <QObject>
#include <QString>

namespace korvane {

class TQueryModel;

// The data module: the program's one connection and the named queries that the windows, the
// command line and the report share. Used only from the user-interface thread. Created once.
class TDataModule1 : public QObject {
    Q_OBJECT
public:
    static constexpr int ArchivationTimeoutSeconds = 600;

    explicit TDataModule1(QObject* parent = nullptr);
    ~TDataModule1() override;

    TDbConnection ADOConnection1;
    TQuery ADOQuery1;          // scratch query; each user sets its own statement
    TQuery QApplicPos;         // positions of an order, parameter apid
    TQuery QApplicates;        // order list; UpdateRabStol gives it its statement
    TQuery QPallets;           // pallets of an order, parameter apno
    TQuery QSolutions;         // contents of a pallet, parameters apid and pdid
    TQuery QArchivation;       // moves the working orders into the archive
    TQuery ADOQuery2;          // colour dictionary
    TQuery QPalletesfromExcel; // pallet list of the layout report, parameter apno2

    // Data sources for the grids.
    TQueryModel* dsApplicate;
    TQueryModel* dsQApplicPos;
    TQueryModel* dsPallete;
    TQueryModel* dsSolution;
    TQueryModel* dsColor;

    const SqlDialect& dialect() const { return ADOConnection1.dialect(); }

    // Connects (closing first) and gives every query its statement in the engine's dialect.
    void Connect(const ConnectionParams& params);

    // Rebuilds the order list for a condition over the order alias "a" and opens it.
    void UpdateRabStol(const QString& uslovie);

    // Runs the archiving: every working order with its rows moves into the archive twins, in a
    // writer's unit of work of its own.
    void Archivate();
    // The move of the archiving inside the caller's writer unit of work.
    void MoveToArchive();

    // Adds a colour when both texts are non-empty (blanks count), exactly as typed; true when
    // added.
    bool AddColor(const QString& code, const QString& name);
    // Deletes every archived order, position, pallet and assignment in one batch.
    void ClearArchive();

    // The scratch query ADOQuery1, closed, without parameters, with the statement given.
    TQuery& Scratch(const QString& sql);
    // Runs a statement without rows with its parameters on the scratch query.
    void Execute(const QString& sql, const TQueryParams& params);
    // Inserts one row with the statement and its parameters on the scratch query and returns the
    // new row's key.
    int InsertRow(const QString& insert, const TQueryParams& params);
    // The date of the newest order (the highest key) among the working orders; null when there is
    // none or it has no date.
    QDate NewestOrderDate();
    // Whether the order of that key is still stored, working or archived.
    bool OrderStored(int id);

    // Re-runs the parameterised queries; keys may be integers or their decimal text.
    void OpenPositions(const QVariant& apid);
    void OpenPallets(const QVariant& apno);
    void OpenPalletContents(const QVariant& apid, const QVariant& pdid);
    void OpenPalletsForReport(const QVariant& apno2);
    void OpenColors();

    // Conditions for UpdateRabStol.
    QString TodayCondition() const;
    QString DayCondition(const QDate& day) const;
    QString NumberCondition(const QString& text) const;
    static QString IdCondition(int id);

private:
    void prepareStatements();
};

} // namespace korvane
