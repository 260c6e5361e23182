-- A collection with its debtor; for an id without a collection one empty row.
SELECT v.VCI01 AS "VCI01", v.VCI02 AS "VCI02", v.VAA01 AS "VAA01", v.BAQ01 AS "BAQ01", u.BAQ03 AS "BAQ03",
       p.VAA05 AS "VAA05", p.VAA10 AS "VAA10", s.ABW02 AS "ABW02", dbo.Money(v.VCI04) AS "VCI04",
       dbo.Money(v.VCI05) AS "VCI05", v.VCI06 AS "VCI06", v.BCE03A AS "BCE03A", v.VCI10 AS "VCI10", v.VCI07 AS "VCI07"
FROM (SELECT %d AS Id) k
LEFT JOIN VCI1 v ON v.VCI01 = k.Id
LEFT JOIN BAQ1 u ON u.BAQ01 = v.BAQ01
LEFT JOIN VAA1 p ON p.VAA01 = v.VAA01
LEFT JOIN ABW1 s ON s.ABW01 = p.ABW01
