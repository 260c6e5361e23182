-- Finance module, version 3: two issue ranges of a bill kind with the same
-- prefix and number length never share a number.

CREATE FUNCTION faa1_no_overlap() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    -- Range writers queue here, so two overlapping ranges cannot pass the check at once.
    PERFORM pg_advisory_xact_lock(73101);
    IF EXISTS (SELECT 1 FROM FAA1 o
               WHERE o.AAK01 = NEW.AAK01 AND o.FAA05 = NEW.FAA05 AND o.FAA10 = NEW.FAA10
                 AND o.FAA01 <> NEW.FAA01 AND o.FAA08 <= NEW.FAA09 AND NEW.FAA08 <= o.FAA09) THEN
        RAISE EXCEPTION '票据号码范围[%～%]与已领用的范围重叠', NEW.FAA06, NEW.FAA07;
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER FAA1_NoOverlap
BEFORE INSERT OR UPDATE OF AAK01, FAA05, FAA08, FAA09, FAA10 ON FAA1
FOR EACH ROW EXECUTE FUNCTION faa1_no_overlap();
