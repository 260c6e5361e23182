-- The actions a module defines and whether a user is granted each.
SELECT a.ActionName AS "ActionName", a.Caption AS "Caption",
       CASE WHEN r.UserID IS NULL THEN 0 ELSE 1 END AS "Granted"
FROM SysAction a
LEFT JOIN SysActionRight r ON r.ModuleName = a.ModuleName AND r.ActionName = a.ActionName AND r.UserID = :UserID
WHERE a.ModuleName = :ModuleName
ORDER BY a.ActionName
