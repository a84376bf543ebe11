-- Creates the Korvane database "KorvaneDemo" on the PostgreSQL server, then its objects.
-- The batches before the \connect line run on the maintenance database "postgres" and are skipped
-- when "KorvaneDemo" exists already, so a new installation keeps the database with its orders;
-- every batch after the \connect line runs inside "KorvaneDemo".
CREATE DATABASE "KorvaneDemo";
GO
\connect "KorvaneDemo"
GO
