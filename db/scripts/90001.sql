-- Login: the user with a login code.
SELECT UserID AS "UserID", UserCode AS "UserCode", UserName AS "UserName", BCE01 AS "BCE01",
       PwdSalt AS "PwdSalt", PwdHash AS "PwdHash", PwdIterations AS "PwdIterations", Disabled AS "Disabled"
FROM SysUser
WHERE UserCode = :UserCode
