-- Numbers of a range between two numbers that are already consumed: printed
-- bills, and the first number of each written-off run reaching into the span.
-- (No line of this statement starts with SELECT: the call layer would take it
-- for the next statement of a batch.)
WITH p AS (SELECT %d AS FAA01, %s AS FirstBill, %s AS LastBill) SELECT b.FAB03 AS "FAB03"
FROM FAB1 b JOIN p ON b.FAA01 = p.FAA01
WHERE b.FAB03 BETWEEN p.FirstBill AND p.LastBill AND b.FAB04 IN (1, 4, 6)
UNION ALL SELECT CASE WHEN f.FAF03 < p.FirstBill THEN p.FirstBill ELSE f.FAF03 END
FROM FAF1 f JOIN p ON f.FAA01 = p.FAA01
WHERE f.FAF02 = 1 AND f.FAF03 <= p.LastBill AND f.FAF04 >= p.FirstBill
