-- Outpatient money a cashier took in between two times, per payment kind: total, already
-- remitted, still to remit.  Start, end (quoted), cashier, remittance range.
SELECT VBLType AS "类别", VBL14 AS "VBL14",
       dbo.Money(SUM(VBL13)) AS "VBL13",
       dbo.Money(SUM(CASE WHEN VBL17 > 0 THEN VBL13 ELSE 0 END)) AS "VBL25",
       dbo.Money(SUM(CASE WHEN VBL17 IS NULL OR VBL17 = 0 THEN VBL13 ELSE 0 END)) AS "NotJkMoney"
FROM V_VBL_FUll
WHERE VBL18 BETWEEN %s AND %s AND BCE01 = %d AND (ACF01 & %d & 1) <> 0
GROUP BY VBLType, VBL14
ORDER BY VBLType, VBL14
