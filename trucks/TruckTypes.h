#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace korvane {

class TDbConnection;

// Where the load of a truck rests: nowhere in particular (no axle figures), on a semi-trailer's
// kingpin and axle group, or on a rigid truck's front and rear axles.
enum class TAxleKind { None, SemiTrailer, Rigid };

// A truck type of the dictionary. Measures of the load space in mm, weights in kg. The two
// supports stand at `front` and `rear` mm from the front wall of the load space (a rigid truck's
// front axle lies ahead of it, at a negative distance); `frontEmpty` and `rearEmpty` are what the
// empty vehicle puts on them, `frontLimit` and `rearLimit` what each may carry in all.
struct TTruckType {
    int id = 0;
    QString name;
    int length = 0, width = 0, height = 0;
    double payload = 0;
    bool stacking = false; // whether a pallet may stand on another
    TAxleKind axles = TAxleKind::None;
    int front = 0, rear = 0;
    double frontEmpty = 0, rearEmpty = 0, frontLimit = 0, rearLimit = 0;

    double floorArea() const { return double(length) * width * 1e-6; } // m²
    bool operator==(const TTruckType&) const = default;
};

// The names of the two supports: "Шкворень" and "Оси полуприцепа", or "Передняя ось" and
// "Задняя ось"; nothing without axle figures.
QString FrontAxleName(TAxleKind kind);
QString RearAxleName(TAxleKind kind);
// "semi", "rigid" or empty, as the table stores the kind; and back.
QString AxleKindText(TAxleKind kind);
TAxleKind AxleKindOf(const QString& text);

// The figures a type must hold before it is stored: positive measures and payload within their
// bounds, axle figures that describe two supports one behind the other. Throws the first fault.
void CheckTruckType(const TTruckType& type);

// The truck dictionary (table Trucks). A database made before it existed gets the table, with
// the common types, at its first use.
class TTruckTypes {
public:
    explicit TTruckTypes(TDbConnection& connection) : FConnection(connection) {}

    // Every type, in the order of entry.
    QList<TTruckType> all();
    // The type of that name (exactly as stored); none when missing.
    std::optional<TTruckType> find(const QString& name);
    // The type to plan with: the one named, or the first of the dictionary when the name is empty.
    // Throws when it is missing.
    TTruckType choose(const QString& name);

    // Adds a type (its id is ignored) and returns its key; one transaction under the writer lock.
    int add(const TTruckType& type);
    // Changes the stored type of the same id; one transaction under the writer lock.
    void update(const TTruckType& type);

private:
    void ensureTable();

    TDbConnection& FConnection;
};

} // namespace korvane
