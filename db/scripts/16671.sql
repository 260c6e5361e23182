-- Income items of a cashier's unremitted settlements: start, end, cashier code (quoted), range.
SELECT x.BAX03 AS "BAX03", dbo.Money(SUM(d.VAJ13)) AS "SumMoney"
FROM VAJ1 d
JOIN VAK1 k ON k.VAK01 = d.VAK01
JOIN BAX1 x ON x.BAX01 = d.BAX01
JOIN BCE1 e ON e.BCE01 = k.BCE01
WHERE k.VAK10 BETWEEN %s AND %s AND e.BCE02 = %s AND (k.ACF01 & %d) <> 0
  AND EXISTS (SELECT 1 FROM VBL1 l WHERE l.VAK01 = k.VAK01 AND (l.VBL17 IS NULL OR l.VBL17 = 0))
GROUP BY x.BAX03
ORDER BY x.BAX03
