-- The stored layout of a grid.
SELECT Layout AS "Layout" FROM Grid_Layouts
WHERE UserID = :UserID AND ModuleName = :ModuleName AND FormClass = :FormClass AND GridName = :GridName
