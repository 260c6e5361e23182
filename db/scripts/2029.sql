-- The end of a cashier's last remittance: cashier, remittance range.
SELECT MAX(FAD10) AS "FAD10" FROM FAD1 WHERE FAD04 = %d AND (ACF01 & %d) <> 0
