-- The catalogue. Text compares case-insensitively in Russian order through RU_NOCASE, which only
-- connections of this program register.

CREATE TABLE ITEMS (
    ID        INTEGER PRIMARY KEY,
    NUM       TEXT COLLATE RU_NOCASE CHECK (length(NUM) <= 50),
    PROD_NAME TEXT COLLATE RU_NOCASE CHECK (length(PROD_NAME) <= 30),
    DESCR     TEXT COLLATE RU_NOCASE CHECK (length(DESCR) <= 255),
    CID       INTEGER,
    PID       INTEGER,
    DID       INTEGER
);
CREATE INDEX ITEMS_NUM ON ITEMS (NUM);
CREATE INDEX ITEMS_CID ON ITEMS (CID);
CREATE INDEX ITEMS_PROD_NAME ON ITEMS (PROD_NAME);

CREATE TABLE PRODUCERS (
    ID    INTEGER PRIMARY KEY,
    NAME  TEXT COLLATE RU_NOCASE CHECK (length(NAME) <= 30),
    DESCR TEXT COLLATE RU_NOCASE
);

CREATE TABLE DESCRS (
    ID    INTEGER PRIMARY KEY,
    CID   INTEGER,
    DESCR TEXT COLLATE RU_NOCASE CHECK (length(DESCR) <= 255)
);
CREATE INDEX DESCRS_CID ON DESCRS (CID);
CREATE INDEX DESCRS_DESCR ON DESCRS (DESCR);

CREATE TABLE ITREE (
    ID        INTEGER PRIMARY KEY,
    PARENT_ID INTEGER,
    ORD       INTEGER,
    NAME      TEXT COLLATE RU_NOCASE CHECK (length(NAME) <= 100)
);
CREATE INDEX ITREE_PARENT_ID ON ITREE (PARENT_ID, ORD);

CREATE TABLE exchange (
    ID    INTEGER PRIMARY KEY,
    iid_1 INTEGER,
    iid_2 INTEGER
);
CREATE INDEX exchange_iid_1 ON exchange (iid_1);
CREATE INDEX exchange_iid_2 ON exchange (iid_2);

