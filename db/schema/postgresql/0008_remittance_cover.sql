-- Finance module, version 8: a remittance keeps what it took in.
--
-- VAK1.FAD01 is the remittance that took a settlement in, with its income
-- items (its money lines carry the same remittance in VBL17).  A money line
-- and a settlement are taken in by one remittance only, and an audited
-- remittance stays as it was audited.
ALTER TABLE VAK1 ADD COLUMN FAD01 integer REFERENCES FAD1 (FAD01);

UPDATE VAK1 k SET FAD01 = (SELECT MIN(l.VBL17) FROM VBL1 l WHERE l.VAK01 = k.VAK01 AND l.VBL17 > 0);

CREATE INDEX VAK1_Remittance ON VAK1 (FAD01);
CREATE INDEX FAD1_CashierCreated ON FAD1 (FAD04, CreateDate);
-- What a cashier has not yet remitted: the remittance editor reads it from
-- the beginning of time, so only the open lines and settlements are indexed.
CREATE INDEX VBL1_CashierOpen ON VBL1 (BCE01, VBL18) WHERE VBL17 IS NULL OR VBL17 = 0;
CREATE INDEX VAK1_CashierOpen ON VAK1 (BCE01, VAK10) WHERE FAD01 IS NULL;

CREATE FUNCTION vbl1_remitted_once() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF OLD.VBL17 > 0 AND NEW.VBL17 IS DISTINCT FROM OLD.VBL17 THEN
        RAISE EXCEPTION '收款已经缴款，不能再次缴款';
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER VBL1_RemittedOnce
BEFORE UPDATE OF VBL17 ON VBL1
FOR EACH ROW EXECUTE FUNCTION vbl1_remitted_once();

CREATE FUNCTION vak1_remitted_once() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF OLD.FAD01 IS NOT NULL AND NEW.FAD01 IS DISTINCT FROM OLD.FAD01 THEN
        RAISE EXCEPTION '结算单已经缴款，不能再次缴款';
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER VAK1_RemittedOnce
BEFORE UPDATE OF FAD01 ON VAK1
FOR EACH ROW EXECUTE FUNCTION vak1_remitted_once();

CREATE FUNCTION fad1_audited_kept() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF OLD.BCE01B IS NOT NULL THEN
        IF TG_OP = 'DELETE' THEN
            RAISE EXCEPTION '缴款单已经审核，不能删除';
        END IF;
        RAISE EXCEPTION '缴款单已经审核，不能修改';
    END IF;
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER FAD1_AuditedKept
BEFORE UPDATE OR DELETE ON FAD1
FOR EACH ROW EXECUTE FUNCTION fad1_audited_kept();
