-- Numbers of a range between two numbers that are already consumed.
SELECT FAB03 AS "FAB03" FROM FAB1 WHERE FAA01 = %d AND FAB03 BETWEEN %s AND %s AND FAB04 IN (1, 4, 6)
