-- Collections; the window appends " where VCI10 between … [and BCE03A = …]".
SELECT * FROM (
    SELECT v.VCI01, v.VCI02, dbo.Money(v.VCI04) AS VCI04, dbo.Money(v.VCI05) AS VCI05, v.VCI06, v.BCE03A,
           CASE v.VCI08 WHEN 1 THEN '已审核' WHEN 2 THEN '已取消' ELSE '未审核' END AS VCI08,
           v.VCI10, v.BCE03B, v.VCI13, v.VCI07,
           v.Expand1, v.Expand2, v.Expand3, v.Expand4, v.Expand5,
           v.Expand6, v.Expand7, v.Expand8, v.Expand9, v.Expand10
    FROM VCI1 v
) c
