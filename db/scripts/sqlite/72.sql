-- A named day of the calendar, for the default dates of report conditions:
-- the kind (1, a day) and the name in brackets, quoted ('[上月初]').  One row,
-- the day at midnight in "D"; no row for a name it does not know.  ("%%" is
-- a percent sign once the module has filled the placeholders.)
WITH p AS (SELECT %d AS Kind, %s AS Name),
     t AS (SELECT date('now', 'localtime') AS D),
     n AS (SELECT '[今天]' AS Name, D AS Day FROM t
           UNION ALL SELECT '[昨天]', date(D, '-1 day') FROM t
           UNION ALL SELECT '[前天]', date(D, '-2 days') FROM t
           UNION ALL SELECT '[明天]', date(D, '+1 day') FROM t
           UNION ALL SELECT '[本周一]', date(D, '-' || ((CAST(strftime('%%w', D) AS integer) + 6) %% 7) || ' days') FROM t
           UNION ALL SELECT '[上周一]', date(D, '-' || ((CAST(strftime('%%w', D) AS integer) + 6) %% 7 + 7) || ' days') FROM t
           UNION ALL SELECT '[上周日]', date(D, '-' || ((CAST(strftime('%%w', D) AS integer) + 6) %% 7 + 1) || ' days') FROM t
           UNION ALL SELECT '[本月初]', date(D, 'start of month') FROM t
           UNION ALL SELECT '[上月初]', date(D, 'start of month', '-1 month') FROM t
           UNION ALL SELECT '[上月末]', date(D, 'start of month', '-1 day') FROM t
           UNION ALL SELECT '[本季初]', date(D, 'start of month', '-' || ((CAST(strftime('%%m', D) AS integer) - 1) %% 3) || ' months') FROM t
           UNION ALL SELECT '[上季初]', date(D, 'start of month', '-' || ((CAST(strftime('%%m', D) AS integer) - 1) %% 3 + 3) || ' months') FROM t
           UNION ALL SELECT '[本年初]', date(D, 'start of year') FROM t
           UNION ALL SELECT '[上年初]', date(D, 'start of year', '-1 year') FROM t
           UNION ALL SELECT '[上年末]', date(D, 'start of year', '-1 day') FROM t) SELECT
       n.Day || ' 00:00:00.000' AS "D"
FROM n JOIN p ON p.Name = n.Name WHERE p.Kind = 1
