-- Extension fields of a group: table code, group name (both quoted).
SELECT FieldName AS "FieldName", FieldCaption AS "FieldCaption", FieldShow AS "FieldShow", BPO02 AS "BPO02",
       DefValue AS "DefValue", SearchSql AS "SearchSql", KeyID AS "KeyID", KeyValue AS "KeyValue", CanEdit AS "CanEdit",
       DataRows AS "DataRows", DateProperty AS "DateProperty", MustInput AS "MustInput"
FROM BPO1
WHERE TableCode = %s AND GroupName = %s
ORDER BY FieldOrder, BPO01
