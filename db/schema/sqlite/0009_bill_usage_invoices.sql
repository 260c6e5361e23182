-- Finance module, version 9: issued invoices and the bill usage list.
--
-- An invoice issued from the invoice dialog is a print record (FAC1) of its
-- bill kind with the use of its number (FAB1, reason 1); FAC07 holds its
-- amount, FAC11 the pages printed, and FAE1 how the amount is spread over
-- the fee items.  Amounts are INTEGER counts of 1/10000.

ALTER TABLE FAC1 ADD COLUMN FAC11 INTEGER NOT NULL DEFAULT 0 CHECK (FAC11 >= 0);  -- pages printed

CREATE TABLE FAE1 (
    FAE01 INTEGER PRIMARY KEY AUTOINCREMENT,
    FAC01 INTEGER NOT NULL REFERENCES FAC1 (FAC01),
    ABF01 INTEGER NOT NULL REFERENCES ABF1 (ABF01),
    ABF02 TEXT NOT NULL,                  -- the fee item's name as printed
    FAE04 INTEGER NOT NULL CHECK (FAE04 > 0),  -- amount
    UNIQUE (FAC01, ABF01)
) STRICT;

-- The usage list reads the uses of a span of days.
CREATE INDEX FAB1_Date ON FAB1 (FAB08);
CREATE INDEX FAF1_Date ON FAF1 (FAF08);

-- The report definition of the bill usage list: its conditions and its SQL.
-- A site may have stored one under this code already (a demo database of an
-- earlier version): it is brought up to this one.  The list holds every use
-- of a bill number (FAB1) and every written-off run (FAF1) as one row.
INSERT INTO Report_Objects (Code, Name, CategoryID, Description, Config, GroupName)
VALUES ('Invoice_Use_Info', '票据使用记录查询', 1, '票据的每一次使用：打印、重打、补打、退单和报损',
'<Root><Params>
<Ie Name="BDate" Alias="开始时间" Style="5" DefaultValue="6" NotNull="1"/>
<Ie Name="EDate" Alias="结束时间" Style="5" DefaultValue="7" NotNull="1"/>
<Ie Name="AAK01" Alias="票据类型" Style="10" DefaultValue="0">SELECT 0 AS Key, ''全部'' AS Value UNION ALL SELECT AAK01, AAK02 FROM AAK1 ORDER BY 1</Ie>
<Ie Name="FAB03" Alias="票据号" Style="0"/>
<Ie Name="BCE03" Alias="打印人" Style="0"/>
</Params><DTS><Ie><Sql>SELECT u.AAK01 AS "AAK01", k.AAK02 AS "BillType", u.FAB03 AS "FAB03", u.FAB04 AS "FAB04",
 CASE u.FAB04 WHEN 1 THEN ''正常'' WHEN 2 THEN ''退单'' WHEN 3 THEN ''重打'' WHEN 4 THEN ''补打''
 WHEN 5 THEN ''补打回收'' ELSE ''报损'' END AS "NFAB04", date(u.FAB08) AS "FAB08", u.BCE03 AS "BCE03",
 u.FAB14 AS "FAB14", u.FAC01 AS "FAC01", c.FAC05 AS "FAC05", c.FAC06 AS "FAC06", u.FAB08 AS "PrintTime"
 FROM FAB1 u JOIN AAK1 k ON k.AAK01 = u.AAK01 LEFT JOIN FAC1 c ON c.FAC01 = u.FAC01
 WHERE u.FAB08 BETWEEN :BDate AND :EDate
 AND (coalesce(:AAK01, '''') IN ('''', ''0'') OR CAST(u.AAK01 AS varchar(10)) = :AAK01)
 AND (coalesce(:FAB03, '''') = '''' OR u.FAB03 = :FAB03)
 AND (coalesce(:BCE03, '''') = '''' OR u.BCE03 = :BCE03)
 UNION ALL SELECT f.AAK01, k.AAK02, CASE WHEN f.FAF05 = f.FAF06 THEN f.FAF03 ELSE f.FAF03 || ''～'' || f.FAF04 END,
 6, ''报损'', date(f.FAF08), f.BCE03, f.FAF09, NULL, NULL, NULL, f.FAF08
 FROM FAF1 f JOIN AAK1 k ON k.AAK01 = f.AAK01
 WHERE f.FAF02 = 1 AND f.FAF08 BETWEEN :BDate AND :EDate
 AND (coalesce(:AAK01, '''') IN ('''', ''0'') OR CAST(f.AAK01 AS varchar(10)) = :AAK01)
 AND (coalesce(:FAB03, '''') = '''' OR (length(:FAB03) = length(f.FAF03) AND :FAB03 BETWEEN f.FAF03 AND f.FAF04))
 AND (coalesce(:BCE03, '''') = '''' OR f.BCE03 = :BCE03)
 ORDER BY 1, 12, 3</Sql></Ie></DTS></Root>', '票据管理')
ON CONFLICT (Code) DO UPDATE SET Name = excluded.Name, CategoryID = excluded.CategoryID,
    Description = excluded.Description, Config = excluded.Config, GroupName = excluded.GroupName;
