-- Deletes the stored layout of a grid.
DELETE FROM Grid_Layouts WHERE UserID = :UserID AND ModuleName = :ModuleName AND FormClass = :FormClass AND GridName = :GridName
