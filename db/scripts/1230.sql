--UseSlave: a list the window only shows, read on the read side (a hot standby where the site has one).
-- Use of a range per user, and the total (the range id twice).  A written-off
-- run counts each of its bills under reason 6.  (No line of this statement
-- starts with SELECT: the call layer would take it for the next statement.)
WITH u AS (SELECT BCE03, FAB04, 1 AS Bills FROM FAB1 WHERE FAA01 = %d
           UNION ALL
           SELECT BCE03, 6, CAST(FAF07 AS integer) FROM FAF1 WHERE FAA01 = %d AND FAF02 = 1) SELECT
       BCE03 AS "BCE03",
       SUM(CASE WHEN FAB04 = 1 THEN Bills ELSE 0 END) AS "sum1", SUM(CASE WHEN FAB04 = 2 THEN Bills ELSE 0 END) AS "sum2",
       SUM(CASE WHEN FAB04 = 3 THEN Bills ELSE 0 END) AS "sum3", SUM(CASE WHEN FAB04 = 4 THEN Bills ELSE 0 END) AS "sum4",
       SUM(CASE WHEN FAB04 = 5 THEN Bills ELSE 0 END) AS "sum5", SUM(CASE WHEN FAB04 = 6 THEN Bills ELSE 0 END) AS "sum6",
       SUM(CASE WHEN FAB04 IN (1, 3, 6) THEN Bills ELSE 0 END) AS "sum7", SUM(CASE WHEN FAB04 IN (2, 4, 5) THEN Bills ELSE 0 END) AS "sum8"
FROM u GROUP BY BCE03
UNION ALL SELECT '合计',
       SUM(CASE WHEN FAB04 = 1 THEN Bills ELSE 0 END), SUM(CASE WHEN FAB04 = 2 THEN Bills ELSE 0 END),
       SUM(CASE WHEN FAB04 = 3 THEN Bills ELSE 0 END), SUM(CASE WHEN FAB04 = 4 THEN Bills ELSE 0 END),
       SUM(CASE WHEN FAB04 = 5 THEN Bills ELSE 0 END), SUM(CASE WHEN FAB04 = 6 THEN Bills ELSE 0 END),
       SUM(CASE WHEN FAB04 IN (1, 3, 6) THEN Bills ELSE 0 END), SUM(CASE WHEN FAB04 IN (2, 4, 5) THEN Bills ELSE 0 END)
FROM u HAVING COUNT(*) > 0
