-- The group-examination unit of a patient, latest registration first.
SELECT PEB03 AS "PEB03" FROM PEB1 WHERE VAA01 = %d ORDER BY PEB04 DESC, PEB01 DESC
