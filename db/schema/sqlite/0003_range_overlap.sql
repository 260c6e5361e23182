-- Finance module, version 3: two issue ranges of a bill kind with the same
-- prefix and number length never share a number.  (Writers are serialised by
-- the database lock, so the check cannot be passed twice at once.)

CREATE TRIGGER FAA1_NoOverlapInsert
BEFORE INSERT ON FAA1
WHEN EXISTS (SELECT 1 FROM FAA1 o
             WHERE o.AAK01 = NEW.AAK01 AND o.FAA05 = NEW.FAA05 AND o.FAA10 = NEW.FAA10
               AND o.FAA08 <= NEW.FAA09 AND NEW.FAA08 <= o.FAA09)
BEGIN
    SELECT RAISE(ABORT, '票据号码范围与已领用的范围重叠');
END;

CREATE TRIGGER FAA1_NoOverlapUpdate
BEFORE UPDATE OF AAK01, FAA05, FAA08, FAA09, FAA10 ON FAA1
WHEN EXISTS (SELECT 1 FROM FAA1 o
             WHERE o.AAK01 = NEW.AAK01 AND o.FAA05 = NEW.FAA05 AND o.FAA10 = NEW.FAA10
               AND o.FAA01 <> NEW.FAA01 AND o.FAA08 <= NEW.FAA09 AND NEW.FAA08 <= o.FAA09)
BEGIN
    SELECT RAISE(ABORT, '票据号码范围与已领用的范围重叠');
END;
