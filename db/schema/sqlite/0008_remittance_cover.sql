-- Finance module, version 8: a remittance keeps what it took in.
--
-- VAK1.FAD01 is the remittance that took a settlement in, with its income
-- items (its money lines carry the same remittance in VBL17).  A money line
-- and a settlement are taken in by one remittance only, and an audited
-- remittance stays as it was audited.
ALTER TABLE VAK1 ADD COLUMN FAD01 INTEGER REFERENCES FAD1 (FAD01);

UPDATE VAK1 SET FAD01 = (SELECT MIN(l.VBL17) FROM VBL1 l WHERE l.VAK01 = VAK1.VAK01 AND l.VBL17 > 0);

CREATE INDEX VAK1_Remittance ON VAK1 (FAD01);
CREATE INDEX FAD1_CashierCreated ON FAD1 (FAD04, CreateDate);
-- What a cashier has not yet remitted: the remittance editor reads it from
-- the beginning of time, so only the open lines and settlements are indexed.
CREATE INDEX VBL1_CashierOpen ON VBL1 (BCE01, VBL18) WHERE VBL17 IS NULL OR VBL17 = 0;
CREATE INDEX VAK1_CashierOpen ON VAK1 (BCE01, VAK10) WHERE FAD01 IS NULL;

CREATE TRIGGER VBL1_RemittedOnce
BEFORE UPDATE OF VBL17 ON VBL1
WHEN OLD.VBL17 > 0 AND (NEW.VBL17 IS NULL OR NEW.VBL17 <> OLD.VBL17)
BEGIN
    SELECT RAISE(ABORT, '收款已经缴款，不能再次缴款');
END;

CREATE TRIGGER VAK1_RemittedOnce
BEFORE UPDATE OF FAD01 ON VAK1
WHEN OLD.FAD01 IS NOT NULL AND (NEW.FAD01 IS NULL OR NEW.FAD01 <> OLD.FAD01)
BEGIN
    SELECT RAISE(ABORT, '结算单已经缴款，不能再次缴款');
END;

CREATE TRIGGER FAD1_AuditedUnchanged
BEFORE UPDATE ON FAD1
WHEN OLD.BCE01B IS NOT NULL
BEGIN
    SELECT RAISE(ABORT, '缴款单已经审核，不能修改');
END;

CREATE TRIGGER FAD1_AuditedKept
BEFORE DELETE ON FAD1
WHEN OLD.BCE01B IS NOT NULL
BEGIN
    SELECT RAISE(ABORT, '缴款单已经审核，不能删除');
END;
