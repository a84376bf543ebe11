-- Korvane database on the embedded engine. Batches are separated by GO lines.
-- Keys use AUTOINCREMENT so that new keys continue above every archived key.
CREATE TABLE Customers (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL,
    NameSravn TEXT
);
CREATE INDEX IX_Customers_NameSravn ON Customers (NameSravn);
GO
CREATE TABLE Materials (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL,
    Width REAL,
    Weight1m2 REAL,
    MaxH INTEGER
);
CREATE TABLE Colors (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Code TEXT NOT NULL,
    Name TEXT
);
GO
CREATE TABLE Applicates (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Number TEXT,
    Date TEXT,
    CustomerID INTEGER,
    MatID INTEGER,
    Comment TEXT,
    MaxW REAL
);
CREATE TABLE ApplicatePositions (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ApplicateID INTEGER,
    Width INTEGER,
    Height INTEGER,
    ColorID INTEGER,
    Quantity INTEGER,
    Comment TEXT
);
CREATE INDEX IX_ApplicatePositions_Applicate ON ApplicatePositions (ApplicateID);
CREATE TABLE Palletes (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ColorID INTEGER,
    Length INTEGER,
    Width INTEGER,
    MaxH INTEGER,
    MaxW REAL,
    Number TEXT
);
CREATE TABLE Solutions (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ApplicateID INTEGER,
    PosID INTEGER,
    PalleteID INTEGER,
    QuantityInRow INTEGER,
    Quantity INTEGER,
    Comment TEXT
);
CREATE INDEX IX_Solutions_Pallete ON Solutions (PalleteID);
CREATE INDEX IX_Solutions_Applicate ON Solutions (ApplicateID);
CREATE INDEX IX_Solutions_Pos ON Solutions (PosID);
GO
CREATE TABLE Applicates_archive (
    ID INTEGER PRIMARY KEY,
    Number TEXT,
    Date TEXT,
    CustomerID INTEGER,
    MatID INTEGER,
    Comment TEXT,
    MaxW REAL
);
CREATE TABLE ApplicatePositions_archive (
    ID INTEGER PRIMARY KEY,
    ApplicateID INTEGER,
    Width INTEGER,
    Height INTEGER,
    ColorID INTEGER,
    Quantity INTEGER,
    Comment TEXT
);
CREATE INDEX IX_ApplicatePositions_archive_Applicate ON ApplicatePositions_archive (ApplicateID);
CREATE TABLE Palletes_archive (
    ID INTEGER PRIMARY KEY,
    ColorID INTEGER,
    Length INTEGER,
    Width INTEGER,
    MaxH INTEGER,
    MaxW REAL,
    Number TEXT
);
CREATE TABLE Solutions_archive (
    ID INTEGER PRIMARY KEY,
    ApplicateID INTEGER,
    PosID INTEGER,
    PalleteID INTEGER,
    QuantityInRow INTEGER,
    Quantity INTEGER,
    Comment TEXT
);
CREATE INDEX IX_Solutions_archive_Pallete ON Solutions_archive (PalleteID);
CREATE INDEX IX_Solutions_archive_Applicate ON Solutions_archive (ApplicateID);
GO
-- Fibre-cement sheets: about 1.75 kg per square metre per millimetre of thickness.
INSERT INTO Materials (Name, Width, Weight1m2, MaxH) VALUES ('Фиброцементная плита 6 мм', 6, 10.5, 60);
INSERT INTO Materials (Name, Width, Weight1m2, MaxH) VALUES ('Фиброцементная плита 8 мм', 8, 14, 50);
INSERT INTO Materials (Name, Width, Weight1m2, MaxH) VALUES ('Фиброцементная плита 10 мм', 10, 17.5, 40);
INSERT INTO Materials (Name, Width, Weight1m2, MaxH) VALUES ('Фиброцементная плита 12 мм', 12, 21, 30);
GO
INSERT INTO Colors (Code, Name) VALUES ('RAL 1015', 'Светлая слоновая кость');
INSERT INTO Colors (Code, Name) VALUES ('RAL 3009', 'Оксидно-красный');
INSERT INTO Colors (Code, Name) VALUES ('RAL 5005', 'Сигнальный синий');
INSERT INTO Colors (Code, Name) VALUES ('RAL 6005', 'Зелёный мох');
INSERT INTO Colors (Code, Name) VALUES ('RAL 7004', 'Сигнальный серый');
INSERT INTO Colors (Code, Name) VALUES ('RAL 7016', 'Антрацитово-серый');
INSERT INTO Colors (Code, Name) VALUES ('RAL 7024', 'Графитовый серый');
INSERT INTO Colors (Code, Name) VALUES ('RAL 7035', 'Светло-серый');
INSERT INTO Colors (Code, Name) VALUES ('RAL 8017', 'Шоколадно-коричневый');
INSERT INTO Colors (Code, Name) VALUES ('RAL 9005', 'Чёрный янтарь');
INSERT INTO Colors (Code, Name) VALUES ('RAL 9010', 'Белый');
INSERT INTO Colors (Code, Name) VALUES ('RAL 9016', 'Транспортный белый');
