-- The id of a report definition by its code (bound as :Code).
SELECT id AS "ID" FROM Report_Objects WHERE Code = :Code
