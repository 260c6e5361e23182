-- Finance module, version 7: bills taken out of an issue range as runs, and
-- stock-in records that never share a number.
--
-- FAF1 keeps runs of consecutive numbers of one issue range that can no
-- longer be drawn: written off (FAF02 = 1, 报损) or recovered (FAF02 = 2,
-- 回收; their count went back to the stock-in record).  One row per run,
-- however many bills it holds; the runs of a range never overlap.
CREATE TABLE FAF1 (
    FAF01 INTEGER PRIMARY KEY AUTOINCREMENT,
    FAA01 INTEGER NOT NULL REFERENCES FAA1 (FAA01),
    AAK01 INTEGER NOT NULL REFERENCES AAK1 (AAK01),
    FAF02 INTEGER NOT NULL CHECK (FAF02 IN (1, 2)),
    FAF03 TEXT NOT NULL,                 -- first bill number
    FAF04 TEXT NOT NULL,                 -- last bill number
    FAF05 INTEGER NOT NULL,              -- first number's digits as a value
    FAF06 INTEGER NOT NULL,              -- last number's digits as a value
    FAF07 INTEGER NOT NULL,              -- bills in the run
    FAF08 TEXT NOT NULL,                 -- write-off date / recovery time
    FAF09 TEXT,                          -- remark
    FAF10 TEXT NOT NULL,                 -- recorded at
    BCE01 INTEGER REFERENCES BCE1 (BCE01),
    BCE03 TEXT NOT NULL,
    CHECK (FAF06 >= FAF05),
    CHECK (FAF07 = FAF06 - FAF05 + 1),
    CHECK (length(FAF03) = length(FAF04))
) STRICT;
CREATE INDEX FAF1_RangeEnds ON FAF1 (FAA01, FAF06);

CREATE TRIGGER FAF1_NoOverlap
BEFORE INSERT ON FAF1
WHEN EXISTS (SELECT 1 FROM FAF1 o WHERE o.FAA01 = NEW.FAA01 AND o.FAF06 >= NEW.FAF05 AND o.FAF05 <= NEW.FAF06)
BEGIN
    SELECT RAISE(ABORT, '报损或回收的票据与已报损或回收的票据重叠');
END;

CREATE TRIGGER FAF1_Unchanged
BEFORE UPDATE OF FAA01, FAF02, FAF05, FAF06 ON FAF1
BEGIN
    SELECT RAISE(ABORT, '报损或回收的票据号码不能修改');
END;

-- Write-offs recorded bill by bill before become runs of one bill.
INSERT INTO FAF1 (FAA01, AAK01, FAF02, FAF03, FAF04, FAF05, FAF06, FAF07, FAF08, FAF09, FAF10, BCE01, BCE03)
SELECT b.FAA01, b.AAK01, 1, b.FAB03, b.FAB03, CAST(substr(b.FAB03, length(a.FAA05) + 1) AS INTEGER),
       CAST(substr(b.FAB03, length(a.FAA05) + 1) AS INTEGER), 1, b.FAB08, b.FAB14, b.FAB08, b.BCE01, b.BCE03
FROM FAB1 b JOIN FAA1 a ON a.FAA01 = b.FAA01
WHERE b.FAB04 = 6;

DELETE FROM FAB1 WHERE FAB04 = 6;

CREATE TRIGGER FAB1_NoWriteOff
BEFORE INSERT ON FAB1
WHEN NEW.FAB04 = 6
BEGIN
    SELECT RAISE(ABORT, '票据报损由QVRate_FAB1_WriteOff记录');
END;

CREATE TRIGGER FAB1_NoWriteOffUpdate
BEFORE UPDATE OF FAB04 ON FAB1
WHEN NEW.FAB04 = 6
BEGIN
    SELECT RAISE(ABORT, '票据报损由QVRate_FAB1_WriteOff记录');
END;

-- Stock-in records of a kind with the same prefix and length never share a
-- number.  (Writers are serialised by the database lock.)
CREATE INDEX FAH1_NumberEnds ON FAH1 (AAK01, FAH07, FAH22, FAH11);

CREATE TRIGGER FAH1_NoOverlapInsert
BEFORE INSERT ON FAH1
WHEN EXISTS (SELECT 1 FROM FAH1 o
             WHERE o.AAK01 = NEW.AAK01 AND o.FAH07 = NEW.FAH07 AND o.FAH22 = NEW.FAH22
               AND o.FAH10 <= NEW.FAH11 AND NEW.FAH10 <= o.FAH11)
BEGIN
    SELECT RAISE(ABORT, '入库号码范围与已入库的号码重叠');
END;

CREATE TRIGGER FAH1_NoOverlapUpdate
BEFORE UPDATE OF AAK01, FAH07, FAH10, FAH11, FAH22 ON FAH1
WHEN EXISTS (SELECT 1 FROM FAH1 o
             WHERE o.AAK01 = NEW.AAK01 AND o.FAH07 = NEW.FAH07 AND o.FAH22 = NEW.FAH22
               AND o.FAH01 <> NEW.FAH01 AND o.FAH10 <= NEW.FAH11 AND NEW.FAH10 <= o.FAH11)
BEGIN
    SELECT RAISE(ABORT, '入库号码范围与已入库的号码重叠');
END;
