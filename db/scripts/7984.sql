-- First and last unremitted takings of a cashier between two times: cashier, start, end (quoted), range.
SELECT MIN(VBL18) AS "MinVBL18", MAX(VBL18) AS "MaxVBL18"
FROM VBL1
WHERE BCE01 = %d AND VBL18 BETWEEN %s AND %s AND (ACF01 & %d) <> 0 AND (VBL17 IS NULL OR VBL17 = 0)
