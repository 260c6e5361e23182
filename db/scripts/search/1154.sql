-- The search window's cashier list: every active employee with a cashier or
-- finance duty ('04' outpatient, '05' inpatient, '06' registration, '07'
-- finance).  The numbered script 1154 serves the monitor's own list.
SELECT a.BCE01 AS "BCE01", a.BCK01 AS "BCK01", a.BCE02 AS "BCE02", a.BCE03 AS "BCE03",
       b.BCK02 AS "BCK02", b.BCK03 AS "BCK03", a.ABW01 AS "ABW01"
FROM BCE1 a JOIN BCK1 b ON b.BCK01 = a.BCK01
WHERE a.BCE06 = 0 AND a.BCE05 IN ('04', '05', '06', '07')
ORDER BY a.BCE02
