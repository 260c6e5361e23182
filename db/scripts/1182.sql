-- The smallest number of a range already consumed: printed or written off.
WITH p AS (SELECT %d AS FAA01) SELECT MIN(u.FAB03) AS "FAB03"
FROM (SELECT b.FAB03 FROM FAB1 b JOIN p ON b.FAA01 = p.FAA01 WHERE b.FAB04 IN (1, 4, 6)
      UNION ALL
      SELECT f.FAF03 FROM FAF1 f JOIN p ON f.FAA01 = p.FAA01 WHERE f.FAF02 = 1) u
