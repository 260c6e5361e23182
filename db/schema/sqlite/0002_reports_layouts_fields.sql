-- Finance module, version 2: report definitions and formats, stored grid
-- layouts and site-defined extension fields.

-- Report definitions: the query conditions (Config, an XML document) and the
-- SQL of a report, found by Code.
CREATE TABLE Report_Objects (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    Code TEXT NOT NULL UNIQUE,
    Name TEXT NOT NULL,
    CategoryID INTEGER NOT NULL DEFAULT 0,
    Description TEXT,
    Config TEXT NOT NULL DEFAULT '',
    SetupPath TEXT,
    GroupName TEXT
) STRICT;

-- Print formats of a report code; xDefault = 1 marks the default format.
CREATE TABLE Report_Formats (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    ReportCode TEXT NOT NULL,
    Name TEXT NOT NULL,
    xDefault INTEGER NOT NULL DEFAULT 0 CHECK (xDefault IN (0, 1)),
    Layout TEXT NOT NULL DEFAULT '',
    ModifiedAt TEXT NOT NULL,
    UserID INTEGER REFERENCES SysUser (UserID),
    UNIQUE (ReportCode, Name)
) STRICT;

-- Grid layouts a user stored, per module, window class and grid.
CREATE TABLE Grid_Layouts (
    UserID INTEGER NOT NULL REFERENCES SysUser (UserID) ON DELETE CASCADE,
    ModuleName TEXT NOT NULL,
    FormClass TEXT NOT NULL,
    GridName TEXT NOT NULL,
    Layout TEXT NOT NULL,
    ModifiedAt TEXT NOT NULL,
    PRIMARY KEY (UserID, ModuleName, FormClass, GridName)
) STRICT;

-- Extension fields of a business table, in groups.  FieldShow is the editor
-- kind 0-7, BPO02 the options as JSON ({"DataList":[{"key":..,"value":..}]}).
CREATE TABLE BPO1 (
    BPO01 INTEGER PRIMARY KEY AUTOINCREMENT,
    TableCode TEXT NOT NULL,
    GroupName TEXT NOT NULL,
    GroupOrder INTEGER NOT NULL DEFAULT 0,
    FieldOrder INTEGER NOT NULL DEFAULT 0,
    FieldName TEXT NOT NULL,
    FieldCaption TEXT NOT NULL,
    FieldShow INTEGER NOT NULL DEFAULT 0 CHECK (FieldShow BETWEEN 0 AND 7),
    BPO02 TEXT NOT NULL DEFAULT '',
    DefValue TEXT NOT NULL DEFAULT '',
    SearchSql TEXT NOT NULL DEFAULT '',
    KeyID TEXT NOT NULL DEFAULT '',
    KeyValue TEXT NOT NULL DEFAULT '',
    CanEdit INTEGER NOT NULL DEFAULT 1 CHECK (CanEdit IN (0, 1)),
    DataRows TEXT NOT NULL DEFAULT '',
    DateProperty TEXT NOT NULL DEFAULT '',
    MustInput TEXT NOT NULL DEFAULT 'FALSE',
    UNIQUE (TableCode, FieldName)
) STRICT;
CREATE INDEX BPO1_Group ON BPO1 (TableCode, GroupOrder, GroupName);

-- The extension-field values of a collection, as the JSON the editor sends.
ALTER TABLE VCI1 ADD COLUMN ATTRS TEXT NOT NULL DEFAULT '';
