-- Cashiers: a condition fragment, then four duty codes (quoted).
SELECT a.BCE01 AS "BCE01", a.BCK01 AS "BCK01", a.BCE02 AS "BCE02", a.BCE03 AS "BCE03",
       b.BCK02 AS "BCK02", b.BCK03 AS "BCK03", a.ABW01 AS "ABW01"
FROM BCE1 a JOIN BCK1 b ON b.BCK01 = a.BCK01
WHERE %s a.BCE06 = 0 AND a.BCE05 IN (%s, %s, %s, %s)
ORDER BY a.BCE02
