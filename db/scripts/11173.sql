-- One loan record; for an id without a record one empty row.
SELECT f.FAK01 AS "FAK01", f.BCE01A AS "BCE01A", f.BCE03O AS "BCE03O", f.BCK01A AS "BCK01A", f.FAK04 AS "FAK04",
       dbo.Money(f.FAK06) AS "FAK06", f.FAK07 AS "FAK07", f.FAK10 AS "FAK10", f.FAK15 AS "FAK15", f.FAK19 AS "FAK19",
       f.FAD01A AS "FAD01A"
FROM (SELECT %d AS Id) k
LEFT JOIN FAK1 f ON f.FAK01 = k.Id
