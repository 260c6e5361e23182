-- Stores the layout of a grid, replacing the one stored before.
INSERT INTO Grid_Layouts (UserID, ModuleName, FormClass, GridName, Layout, ModifiedAt)
VALUES (:UserID, :ModuleName, :FormClass, :GridName, :Layout, :ModifiedAt)
ON CONFLICT (UserID, ModuleName, FormClass, GridName) DO UPDATE SET Layout = excluded.Layout, ModifiedAt = excluded.ModifiedAt
