-- The Brevan database: three tables. The same text runs on SQLite and on
-- PostgreSQL, so only types that both accept are used.
--
-- DT columns hold text in the form yyyy-MM-dd HH:mm:ss (local time, to the
-- second). That form sorts and compares in date order on both engines, and
-- range queries bind their bounds in the same form.

-- One row for each saved weighing, found by its ticket number.
CREATE TABLE tblTransactions (
    RecNo TEXT NOT NULL UNIQUE,
    ProdCode TEXT,
    Weight DOUBLE PRECISION,
    DT TEXT,
    Operator TEXT
);
CREATE INDEX idxTransactionsDT ON tblTransactions (DT, RecNo);

-- The products offered on the entry screen.
CREATE TABLE tblProducts (
    Code TEXT,
    Name TEXT
);

-- The ticket counter: No is the last ticket number issued.
CREATE TABLE tblTicketNo (
    No BIGINT,
    DT TEXT
);
