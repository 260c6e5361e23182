-- The smallest number of a range already consumed.
SELECT MIN(FAB03) AS "FAB03" FROM FAB1 WHERE FAA01 = %d AND FAB04 IN (1, 4, 6)
