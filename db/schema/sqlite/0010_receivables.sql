-- Finance module, version 10: collections that settle receivable lines
-- exactly, and their cancellation.
--
-- VCK05 is what a collection put on a line; VCK06 the part of it that
-- settled the line (at most what the line still owed, so VCK05 - VCK06 is an
-- overpayment the collection keeps).  Cancelling gives VCK06 back to the line.
ALTER TABLE VCK1 ADD COLUMN VCK06 INTEGER NOT NULL DEFAULT 0 CHECK (VCK06 >= 0);
UPDATE VCK1 SET VCK06 = VCK05;
CREATE INDEX VCK1_Line ON VCK1 (VDF01);

-- Who cancelled a collection (VCI08 = 2) and when.
ALTER TABLE VCI1 ADD COLUMN VCI15 TEXT;
ALTER TABLE VCI1 ADD COLUMN BCE01C INTEGER REFERENCES BCE1 (BCE01);
ALTER TABLE VCI1 ADD COLUMN BCE03C TEXT;
CREATE INDEX VCI1_State ON VCI1 (VCI08, VCI10);

-- A receivable line is never paid beyond what it is due.
CREATE TRIGGER VDF1_PaidWithinDue_Insert BEFORE INSERT ON VDF1
WHEN NEW.VDF05 > NEW.VDF04
BEGIN
    SELECT RAISE(ABORT, '应收款的已还金额不能大于应付金额');
END;
CREATE TRIGGER VDF1_PaidWithinDue_Update BEFORE UPDATE OF VDF04, VDF05 ON VDF1
WHEN NEW.VDF05 > NEW.VDF04
BEGIN
    SELECT RAISE(ABORT, '应收款的已还金额不能大于应付金额');
END;
