-- Registers a workstation met for the first time.
INSERT INTO SysHost (HostName, Address) VALUES (:HostName, :Address)
