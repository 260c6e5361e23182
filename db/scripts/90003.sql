-- The commands of a module a user may open.
SELECT CommandNo AS "CommandNo" FROM SysCommandRight WHERE UserID = :UserID AND ModuleName = :ModuleName ORDER BY CommandNo
