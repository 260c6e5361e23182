-- Payment kinds of a scene (quoted) for an employee, default kind first.
SELECT p.BBP01 AS "BBP01", s.BBS03 AS "ISDEF", p.BBP02 AS "BBP02", p.AAO01 AS "AAO01", p.BBP06 AS "BBP06",
       p.BBP09 AS "BBP09", p.BBP10 AS "BBP10", p.BBP11 AS "BBP11", p.BBP12 AS "BBP12"
FROM BBS1 s
JOIN BBP1 p ON p.BBP01 = s.BBP01
WHERE s.BBS01 = %s AND p.BBP13 = 0 AND %d IS NOT NULL
ORDER BY s.BBS04, p.BBP01
