-- Finance module, version 11: the remittance windows read a cashier's
-- takings from one index each, without visiting the tables.
--
-- The open lines (what the monitor narrows to and the remittance editor
-- lists, in its order) and the day's takings (the monitor's sums per payment
-- kind) carry every column those reads need; so do a cashier's open
-- settlements and their income items.
DROP INDEX VBL1_CashierOpen;
CREATE INDEX VBL1_CashierOpen ON VBL1 (BCE01, VBL18, VBL01, ACF01, VBL02, VBL13, VBL14, VBL15, VBL16, VBL17)
    WHERE VBL17 IS NULL OR VBL17 = 0;

DROP INDEX VBL1_Cashier;
CREATE INDEX VBL1_Cashier ON VBL1 (BCE01, VBL18, ACF01, VBL02, VBL14, VBL13, VBL17);

DROP INDEX VAK1_CashierOpen;
CREATE INDEX VAK1_CashierOpen ON VAK1 (BCE01, VAK10, ACF01, FAD01) WHERE FAD01 IS NULL;

DROP INDEX VAJ1_Settlement;
CREATE INDEX VAJ1_Settlement ON VAJ1 (VAK01, BAX01, VAJ13);
