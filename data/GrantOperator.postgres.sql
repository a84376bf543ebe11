-- Gives a login role exactly what tessaro and korvane need in this database, and nothing more:
-- use of the schemas, reading and changing rows of the tables, new keys from their identity
-- sequences, calling the server functions and the archiving procedure, and the writer lock
-- (pg_advisory_xact_lock, which every role may call). The role owns nothing and may not create,
-- alter, drop or truncate anything; rights given to it on these objects before are taken back.
-- Run by the owner of the database's objects, with the role named in the setting
-- korvane.operator_role: "korvane grant-operator ROLE" sets it; with psql,
--   PGOPTIONS='-c korvane.operator_role=ROLE' psql -d KorvaneDemo -f GrantOperator.postgres.sql
-- Run it again after a new version of the schema script has added tables or functions.
DO $$
DECLARE
    operator text := current_setting('korvane.operator_role', true);
    owner_of_tables oid;
BEGIN
    IF coalesce(operator, '') = '' THEN
        RAISE EXCEPTION 'Не задана роль оператора (korvane.operator_role)';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = operator) THEN
        RAISE EXCEPTION 'Роль "%" не найдена на сервере: создайте её (CREATE ROLE ... LOGIN)',
            operator;
    END IF;
    IF (SELECT rolsuper FROM pg_roles WHERE rolname = operator) THEN
        RAISE EXCEPTION 'Роль "%" - суперпользователь: ей доступно всё, права оператора ей не нужны',
            operator;
    END IF;
    SELECT relowner INTO owner_of_tables FROM pg_class
        WHERE oid = 'public.applicates'::regclass;
    IF pg_has_role(operator, owner_of_tables, 'USAGE') THEN
        RAISE EXCEPTION 'Роль "%" владеет объектами базы данных: оператору нужна своя роль',
            operator;
    END IF;
    IF NOT has_function_privilege(operator, 'pg_catalog.pg_advisory_xact_lock(bigint)',
                                  'EXECUTE') THEN
        RAISE EXCEPTION 'Роли "%" не разрешена блокировка записи (pg_advisory_xact_lock)',
            operator;
    END IF;

    -- Exactly these rights: what was given before goes first.
    EXECUTE format('REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %I', operator);
    EXECUTE format('REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM %I', operator);
    EXECUTE format('REVOKE ALL ON ALL ROUTINES IN SCHEMA dbo FROM %I', operator);
    EXECUTE format('REVOKE ALL ON SCHEMA public, dbo FROM %I', operator);
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM %I', current_database(), operator);

    EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), operator);
    EXECUTE format('GRANT USAGE ON SCHEMA public, dbo TO %I', operator);
    EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %I',
                   operator);
    EXECUTE format('GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %I', operator);
    EXECUTE format('GRANT EXECUTE ON ALL ROUTINES IN SCHEMA dbo TO %I', operator);

    -- No role creates objects here by a right every role has: neither tables in the schemas
    -- (servers before version 15 allowed it in "public") nor temporary tables.
    REVOKE CREATE ON SCHEMA public, dbo FROM PUBLIC;
    EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
END
$$;
