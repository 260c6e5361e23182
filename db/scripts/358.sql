--UseSlave: a list the window only shows, read on the read side (a hot standby where the site has one).
-- Issue ranges of a bill kind; the window appends conditions on FAA12 and BCE01.
SELECT a.FAA01 AS "FAA01", a.AAK01 AS "AAK01", a.FAA05 AS "FAA05", a.FAA06 AS "FAA06", a.FAA07 AS "FAA07",
       a.FAA08 AS "FAA08", a.FAA09 AS "FAA09", a.FAA10 AS "FAA10", a.FAA11 AS "FAA11", a.FAA12 AS "FAA12",
       a.FAA15 AS "FAA15", a.FAA17 AS "FAA17", a.FAA18 AS "FAA18", a.FAA23 AS "FAA23", a.FAA25 AS "FAA25",
       CASE a.FAA25 WHEN 1 THEN '收据' ELSE '普通' END AS "NFAA25", a.FAA28 AS "FAA28", a.FAA29 AS "FAA29",
       a.BCE01 AS "BCE01", a.BCE03A AS "BCE03A", a.BCE03B AS "BCE03B", a.BCE03C AS "BCE03C", a.FAH01 AS "FAH01",
       h.FAH06 AS "FAH06"
FROM FAA1 a
LEFT JOIN FAH1 h ON h.FAH01 = a.FAH01
WHERE a.AAK01 = %d
