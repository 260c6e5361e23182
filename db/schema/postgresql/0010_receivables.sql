-- Finance module, version 10: collections that settle receivable lines
-- exactly, and their cancellation.
--
-- VCK05 is what a collection put on a line; VCK06 the part of it that
-- settled the line (at most what the line still owed, so VCK05 - VCK06 is an
-- overpayment the collection keeps).  Cancelling gives VCK06 back to the line.
ALTER TABLE VCK1 ADD COLUMN VCK06 numeric(18,4) NOT NULL DEFAULT 0 CHECK (VCK06 >= 0);
UPDATE VCK1 SET VCK06 = VCK05;
ALTER TABLE VCK1 ADD CONSTRAINT VCK1_SettledWithinPaid CHECK (VCK06 <= VCK05);
CREATE INDEX VCK1_Line ON VCK1 (VDF01);

-- Who cancelled a collection (VCI08 = 2) and when.
ALTER TABLE VCI1 ADD COLUMN VCI15 timestamp(3);
ALTER TABLE VCI1 ADD COLUMN BCE01C integer REFERENCES BCE1 (BCE01);
ALTER TABLE VCI1 ADD COLUMN BCE03C varchar(40);
CREATE INDEX VCI1_State ON VCI1 (VCI08, VCI10);

-- A receivable line is never paid beyond what it is due.
ALTER TABLE VDF1 ADD CONSTRAINT VDF1_PaidWithinDue CHECK (VDF05 <= VDF04);
