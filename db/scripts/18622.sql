-- Fee items of a free-standing invoice, amounts to fill in.
SELECT ABF01 AS "ABF01", ABF02 AS "ABF02", dbo.Money(0) AS "PayMoney" FROM ABF1 ORDER BY ABF01
