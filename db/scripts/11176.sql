-- The balance an employee carried from the last remittance.
SELECT dbo.Money(COALESCE(SUM(FAK06), 0)) AS "RemainMoney" FROM FAK1 WHERE BCE01A = %d AND FAK04 = 2 AND FAD01A = 0
