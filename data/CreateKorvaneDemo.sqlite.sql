-- Korvane database on the embedded engine. Batches are separated by GO lines.
-- Keys use AUTOINCREMENT so that new keys continue above every archived key.
-- Running it again over an existing database adds only what is missing and keeps every row.
CREATE TABLE IF NOT EXISTS Customers (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL,
    NameSravn TEXT
);
CREATE INDEX IF NOT EXISTS IX_Customers_NameSravn ON Customers (NameSravn);
GO
CREATE TABLE IF NOT EXISTS Materials (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL,
    Width REAL,
    Weight1m2 REAL,
    MaxH INTEGER
);
CREATE TABLE IF NOT EXISTS Colors (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Code TEXT NOT NULL,
    Name TEXT
);
GO
CREATE TABLE IF NOT EXISTS Applicates (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Number TEXT,
    Date TEXT,
    CustomerID INTEGER,
    MatID INTEGER,
    Comment TEXT,
    MaxW REAL
);
CREATE TABLE IF NOT EXISTS ApplicatePositions (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ApplicateID INTEGER,
    Width INTEGER,
    Height INTEGER,
    ColorID INTEGER,
    Quantity INTEGER,
    Comment TEXT
);
CREATE INDEX IF NOT EXISTS IX_ApplicatePositions_Applicate ON ApplicatePositions (ApplicateID);
CREATE TABLE IF NOT EXISTS Palletes (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ColorID INTEGER,
    Length INTEGER,
    Width INTEGER,
    MaxH INTEGER,
    MaxW REAL,
    Number TEXT
);
CREATE TABLE IF NOT EXISTS Solutions (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ApplicateID INTEGER,
    PosID INTEGER,
    PalleteID INTEGER,
    QuantityInRow INTEGER,
    Quantity INTEGER,
    Comment TEXT
);
CREATE INDEX IF NOT EXISTS IX_Solutions_Pallete ON Solutions (PalleteID);
CREATE INDEX IF NOT EXISTS IX_Solutions_Applicate ON Solutions (ApplicateID);
CREATE INDEX IF NOT EXISTS IX_Solutions_Pos ON Solutions (PosID);
GO
CREATE TABLE IF NOT EXISTS Applicates_archive (
    ID INTEGER PRIMARY KEY,
    Number TEXT,
    Date TEXT,
    CustomerID INTEGER,
    MatID INTEGER,
    Comment TEXT,
    MaxW REAL
);
CREATE TABLE IF NOT EXISTS ApplicatePositions_archive (
    ID INTEGER PRIMARY KEY,
    ApplicateID INTEGER,
    Width INTEGER,
    Height INTEGER,
    ColorID INTEGER,
    Quantity INTEGER,
    Comment TEXT
);
CREATE INDEX IF NOT EXISTS IX_ApplicatePositions_archive_Applicate ON ApplicatePositions_archive (ApplicateID);
CREATE TABLE IF NOT EXISTS Palletes_archive (
    ID INTEGER PRIMARY KEY,
    ColorID INTEGER,
    Length INTEGER,
    Width INTEGER,
    MaxH INTEGER,
    MaxW REAL,
    Number TEXT
);
CREATE TABLE IF NOT EXISTS Solutions_archive (
    ID INTEGER PRIMARY KEY,
    ApplicateID INTEGER,
    PosID INTEGER,
    PalleteID INTEGER,
    QuantityInRow INTEGER,
    Quantity INTEGER,
    Comment TEXT
);
CREATE INDEX IF NOT EXISTS IX_Solutions_archive_Pallete ON Solutions_archive (PalleteID);
CREATE INDEX IF NOT EXISTS IX_Solutions_archive_Applicate ON Solutions_archive (ApplicateID);
GO
-- The counter of the pallet labels' SSCC serials: one row, the last serial given out.
CREATE TABLE IF NOT EXISTS SsccSerials (
    ID integer PRIMARY KEY,
    LastSerial bigint NOT NULL
);
GO
-- The truck types of the loading plan: inner measures (mm), payload (kg), whether pallets may
-- stand on each other, and where the load rests: AxleKind 'semi' (FrontAxle the kingpin,
-- RearAxle the trailer's axle group) or 'rigid' (front and rear axle), in mm from the front wall
-- of the load space, with what the empty vehicle puts on each and the limit of each (kg).
CREATE TABLE IF NOT EXISTS Trucks (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name text NOT NULL UNIQUE,
    Length integer NOT NULL,
    Width integer NOT NULL,
    Height integer NOT NULL,
    Payload real NOT NULL,
    Stacking integer NOT NULL DEFAULT 0,
    AxleKind text,
    FrontAxle integer,
    RearAxle integer,
    FrontEmpty real,
    RearEmpty real,
    FrontLimit real,
    RearLimit real
);
GO
INSERT INTO Trucks (Name, Length, Width, Height, Payload, Stacking, AxleKind, FrontAxle, RearAxle,
    FrontEmpty, RearEmpty, FrontLimit, RearLimit)
    SELECT 'Полуприцеп 13,6 м', 13600, 2450, 2700, 20000, 0, 'semi', 1400, 10400, 2500, 4500, 12000, 24000
    WHERE NOT EXISTS (SELECT 1 FROM Trucks WHERE Name = 'Полуприцеп 13,6 м');
INSERT INTO Trucks (Name, Length, Width, Height, Payload, Stacking, AxleKind, FrontAxle, RearAxle,
    FrontEmpty, RearEmpty, FrontLimit, RearLimit)
    SELECT 'Грузовик 7,2 м, 10 т', 7200, 2450, 2500, 10000, 0, 'rigid', -1200, 4800, 4200, 3300, 7100, 11500
    WHERE NOT EXISTS (SELECT 1 FROM Trucks WHERE Name = 'Грузовик 7,2 м, 10 т');
INSERT INTO Trucks (Name, Length, Width, Height, Payload, Stacking, AxleKind, FrontAxle, RearAxle,
    FrontEmpty, RearEmpty, FrontLimit, RearLimit)
    SELECT 'Грузовик 6 м, 5 т', 6000, 2400, 2300, 5000, 0, 'rigid', -1100, 3900, 2900, 2100, 4100, 6500
    WHERE NOT EXISTS (SELECT 1 FROM Trucks WHERE Name = 'Грузовик 6 м, 5 т');
GO
-- Fibre-cement sheets: about 1.75 kg per square metre per millimetre of thickness.
INSERT INTO Materials (Name, Width, Weight1m2, MaxH) SELECT 'Фиброцементная плита 6 мм', 6, 10.5, 60
    WHERE NOT EXISTS (SELECT 1 FROM Materials WHERE Name = 'Фиброцементная плита 6 мм');
INSERT INTO Materials (Name, Width, Weight1m2, MaxH) SELECT 'Фиброцементная плита 8 мм', 8, 14, 50
    WHERE NOT EXISTS (SELECT 1 FROM Materials WHERE Name = 'Фиброцементная плита 8 мм');
INSERT INTO Materials (Name, Width, Weight1m2, MaxH) SELECT 'Фиброцементная плита 10 мм', 10, 17.5, 40
    WHERE NOT EXISTS (SELECT 1 FROM Materials WHERE Name = 'Фиброцементная плита 10 мм');
INSERT INTO Materials (Name, Width, Weight1m2, MaxH) SELECT 'Фиброцементная плита 12 мм', 12, 21, 30
    WHERE NOT EXISTS (SELECT 1 FROM Materials WHERE Name = 'Фиброцементная плита 12 мм');
GO
INSERT INTO Colors (Code, Name) SELECT 'RAL 1015', 'Светлая слоновая кость'
    WHERE NOT EXISTS (SELECT 1 FROM Colors WHERE Code = 'RAL 1015');
INSERT INTO Colors (Code, Name) SELECT 'RAL 3009', 'Оксидно-красный'
    WHERE NOT EXISTS (SELECT 1 FROM Colors WHERE Code = 'RAL 3009');
INSERT INTO Colors (Code, Name) SELECT 'RAL 5005', 'Сигнальный синий'
    WHERE NOT EXISTS (SELECT 1 FROM Colors WHERE Code = 'RAL 5005');
INSERT INTO Colors (Code, Name) SELECT 'RAL 6005', 'Зелёный мох'
    WHERE NOT EXISTS (SELECT 1 FROM Colors WHERE Code = 'RAL 6005');
INSERT INTO Colors (Code, Name) SELECT 'RAL 7004', 'Сигнальный серый'
    WHERE NOT EXISTS (SELECT 1 FROM Colors WHERE Code = 'RAL 7004');
INSERT INTO Colors (Code, Name) SELECT 'RAL 7016', 'Антрацитово-серый'
    WHERE NOT EXISTS (SELECT 1 FROM Colors WHERE Code = 'RAL 7016');
INSERT INTO Colors (Code, Name) SELECT 'RAL 7024', 'Графитовый серый'
    WHERE NOT EXISTS (SELECT 1 FROM Colors WHERE Code = 'RAL 7024');
INSERT INTO Colors (Code, Name) SELECT 'RAL 7035', 'Светло-серый'
    WHERE NOT EXISTS (SELECT 1 FROM Colors WHERE Code = 'RAL 7035');
INSERT INTO Colors (Code, Name) SELECT 'RAL 8017', 'Шоколадно-коричневый'
    WHERE NOT EXISTS (SELECT 1 FROM Colors WHERE Code = 'RAL 8017');
INSERT INTO Colors (Code, Name) SELECT 'RAL 9005', 'Чёрный янтарь'
    WHERE NOT EXISTS (SELECT 1 FROM Colors WHERE Code = 'RAL 9005');
INSERT INTO Colors (Code, Name) SELECT 'RAL 9010', 'Белый'
    WHERE NOT EXISTS (SELECT 1 FROM Colors WHERE Code = 'RAL 9010');
INSERT INTO Colors (Code, Name) SELECT 'RAL 9016', 'Транспортный белый'
    WHERE NOT EXISTS (SELECT 1 FROM Colors WHERE Code = 'RAL 9016');
