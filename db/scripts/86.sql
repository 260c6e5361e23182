-- The id of a report definition by its code (the code comes in quoted).
SELECT id AS "ID" FROM Report_Objects WHERE Code = %s
