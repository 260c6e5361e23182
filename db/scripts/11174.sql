-- Open loans, carried balances and receipts of a cashier.
SELECT FAK04 AS "FAK04", dbo.Money(FAK06) AS "FAK06", FAK10 AS "FAK10", FAK19 AS "FAK19"
FROM FAK1 WHERE BCE01A = %d AND FAD01A = 0 ORDER BY FAK10
