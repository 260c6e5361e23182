-- Extension-field groups of a table code (quoted).
SELECT GroupName AS "GroupName" FROM BPO1 WHERE TableCode = %s GROUP BY GroupName ORDER BY MIN(GroupOrder), GroupName
