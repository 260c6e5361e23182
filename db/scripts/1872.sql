-- Unremitted prepayments of a cashier: start, end (quoted), cashier, range.
SELECT VBL14 AS "VBL14", dbo.Money(VBL13) AS "FirstMoney", VBL16 AS "PayCode", VBL15 AS "VBL15"
FROM VBL1
WHERE VBL02 = 2 AND (VBL17 IS NULL OR VBL17 = 0)
  AND VBL18 BETWEEN %s AND %s AND BCE01 = %d AND (ACF01 & %d) <> 0
ORDER BY VBL18, VBL01
