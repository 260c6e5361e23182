-- The open loan of an employee.
SELECT dbo.Money(COALESCE(SUM(FAK06), 0)) AS "BackMoney" FROM FAK1 WHERE BCE01A = %d AND FAK04 = 1 AND FAD01A = 0
