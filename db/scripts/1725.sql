-- Money a cashier took in between two times, per payment kind: total, already
-- remitted, still to remit.  Start, end (quoted), cashier, remittance range.
SELECT CASE VBL02 WHEN 1 THEN '结算' WHEN 2 THEN '预交款' ELSE '收款' END AS "类别", VBL14 AS "VBL14",
       dbo.Money(SUM(VBL13)) AS "VBL13",
       dbo.Money(SUM(CASE WHEN VBL17 > 0 THEN VBL13 ELSE 0 END)) AS "VBL25",
       dbo.Money(SUM(CASE WHEN VBL17 IS NULL OR VBL17 = 0 THEN VBL13 ELSE 0 END)) AS "NotJkMoney"
FROM VBL1
WHERE VBL18 BETWEEN %s AND %s AND BCE01 = %d AND (ACF01 & %d) <> 0
GROUP BY 1, 2
ORDER BY 1, 2
