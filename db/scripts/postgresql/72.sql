-- A named day of the calendar, for the default dates of report conditions:
-- the kind (1, a day) and the name in brackets, quoted ('[上月初]').  One row,
-- the day at midnight in "D"; no row for a name it does not know.
WITH p AS (SELECT %d AS Kind, CAST(%s AS varchar(40)) AS Name),
     t AS (SELECT CURRENT_DATE AS D),
     n AS (SELECT CAST('[今天]' AS varchar(40)) AS Name, D AS Day FROM t
           UNION ALL SELECT '[昨天]', D - 1 FROM t
           UNION ALL SELECT '[前天]', D - 2 FROM t
           UNION ALL SELECT '[明天]', D + 1 FROM t
           UNION ALL SELECT '[本周一]', CAST(date_trunc('week', D) AS date) FROM t
           UNION ALL SELECT '[上周一]', CAST(date_trunc('week', D) AS date) - 7 FROM t
           UNION ALL SELECT '[上周日]', CAST(date_trunc('week', D) AS date) - 1 FROM t
           UNION ALL SELECT '[本月初]', CAST(date_trunc('month', D) AS date) FROM t
           UNION ALL SELECT '[上月初]', CAST(date_trunc('month', D) - interval '1 month' AS date) FROM t
           UNION ALL SELECT '[上月末]', CAST(date_trunc('month', D) AS date) - 1 FROM t
           UNION ALL SELECT '[本季初]', CAST(date_trunc('quarter', D) AS date) FROM t
           UNION ALL SELECT '[上季初]', CAST(date_trunc('quarter', D) - interval '3 months' AS date) FROM t
           UNION ALL SELECT '[本年初]', CAST(date_trunc('year', D) AS date) FROM t
           UNION ALL SELECT '[上年初]', CAST(date_trunc('year', D) - interval '1 year' AS date) FROM t
           UNION ALL SELECT '[上年末]', CAST(date_trunc('year', D) AS date) - 1 FROM t) SELECT
       CAST(n.Day AS timestamp(3)) AS "D"
FROM n JOIN p ON p.Name = n.Name WHERE p.Kind = 1
