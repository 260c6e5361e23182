-- One remittance not yet audited for the audit list, with its cashier.
SELECT 1 AS "selected", f.FAD01 AS "FAD01", a.ACF02 AS "NACF01", f.FAD12 AS "FAD12", f.FAD02 AS "FAD02",
       dbo.Money(f.FAD08) AS "FAD08", f.FAD16 AS "FAD16", f.FAD10 AS "FAD10", d.BCK03 AS "BCK03",
       c.BCE03 AS "BCE03A", f.FAD09 AS "FAD09"
FROM FAD1 f
JOIN ACF1 a ON a.ACF01 = f.ACF01
JOIN BCK1 d ON d.BCK01 = f.BCK01
JOIN BCE1 c ON c.BCE01 = f.FAD04
WHERE f.FAD01 = %d AND f.BCE01B IS NULL
