-- Finance module, version 4: the overlap check of issue ranges (version 3)
-- looks ranges up by kind, prefix, length and last number, so issuing a new
-- range above the others reads none of them, however many a kind has.
CREATE INDEX FAA1_NumberEnds ON FAA1 (AAK01, FAA05, FAA10, FAA09);
