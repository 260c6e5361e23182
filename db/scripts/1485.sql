-- The print formats of a report code (the code comes in quoted).
SELECT id AS "id", Name AS "Name", xDefault AS "xDefault" FROM Report_Formats WHERE ReportCode = %s ORDER BY id
