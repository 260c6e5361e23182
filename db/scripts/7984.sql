-- First and last unremitted takings of a cashier between two times: cashier, start, end (quoted), range.
-- Each is the first such line in the order of the cashier's time index, so only the lines up to it are read
-- (MIN and MAX would read every line of the span).
SELECT (SELECT TOP 1 VBL18 FROM VBL1
        WHERE BCE01 = %0:d AND VBL18 BETWEEN %1:s AND %2:s AND (ACF01 & %3:d) <> 0 AND (VBL17 IS NULL OR VBL17 = 0)
        ORDER BY VBL18) AS "MinVBL18",
       (SELECT TOP 1 VBL18 FROM VBL1
        WHERE BCE01 = %0:d AND VBL18 BETWEEN %1:s AND %2:s AND (ACF01 & %3:d) <> 0 AND (VBL17 IS NULL OR VBL17 = 0)
        ORDER BY VBL18 DESC) AS "MaxVBL18"
