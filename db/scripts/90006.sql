-- A workstation by name.
SELECT HostId AS "HostId", HostName AS "HostName", Address AS "Address" FROM SysHost WHERE HostName = :HostName
