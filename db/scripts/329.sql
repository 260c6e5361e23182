--UseSlave: a list the window only shows, read on the read side (a hot standby where the site has one).
-- The bill kinds.
SELECT AAK01 AS "AAK01", AAK02 AS "AAK02", AAK03 AS "AAK03" FROM AAK1 ORDER BY AAK01
