-- How many bills an employee has left.
SELECT '当前剩余可用票据' || CAST(COALESCE(SUM(FAA17), 0) AS varchar(20)) || '张' AS "MsgInfo"
FROM FAA1 WHERE BCE01 = %d AND FAA16 = 0
