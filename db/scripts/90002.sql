-- Login values of a user at a workstation.
SELECT e.BCE01 AS "Empid", e.BCE01 AS "EmpId", e.BCE02 AS "EmpNo", e.BCE03 AS "EmpName",
       d.BCK01 AS "DeptId", d.BCK02 AS "DeptNo", d.BCK03 AS "DeptName", h.HostId AS "HostId"
FROM SysUser u
JOIN BCE1 e ON e.BCE01 = u.BCE01
JOIN BCK1 d ON d.BCK01 = e.BCK01
LEFT JOIN SysHost h ON h.HostName = :HostName
WHERE u.UserID = :UserID
