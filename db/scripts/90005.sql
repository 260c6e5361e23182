-- A parameter value: the user's own, else the workstation's, else the system's.
SELECT v.PValue AS "Value" FROM (
    SELECT 1 AS Rank, PValue FROM UserParameters
    WHERE ProductID = :ProductID AND ProgramID = :ProgramID AND ParamNo = :ParamNo AND Privilege <> 2 AND UserID = :UserID
    UNION ALL
    SELECT 2 AS Rank, PValue FROM UserParameters
    WHERE ProductID = :ProductID AND ProgramID = :ProgramID AND ParamNo = :ParamNo AND Privilege = 2 AND UserID = :HostId
    UNION ALL
    SELECT 3 AS Rank, PValue FROM SysParameter
    WHERE ProductID = :ProductID AND ProgramID = :ProgramID AND ParamNo = :ParamNo AND Kind = :Kind
) v
ORDER BY v.Rank
LIMIT 1
