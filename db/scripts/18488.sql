-- What a print record printed: print record id, bill kind.
SELECT FAC04 AS "FAC04", FAC04S AS "FAC04S", FAC03 AS "FAC03", VAA07 AS "VAA07" FROM FAC1 WHERE FAC01 = %d AND AAK01 = %d
