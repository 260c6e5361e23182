-- Remittances of a cashier between two times.  Start, end (quoted), cashier, range.
SELECT f.FAD01 AS "FAD01", a.ACF02 AS "NACF01", f.CreateDate AS "CreateDate", f.FAD02 AS "FAD02", p.BBP02 AS "BBP02",
       dbo.Money(f.FAD08) AS "FAD08", f.FAD07 AS "FAD07", f.FAD16 AS "FAD16", f.FAD10 AS "FAD10", d.BCK03 AS "BCK03",
       f.BCE03A AS "BCE03A", f.BCE03B AS "BCE03B", f.FAD15 AS "FAD15", f.FAD09 AS "FAD09"
FROM FAD1 f
JOIN ACF1 a ON a.ACF01 = f.ACF01
JOIN BCK1 d ON d.BCK01 = f.BCK01
LEFT JOIN BBP1 p ON p.BBP01 = f.BBP01
WHERE f.CreateDate BETWEEN %s AND %s AND f.FAD04 = %d AND (f.ACF01 & %d) <> 0
ORDER BY f.CreateDate
