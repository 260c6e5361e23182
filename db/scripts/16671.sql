-- Income items of a cashier's settlements not yet remitted: start, end (quoted), cashier code (quoted), range.
SELECT x.BAX03 AS "BAX03", dbo.Money(SUM(d.VAJ13)) AS "SumMoney"
FROM VAK1 k
JOIN BCE1 e ON e.BCE01 = k.BCE01
JOIN VAJ1 d ON d.VAK01 = k.VAK01
JOIN BAX1 x ON x.BAX01 = d.BAX01
WHERE k.VAK10 BETWEEN %s AND %s AND e.BCE02 = %s AND (k.ACF01 & %d) <> 0 AND k.FAD01 IS NULL
GROUP BY x.BAX03
ORDER BY x.BAX03
