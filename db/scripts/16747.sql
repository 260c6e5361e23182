-- The receivable lines a collection settled.
SELECT l.VBL14 AS "VBL14", l.VBL19 AS "VBL19", dbo.Money(c.VCK04) AS "VDF04", dbo.Money(c.VCK05) AS "VDF05"
FROM VCK1 c
JOIN VDF1 d ON d.VDF01 = c.VDF01
LEFT JOIN VBL1 l ON l.VBL01 = d.VBL01
WHERE c.VCI01 = %d
ORDER BY c.VCK01