CREATE TABLE OUR_ITEMS (
    ID         INTEGER PRIMARY KEY,
    GR_ID      INTEGER,
    PRICE      REAL,
    REAL_PRICE REAL,
    SPEC_PRICE REAL,
    OST        TEXT COLLATE RU_NOCASE CHECK (length(OST) <= 20),
    OST_DEP    TEXT COLLATE RU_NOCASE CHECK (length(OST_DEP) <= 20),
    BONUS      TEXT COLLATE RU_NOCASE CHECK (length(BONUS) <= 100)
);
CREATE INDEX OUR_ITEMS_GR_ID ON OUR_ITEMS (GR_ID);
-- The price list sorted by the retail price reads its first screen, and its keys, along this index (its
-- entries are ordered by PRICE, then ID, as the list's key statement) instead of sorting every row.
CREATE INDEX OUR_ITEMS_PRICE ON OUR_ITEMS (PRICE);

CREATE TABLE GR_DISCOUNTS (
    ID       INTEGER PRIMARY KEY,
    DESCR    TEXT COLLATE RU_NOCASE CHECK (length(DESCR) <= 30),
    DISC_VAL REAL
);

CREATE TABLE SPEC_PRICES (
    ID           INTEGER PRIMARY KEY,
    OUR_ITEMS_ID INTEGER,
    SPEC_PRICE   REAL
);
CREATE INDEX SPEC_PRICES_OUR_ITEMS_ID ON SPEC_PRICES (OUR_ITEMS_ID);

CREATE TABLE REMS_DEPART (
    ID           INTEGER PRIMARY KEY,
    OUR_ITEMS_ID INTEGER,
    DEPART_NAME  TEXT COLLATE RU_NOCASE CHECK (length(DEPART_NAME) <= 50),
    VAL          TEXT COLLATE RU_NOCASE CHECK (length(VAL) <= 50),
    ORD          INTEGER
);
CREATE INDEX REMS_DEPART_OUR_ITEMS_ID ON REMS_DEPART (OUR_ITEMS_ID);

CREATE TABLE UPDFILES (
    FNAME TEXT COLLATE RU_NOCASE PRIMARY KEY,
    FDATE INTEGER
);

CREATE TABLE ZAKAZ (
    ID       INTEGER PRIMARY KEY,
    DATA     TEXT,
    STATUS   INTEGER,
    SUM_VAL  REAL,
    SUM_CONF REAL,
    NUM      TEXT COLLATE RU_NOCASE CHECK (length(NUM) <= 50),
    FNAME    TEXT
);

CREATE TABLE TOV (
    ID        INTEGER PRIMARY KEY,
    ID_ZAKAZA INTEGER,
    ID_ITEM   INTEGER,
    NUM       TEXT COLLATE RU_NOCASE CHECK (length(NUM) <= 50),
    QTY       REAL,
    PRICE     REAL,
    PRODUCER  TEXT COLLATE RU_NOCASE CHECK (length(PRODUCER) <= 30),
    DESCR     TEXT COLLATE RU_NOCASE CHECK (length(DESCR) <= 255),
    INFO      TEXT COLLATE RU_NOCASE,
    REALQTY   REAL,
    REALPRICE REAL
);
CREATE INDEX TOV_ID_ZAKAZA ON TOV (ID_ZAKAZA);

CREATE TABLE PARAMETR (
    ID           INTEGER PRIMARY KEY,
    NAME         TEXT COLLATE RU_NOCASE CHECK (length(NAME) <= 100),
    POST_KOD     TEXT COLLATE RU_NOCASE CHECK (length(POST_KOD) <= 30),
    CITY         TEXT COLLATE RU_NOCASE CHECK (length(CITY) <= 100),
    ADRESS       TEXT COLLATE RU_NOCASE CHECK (length(ADRESS) <= 200),
    PHONE        TEXT COLLATE RU_NOCASE CHECK (length(PHONE) <= 100),
    EMAIL        TEXT COLLATE RU_NOCASE CHECK (length(EMAIL) <= 100),
    RECIPIENT    TEXT COLLATE RU_NOCASE CHECK (length(RECIPIENT) <= 100),
    SMTP_SERVER  TEXT COLLATE RU_NOCASE,
    SERVER_PORT  TEXT COLLATE RU_NOCASE,
    POK_ART      TEXT COLLATE RU_NOCASE CHECK (length(POK_ART) <= 30),
    POK_V        TEXT COLLATE RU_NOCASE CHECK (length(POK_V) <= 2),
    BRANCH       TEXT COLLATE RU_NOCASE CHECK (length(BRANCH) <= 25),
    BRANCH_DESCR TEXT COLLATE RU_NOCASE CHECK (length(BRANCH_DESCR) <= 25),
    VERSION      TEXT COLLATE RU_NOCASE,
    FIRST_LOAD   INTEGER,
    USE_PROXY    INTEGER,
    PROXY_SERVER TEXT COLLATE RU_NOCASE CHECK (length(PROXY_SERVER) <= 50),
    PROXY_PORT   INTEGER,
    PROXY_USER   TEXT COLLATE RU_NOCASE CHECK (length(PROXY_USER) <= 50),
    PROXY_PASS   TEXT COLLATE RU_NOCASE CHECK (length(PROXY_PASS) <= 50),
    PROXY_TYPE   TEXT COLLATE RU_NOCASE CHECK (length(PROXY_TYPE) <= 50)
);
INSERT INTO PARAMETR (ID, FIRST_LOAD, USE_PROXY, PROXY_TYPE) VALUES (1, 0, 0, 'None');

-- Substring index over the number keys of ITEMS (number_key(), registered by this program's connections):
-- a part number is found however it is typed. The triggers keep it exact; a bulk load drops them and
-- rebuilds the index in one go.
CREATE VIEW ITEMS_NUM_KEY_SOURCE AS SELECT ID, number_key(NUM) AS NUM_KEY FROM ITEMS;
CREATE VIRTUAL TABLE ITEMS_NUM_KEY USING fts5(NUM_KEY, content='ITEMS_NUM_KEY_SOURCE', content_rowid='ID',
    tokenize='trigram case_sensitive 1', columnsize=0);
CREATE TRIGGER ITEMS_NUM_KEY_INSERT AFTER INSERT ON ITEMS BEGIN
    INSERT INTO ITEMS_NUM_KEY(rowid, NUM_KEY) VALUES (new.ID, number_key(new.NUM));
END;
CREATE TRIGGER ITEMS_NUM_KEY_DELETE AFTER DELETE ON ITEMS BEGIN
    INSERT INTO ITEMS_NUM_KEY(ITEMS_NUM_KEY, rowid, NUM_KEY) VALUES ('delete', old.ID, number_key(old.NUM));
END;
CREATE TRIGGER ITEMS_NUM_KEY_UPDATE AFTER UPDATE OF ID, NUM ON ITEMS BEGIN
    INSERT INTO ITEMS_NUM_KEY(ITEMS_NUM_KEY, rowid, NUM_KEY) VALUES ('delete', old.ID, number_key(old.NUM));
    INSERT INTO ITEMS_NUM_KEY(rowid, NUM_KEY) VALUES (new.ID, number_key(new.NUM));
END;

-- A counter of the changes to the numbers of ITEMS: rows added, removed or given another ID or NUM. What
-- was read by number (the number order in memory) is current while the counter holds the value it had.
-- The triggers count in the writing transaction; a bulk load drops them with the index's and counts once.
-- Each counted change logs the id it touched (NEW_ID: the new one, where it changed an id) under the
-- counter's new value (ITEMS_NUM_LOG), so that a reader holding the numbers as of an older value reads only
-- what changed since; a bulk load logs nothing and empties the log. The log keeps the last 65536 values,
-- trimmed every 1024.
CREATE TABLE ITEMS_NUM_CHANGES (COUNTER INTEGER NOT NULL);
INSERT INTO ITEMS_NUM_CHANGES (COUNTER) VALUES (0);
CREATE TABLE ITEMS_NUM_LOG (STAMP INTEGER PRIMARY KEY, ID INTEGER NOT NULL, NEW_ID INTEGER);
CREATE TRIGGER ITEMS_NUM_LOG_TRIM AFTER INSERT ON ITEMS_NUM_LOG WHEN new.STAMP % 1024 = 0 BEGIN
    DELETE FROM ITEMS_NUM_LOG WHERE STAMP <= new.STAMP - 65536;
END;
CREATE TRIGGER ITEMS_NUM_CHANGES_INSERT AFTER INSERT ON ITEMS BEGIN
    UPDATE ITEMS_NUM_CHANGES SET COUNTER = COUNTER + 1;
    INSERT INTO ITEMS_NUM_LOG (STAMP, ID) SELECT COUNTER, new.ID FROM ITEMS_NUM_CHANGES;
END;
CREATE TRIGGER ITEMS_NUM_CHANGES_DELETE AFTER DELETE ON ITEMS BEGIN
    UPDATE ITEMS_NUM_CHANGES SET COUNTER = COUNTER + 1;
    INSERT INTO ITEMS_NUM_LOG (STAMP, ID) SELECT COUNTER, old.ID FROM ITEMS_NUM_CHANGES;
END;
CREATE TRIGGER ITEMS_NUM_CHANGES_UPDATE AFTER UPDATE OF ID, NUM ON ITEMS BEGIN
    UPDATE ITEMS_NUM_CHANGES SET COUNTER = COUNTER + 1;
    INSERT INTO ITEMS_NUM_LOG (STAMP, ID, NEW_ID) SELECT COUNTER, old.ID, nullif(new.ID, old.ID) FROM ITEMS_NUM_CHANGES;
END;

-- The update files that still have to refill the price list after a goods reload emptied it: written in
-- the goods step's transaction, each removed in its own refill step's.
CREATE TABLE UPDPENDING (
    FNAME TEXT PRIMARY KEY
);

-- A confirmation of a sent order that could not be applied: it stays on the server and the order stays
-- sent until a later check applies it. The row goes with its order.
CREATE TABLE CONFFAIL (
    ID_ZAKAZA INTEGER PRIMARY KEY,
    FNAME     TEXT,
    REASON    TEXT,
    CHECKED   TEXT
);
CREATE TRIGGER ZAKAZ_CONFFAIL_DELETE AFTER DELETE ON ZAKAZ BEGIN
    DELETE FROM CONFFAIL WHERE ID_ZAKAZA = old.ID;
END;

-- Price changes recorded by the update's prices step: one row per update that changed a price, and one
-- per changed item (NEW_PRICE NULL: the item left the price list or lost its price). Only changes.
CREATE TABLE PRICE_UPDATES (
    ID      INTEGER PRIMARY KEY,
    APPLIED TEXT
);
CREATE TABLE PRICE_CHANGES (
    UPD_ID    INTEGER NOT NULL,
    ITEM_ID   INTEGER NOT NULL,
    OLD_PRICE REAL,
    NEW_PRICE REAL,
    PRIMARY KEY (UPD_ID, ITEM_ID)
) WITHOUT ROWID;
CREATE INDEX PRICE_CHANGES_ITEM_ID ON PRICE_CHANGES (ITEM_ID);
-- The prices a goods reload emptied, kept until the next prices step compares them with the new ones.
CREATE TABLE PRICE_BEFORE (
    ID    INTEGER PRIMARY KEY,
    PRICE REAL
);

CREATE TABLE meta (
    key   TEXT PRIMARY KEY,
    value TEXT
);
INSERT INTO meta (key, value) VALUES ('schema_version', '8');
