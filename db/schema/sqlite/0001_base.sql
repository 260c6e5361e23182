-- Finance module, version 1: organisation, users and rights, parameters,
-- bill stock, patients and units, takings, remittances, loans, receivables.
-- Money is an INTEGER count of 1/10000 (exact sums); date-times are TEXT
-- 'YYYY-MM-DD HH:MM:SS.sss', plain dates TEXT 'YYYY-MM-DD'.  Tables are STRICT,
-- so an amount that is not a whole number of 1/10000 is refused.

-- Departments.
CREATE TABLE BCK1 (
    BCK01 INTEGER PRIMARY KEY AUTOINCREMENT,
    BCK02 TEXT NOT NULL UNIQUE,          -- code
    BCK03 TEXT NOT NULL,                 -- name
    BCK04 INTEGER NOT NULL DEFAULT 0 CHECK (BCK04 IN (0, 1))  -- 1 = no longer in use
) STRICT;

-- Sexes.
CREATE TABLE ABW1 (
    ABW01 TEXT PRIMARY KEY,
    ABW02 TEXT NOT NULL
) STRICT;

-- Employees.  BCE05 is the duty code: '04' outpatient cashier, '05' inpatient
-- cashier, '06' registration cashier, '07' finance officer, '01' other staff.
CREATE TABLE BCE1 (
    BCE01 INTEGER PRIMARY KEY AUTOINCREMENT,
    BCE02 TEXT NOT NULL UNIQUE,          -- employee number
    BCE03 TEXT NOT NULL,                 -- name
    BCK01 INTEGER NOT NULL REFERENCES BCK1 (BCK01),
    ABW01 TEXT REFERENCES ABW1 (ABW01),
    BCE05 TEXT NOT NULL DEFAULT '01',
    BCE06 INTEGER NOT NULL DEFAULT 0 CHECK (BCE06 IN (0, 1))  -- 1 = left
) STRICT;
CREATE INDEX BCE1_BCK01 ON BCE1 (BCK01);

-- Workstations (the login value "HostId").
CREATE TABLE SysHost (
    HostId INTEGER PRIMARY KEY AUTOINCREMENT,
    HostName TEXT NOT NULL UNIQUE,
    Address TEXT
) STRICT;

-- Login users.  The password is kept only as a PBKDF2-HMAC-SHA256 hash with a
-- per-user salt and iteration count.
CREATE TABLE SysUser (
    UserID INTEGER PRIMARY KEY AUTOINCREMENT,
    UserCode TEXT NOT NULL UNIQUE,
    UserName TEXT NOT NULL,
    BCE01 INTEGER REFERENCES BCE1 (BCE01),
    PwdSalt TEXT NOT NULL,               -- hex
    PwdHash TEXT NOT NULL,              -- hex
    PwdIterations INTEGER NOT NULL CHECK (PwdIterations > 0),
    Disabled INTEGER NOT NULL DEFAULT 0 CHECK (Disabled IN (0, 1)),
    CreatedAt TEXT NOT NULL
) STRICT;

-- Commands a user may open, per module.
CREATE TABLE SysCommandRight (
    UserID INTEGER NOT NULL REFERENCES SysUser (UserID) ON DELETE CASCADE,
    ModuleName TEXT NOT NULL,
    CommandNo INTEGER NOT NULL,
    PRIMARY KEY (UserID, ModuleName, CommandNo)
) STRICT;

-- Actions known to the system (a right can only name a defined action).
CREATE TABLE SysAction (
    ModuleName TEXT NOT NULL,
    ActionName TEXT NOT NULL,
    Caption TEXT NOT NULL,
    PRIMARY KEY (ModuleName, ActionName)
) STRICT;

-- Actions granted to a user.
CREATE TABLE SysActionRight (
    UserID INTEGER NOT NULL REFERENCES SysUser (UserID) ON DELETE CASCADE,
    ModuleName TEXT NOT NULL,
    ActionName TEXT NOT NULL,
    PRIMARY KEY (UserID, ModuleName, ActionName),
    FOREIGN KEY (ModuleName, ActionName) REFERENCES SysAction (ModuleName, ActionName)
) STRICT;

-- System parameters: one value per product, program, number and kind.
CREATE TABLE SysParameter (
    ProductID INTEGER NOT NULL,
    ProgramID INTEGER NOT NULL,
    ParamNo INTEGER NOT NULL,
    Kind INTEGER NOT NULL DEFAULT 1,
    PName TEXT NOT NULL,
    PValue TEXT NOT NULL DEFAULT '',
    PDescrip TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (ProductID, ProgramID, ParamNo, Kind)
) STRICT;

-- User parameters.  Privilege 2 keys the value by workstation (UserID holds
-- the HostId), any other privilege by user.
CREATE TABLE UserParameters (
    ProductID INTEGER NOT NULL,
    ProgramID INTEGER NOT NULL,
    ParamNo INTEGER NOT NULL,
    UserID INTEGER NOT NULL,
    Privilege INTEGER NOT NULL DEFAULT 0,
    PName TEXT NOT NULL,
    PValue TEXT NOT NULL DEFAULT '',
    PDescrip TEXT NOT NULL DEFAULT '',
    PDefaultValue TEXT NOT NULL DEFAULT '',
    ModifiedAt TEXT NOT NULL,
    PRIMARY KEY (ProductID, ProgramID, ParamNo, Privilege, UserID)
) STRICT;
CREATE INDEX UserParameters_User ON UserParameters (UserID, ProductID, ProgramID);

-- Bill kinds: 1 registration, 2 outpatient, 3 prepayment, 4 inpatient,
-- 5 member card.  AAK03 is the place of use, AAK04 1 = a receipt kind.
CREATE TABLE AAK1 (
    AAK01 INTEGER PRIMARY KEY,
    AAK02 TEXT NOT NULL UNIQUE,
    AAK03 TEXT NOT NULL,
    AAK04 INTEGER NOT NULL DEFAULT 0 CHECK (AAK04 IN (0, 1))
) STRICT;

-- Bill paper taken into stock.
CREATE TABLE FAH1 (
    FAH01 INTEGER PRIMARY KEY AUTOINCREMENT,
    FAH02 TEXT NOT NULL UNIQUE,          -- document number
    AAK01 INTEGER NOT NULL REFERENCES AAK1 (AAK01),
    FAH06 TEXT NOT NULL,                 -- name
    FAH07 TEXT NOT NULL,                 -- prefix
    FAH08 TEXT NOT NULL,                 -- first bill number (digits)
    FAH09 TEXT NOT NULL,                 -- last bill number (digits)
    FAH10 INTEGER NOT NULL,               -- start value
    FAH11 INTEGER NOT NULL,               -- end value
    FAH12 INTEGER NOT NULL CHECK (FAH12 > 0),       -- quantity
    FAH14 INTEGER NOT NULL CHECK (FAH14 >= 0),      -- still in stock
    FAH15 TEXT NOT NULL,                -- stock-in time
    FAH21 TEXT,
    FAH22 INTEGER NOT NULL CHECK (FAH22 BETWEEN 1 AND 20), -- bill number length
    BCE01A INTEGER NOT NULL REFERENCES BCE1 (BCE01),
    BCE03A TEXT NOT NULL,
    BCE01B INTEGER REFERENCES BCE1 (BCE01),
    BCE03B TEXT,
    CHECK (FAH11 >= FAH10),
    CHECK (FAH14 <= FAH12)
) STRICT;
CREATE INDEX FAH1_Kind ON FAH1 (AAK01, FAH15);

-- Issue ranges: a run of bill numbers handed to one cashier.  FAA15 is the
-- last number drawn (empty while none was), FAA17 the bills not yet used.
-- FAA28 holds one '0'/'1' per apply place: registration, outpatient,
-- prepayment, inpatient, member card.  FAA30 is the workstation a shared
-- range (FAA11 = 1) is bound to; FAA16 is 0 in use, 1 used up, 2 taken back.
CREATE TABLE FAA1 (
    FAA01 INTEGER PRIMARY KEY AUTOINCREMENT,
    AAK01 INTEGER NOT NULL REFERENCES AAK1 (AAK01),
    FAA05 TEXT NOT NULL,
    FAA06 TEXT NOT NULL,
    FAA07 TEXT NOT NULL,
    FAA08 INTEGER NOT NULL,
    FAA09 INTEGER NOT NULL,
    FAA10 INTEGER NOT NULL CHECK (FAA10 BETWEEN 1 AND 20),
    FAA11 INTEGER NOT NULL DEFAULT 0 CHECK (FAA11 IN (0, 1)),
    FAA12 TEXT NOT NULL,
    FAA15 TEXT,
    FAA16 INTEGER NOT NULL DEFAULT 0 CHECK (FAA16 IN (0, 1, 2)),
    FAA17 INTEGER NOT NULL CHECK (FAA17 >= 0),
    FAA18 TEXT,
    FAA23 TEXT,
    FAA25 INTEGER NOT NULL DEFAULT 0 CHECK (FAA25 IN (0, 1)),
    FAA28 TEXT NOT NULL CHECK (length(FAA28) = 5 AND replace(replace(FAA28, '0', ''), '1', '') = ''),
    FAA29 TEXT,
    FAA30 INTEGER REFERENCES SysHost (HostId),
    BCE01 INTEGER NOT NULL REFERENCES BCE1 (BCE01),
    BCE03A TEXT NOT NULL,
    BCE01B INTEGER REFERENCES BCE1 (BCE01),
    BCE03B TEXT,
    BCE01C INTEGER REFERENCES BCE1 (BCE01),
    BCE03C TEXT,
    FAH01 INTEGER REFERENCES FAH1 (FAH01),
    CHECK (FAA09 >= FAA08),
    CHECK (length(FAA06) = FAA10 AND length(FAA07) = FAA10),
    CHECK (substr(FAA06, 1, length(FAA05)) = FAA05 AND substr(FAA07, 1, length(FAA05)) = FAA05),
    UNIQUE (AAK01, FAA06)
) STRICT;
CREATE INDEX FAA1_Cashier ON FAA1 (BCE01, AAK01, FAA16);
CREATE INDEX FAA1_Kind ON FAA1 (AAK01, FAA12);

-- Print records: what a printed bill was for.  FAC04 is the settlement or
-- payment line printed, FAC04S its TEXT key when it has no number.
CREATE TABLE FAC1 (
    FAC01 INTEGER PRIMARY KEY AUTOINCREMENT,
    AAK01 INTEGER NOT NULL REFERENCES AAK1 (AAK01),
    FAC02 TEXT,                          -- bill number printed
    FAC03 TEXT,                          -- invoice number TEXT
    FAC04 INTEGER NOT NULL DEFAULT 0,
    FAC04S TEXT,
    FAC05 TEXT,                         -- invoice title
    FAC06 TEXT,                          -- taxpayer id
    FAC07 INTEGER NOT NULL DEFAULT 0,     -- amount printed
    FAC08 TEXT,
    FAC09 TEXT,
    VAA07 INTEGER NOT NULL DEFAULT 0,           -- visit
    FAC10 TEXT NOT NULL,
    BCE01 INTEGER NOT NULL REFERENCES BCE1 (BCE01),
    HostId INTEGER REFERENCES SysHost (HostId)
) STRICT;

-- Bill uses.  FAB04: 1 normal, 2 returned, 3 reprinted under the same number,
-- 4 reprinted under a new number, 5 recovered by a reprint, 6 written off.
CREATE TABLE FAB1 (
    FAB01 INTEGER PRIMARY KEY AUTOINCREMENT,
    FAA01 INTEGER NOT NULL REFERENCES FAA1 (FAA01),
    AAK01 INTEGER NOT NULL REFERENCES AAK1 (AAK01),
    FAB03 TEXT NOT NULL,
    FAB04 INTEGER NOT NULL CHECK (FAB04 BETWEEN 1 AND 6),
    FAB08 TEXT NOT NULL,
    FAB14 TEXT,
    FAC01 INTEGER REFERENCES FAC1 (FAC01),
    BCE01 INTEGER NOT NULL REFERENCES BCE1 (BCE01),
    BCE03 TEXT NOT NULL,
    HostId INTEGER REFERENCES SysHost (HostId)
) STRICT;
-- A number is consumed once: by its first print, a reprint under a new number or a write-off.
CREATE UNIQUE INDEX FAB1_Consumed ON FAB1 (FAA01, FAB03) WHERE FAB04 IN (1, 4, 6);
CREATE INDEX FAB1_Range ON FAB1 (FAA01, FAB04);
CREATE INDEX FAB1_Number ON FAB1 (FAB03);

-- Group-examination and contract units.
CREATE TABLE BAQ1 (
    BAQ01 INTEGER PRIMARY KEY AUTOINCREMENT,
    BAQ02 TEXT NOT NULL UNIQUE,
    BAQ03 TEXT NOT NULL,
    BAQ04 TEXT,                          -- contact
    BAQ05 TEXT                           -- phone
) STRICT;

-- Patients.  VAA07 is the current visit number.
CREATE TABLE VAA1 (
    VAA01 INTEGER PRIMARY KEY AUTOINCREMENT,
    VAA03 TEXT NOT NULL UNIQUE,          -- patient number
    VAA05 TEXT NOT NULL,
    VAA07 INTEGER NOT NULL DEFAULT 0,
    VAA10 INTEGER CHECK (VAA10 BETWEEN 0 AND 150),
    ABW01 TEXT REFERENCES ABW1 (ABW01),
    BAQ01 INTEGER REFERENCES BAQ1 (BAQ01),
    VAA15 TEXT                           -- identity card number
) STRICT;
CREATE INDEX VAA1_Name ON VAA1 (VAA05);

-- Group-examination registrations of a patient with a unit.
CREATE TABLE PEB1 (
    PEB01 INTEGER PRIMARY KEY AUTOINCREMENT,
    VAA01 INTEGER NOT NULL REFERENCES VAA1 (VAA01),
    BAQ01 INTEGER NOT NULL REFERENCES BAQ1 (BAQ01),
    PEB03 TEXT NOT NULL,                -- unit name at registration
    PEB04 TEXT NOT NULL
) STRICT;
CREATE INDEX PEB1_Patient ON PEB1 (VAA01);

-- Remittance ranges: 1 outpatient, 2 inpatient, 3 both.
CREATE TABLE ACF1 (
    ACF01 INTEGER PRIMARY KEY,
    ACF02 TEXT NOT NULL
) STRICT;

-- Payment kind classes ('01' cash, '06' unit account, '11' member card,
-- '42' member points, '98' discount, '99' prepayment, ...).
CREATE TABLE AAO1 (
    AAO01 TEXT PRIMARY KEY,
    AAO02 TEXT NOT NULL
) STRICT;

-- Payment kinds.  BBP06 marks a kind handled by another system, BBP09 > 0
-- asks for a settlement number, BBP12 = 0 makes the number read-only.
CREATE TABLE BBP1 (
    BBP01 INTEGER PRIMARY KEY AUTOINCREMENT,
    BBP02 TEXT NOT NULL UNIQUE,
    AAO01 TEXT NOT NULL REFERENCES AAO1 (AAO01),
    BBP06 INTEGER NOT NULL DEFAULT 0,
    BBP09 INTEGER NOT NULL DEFAULT 0,
    BBP10 INTEGER NOT NULL DEFAULT 0,
    BBP11 INTEGER NOT NULL DEFAULT 0,
    BBP12 INTEGER NOT NULL DEFAULT 0,
    BBP13 INTEGER NOT NULL DEFAULT 0 CHECK (BBP13 IN (0, 1))  -- 1 = no longer in use
) STRICT;

-- Payment kinds offered per scene ('01' registration, '02' collection,
-- '03' inpatient, '04' outpatient); BBS03 = 1 marks the default kind.
CREATE TABLE BBS1 (
    BBS01 TEXT NOT NULL,
    BBP01 INTEGER NOT NULL REFERENCES BBP1 (BBP01),
    BBS03 INTEGER NOT NULL DEFAULT 0 CHECK (BBS03 IN (0, 1)),
    BBS04 INTEGER NOT NULL DEFAULT 0,           -- order
    PRIMARY KEY (BBS01, BBP01)
) STRICT;

-- Fee items (invoice lines) and income items (accounting).
CREATE TABLE ABF1 (
    ABF01 INTEGER PRIMARY KEY AUTOINCREMENT,
    ABF02 TEXT NOT NULL UNIQUE
) STRICT;
CREATE TABLE BAX1 (
    BAX01 INTEGER PRIMARY KEY AUTOINCREMENT,
    BAX02 TEXT NOT NULL UNIQUE,
    BAX03 TEXT NOT NULL,
    ABF01 INTEGER NOT NULL REFERENCES ABF1 (ABF01)
) STRICT;

-- Remittances (hand-ins) of a cashier.
CREATE TABLE FAD1 (
    FAD01 INTEGER PRIMARY KEY AUTOINCREMENT,
    FAD02 TEXT NOT NULL UNIQUE,          -- remittance number
    FAD04 INTEGER NOT NULL REFERENCES BCE1 (BCE01),  -- cashier
    ACF01 INTEGER NOT NULL REFERENCES ACF1 (ACF01),
    BBP01 INTEGER REFERENCES BBP1 (BBP01),
    FAD07 TEXT,                          -- settlement number
    FAD08 INTEGER NOT NULL,               -- total
    FAD09 TEXT,                         -- remark / summary
    FAD10 TEXT NOT NULL,                -- end of the takings remitted
    FAD12 TEXT NOT NULL,
    FAD15 TEXT,                         -- audit time
    FAD16 TEXT NOT NULL,                -- start of the takings remitted
    FAD17 INTEGER NOT NULL DEFAULT 0,     -- loan handed in
    FAD18 INTEGER NOT NULL DEFAULT 0,     -- balance kept for the next period
    BCK01 INTEGER NOT NULL REFERENCES BCK1 (BCK01),
    BCE01A INTEGER NOT NULL REFERENCES BCE1 (BCE01),
    BCE03A TEXT NOT NULL,
    BCE01B INTEGER REFERENCES BCE1 (BCE01),
    BCE03B TEXT,
    CreateDate TEXT NOT NULL,
    CHECK (FAD10 >= FAD16)
) STRICT;
CREATE INDEX FAD1_Cashier ON FAD1 (FAD04, FAD10);

-- Settlements: one charge of a patient (registration, outpatient, inpatient).
-- VAK03 is the bill kind, VAK04 the total, ACF01 the remittance range.
CREATE TABLE VAK1 (
    VAK01 INTEGER PRIMARY KEY AUTOINCREMENT,
    VAK02 TEXT NOT NULL UNIQUE,          -- settlement number
    VAK03 INTEGER NOT NULL REFERENCES AAK1 (AAK01),
    VAA01 INTEGER NOT NULL REFERENCES VAA1 (VAA01),
    VAA07 INTEGER NOT NULL DEFAULT 0,
    VAK04 INTEGER NOT NULL,
    VAK10 TEXT NOT NULL,
    VAK28 INTEGER NOT NULL DEFAULT 0,           -- group number
    PEC01 INTEGER NOT NULL DEFAULT 0,           -- unit number
    ACF01 INTEGER NOT NULL REFERENCES ACF1 (ACF01) CHECK (ACF01 IN (1, 2)),
    BCE01 INTEGER NOT NULL REFERENCES BCE1 (BCE01),
    FAC01 INTEGER REFERENCES FAC1 (FAC01)
) STRICT;
CREATE INDEX VAK1_Cashier ON VAK1 (BCE01, VAK10);

-- Settlement details by income item.
CREATE TABLE VAJ1 (
    VAJ01 INTEGER PRIMARY KEY AUTOINCREMENT,
    VAK01 INTEGER NOT NULL REFERENCES VAK1 (VAK01) ON DELETE CASCADE,
    BAX01 INTEGER NOT NULL REFERENCES BAX1 (BAX01),
    VAJ13 INTEGER NOT NULL
) STRICT;
CREATE INDEX VAJ1_Settlement ON VAJ1 (VAK01);

-- Money lines: how a settlement was paid (VBL02 1), a prepayment (2) or a
-- collection (3).  VBL13 amount, VBL14 kind name, VBL15 kind class code,
-- VBL16 settlement number, VBL17 the remittance that took the line in
-- (NULL or 0 while not remitted), VBL18 time taken, VBL19 settlement time.
CREATE TABLE VBL1 (
    VBL01 INTEGER PRIMARY KEY AUTOINCREMENT,
    VBL02 INTEGER NOT NULL CHECK (VBL02 IN (1, 2, 3)),
    VAK01 INTEGER REFERENCES VAK1 (VAK01),
    VCI01 INTEGER REFERENCES VCI1 (VCI01),
    VAA01 INTEGER REFERENCES VAA1 (VAA01),
    VAA07 INTEGER NOT NULL DEFAULT 0,
    BBP01 INTEGER NOT NULL REFERENCES BBP1 (BBP01),
    VBL13 INTEGER NOT NULL,
    VBL14 TEXT NOT NULL,
    VBL15 TEXT NOT NULL REFERENCES AAO1 (AAO01),
    VBL16 TEXT,
    VBL17 INTEGER,
    VBL18 TEXT NOT NULL,
    VBL19 TEXT NOT NULL,
    ACF01 INTEGER NOT NULL REFERENCES ACF1 (ACF01) CHECK (ACF01 IN (1, 2)),
    BCE01 INTEGER NOT NULL REFERENCES BCE1 (BCE01),
    FAC01 INTEGER REFERENCES FAC1 (FAC01),
    CHECK ((VBL02 = 1) = (VAK01 IS NOT NULL))
) STRICT;
CREATE INDEX VBL1_Cashier ON VBL1 (BCE01, VBL18);
CREATE INDEX VBL1_Settlement ON VBL1 (VAK01);
CREATE INDEX VBL1_Remittance ON VBL1 (VBL17);

-- Loans, carried balances and receipts of a cashier.  FAK04: 1 loan,
-- 2 balance carried from the last period, 3 receipt.  FAD01A is the
-- remittance that settled the record (0 while open).
CREATE TABLE FAK1 (
    FAK01 INTEGER PRIMARY KEY AUTOINCREMENT,
    BCE01A INTEGER NOT NULL REFERENCES BCE1 (BCE01),
    BCE03O TEXT NOT NULL,
    BCK01A INTEGER REFERENCES BCK1 (BCK01),
    FAK04 INTEGER NOT NULL CHECK (FAK04 IN (1, 2, 3)),
    FAK06 INTEGER NOT NULL,
    FAK07 INTEGER NOT NULL DEFAULT 0,
    FAK10 TEXT NOT NULL,
    FAK15 INTEGER NOT NULL DEFAULT 0,
    FAK19 TEXT,
    FAD01A INTEGER NOT NULL DEFAULT 0,
    BCE01 INTEGER NOT NULL REFERENCES BCE1 (BCE01),   -- recorded by
    BCE03 TEXT NOT NULL
) STRICT;
CREATE INDEX FAK1_Borrower ON FAK1 (BCE01A, FAD01A);

-- Receivables: amounts a patient or a unit owes (VDF04) and has paid so far (VDF05).
CREATE TABLE VDF1 (
    VDF01 INTEGER PRIMARY KEY AUTOINCREMENT,
    VAA01 INTEGER REFERENCES VAA1 (VAA01),
    BAQ01 INTEGER REFERENCES BAQ1 (BAQ01),
    VBL01 INTEGER REFERENCES VBL1 (VBL01),      -- the money line that left it owing
    VDF03 TEXT NOT NULL,                 -- type
    VDF04 INTEGER NOT NULL CHECK (VDF04 > 0),
    VDF05 INTEGER NOT NULL DEFAULT 0 CHECK (VDF05 >= 0),
    VDF06 INTEGER NOT NULL DEFAULT 0 CHECK (VDF06 IN (0, 1)),  -- 1 = settled
    VDF07 TEXT NOT NULL,
    BCE01 INTEGER NOT NULL REFERENCES BCE1 (BCE01),
    CHECK (VAA01 IS NOT NULL OR BAQ01 IS NOT NULL)
) STRICT;
CREATE INDEX VDF1_Patient ON VDF1 (VAA01, VDF06);
CREATE INDEX VDF1_Unit ON VDF1 (BAQ01, VDF06);

-- Collections against receivables.  VCI08: 0 recorded, 1 audited, 2 cancelled.
CREATE TABLE VCI1 (
    VCI01 INTEGER PRIMARY KEY AUTOINCREMENT,
    VCI02 TEXT NOT NULL UNIQUE,
    VAA01 INTEGER REFERENCES VAA1 (VAA01),
    BAQ01 INTEGER REFERENCES BAQ1 (BAQ01),
    VCI04 INTEGER NOT NULL,               -- due
    VCI05 INTEGER NOT NULL,               -- paid
    VCI06 TEXT NOT NULL,                -- payer
    VCI07 TEXT,
    VCI08 INTEGER NOT NULL DEFAULT 0 CHECK (VCI08 IN (0, 1, 2)),
    VCI10 TEXT NOT NULL,
    VCI13 TEXT,
    BCE01A INTEGER NOT NULL REFERENCES BCE1 (BCE01),
    BCE03A TEXT NOT NULL,
    BCE01B INTEGER REFERENCES BCE1 (BCE01),
    BCE03B TEXT,
    Expand1 TEXT, Expand2 TEXT, Expand3 TEXT, Expand4 TEXT, Expand5 TEXT,
    Expand6 TEXT, Expand7 TEXT, Expand8 TEXT, Expand9 TEXT, Expand10 TEXT,
    CHECK (VAA01 IS NOT NULL OR BAQ01 IS NOT NULL)
) STRICT;
CREATE INDEX VCI1_Time ON VCI1 (VCI10);

-- The receivable lines a collection settled and what it paid on each.
CREATE TABLE VCK1 (
    VCK01 INTEGER PRIMARY KEY AUTOINCREMENT,
    VCI01 INTEGER NOT NULL REFERENCES VCI1 (VCI01) ON DELETE CASCADE,
    VDF01 INTEGER NOT NULL REFERENCES VDF1 (VDF01),
    VCK04 INTEGER NOT NULL,               -- due when collected
    VCK05 INTEGER NOT NULL CHECK (VCK05 >= 0),  -- paid now
    UNIQUE (VCI01, VDF01)
) STRICT;

-- Every money line of the cashiers with its names: settlements, prepayments
-- and collections.
CREATE VIEW V_VBL_FUll AS
SELECT l.VBL01, l.VBL02,
       CASE l.VBL02 WHEN 1 THEN '结算' WHEN 2 THEN '预交款' ELSE '收款' END AS VBLType,
       l.VAK01, l.VCI01, l.VAA01, p.VAA05, l.VAA07, l.BBP01,
       l.VBL13, l.VBL14, l.VBL15, l.VBL16, l.VBL17, l.VBL18, l.VBL19,
       l.ACF01, l.BCE01, e.BCE02, e.BCE03, e.BCK01, k.VAK02, k.VAK03, l.FAC01
FROM VBL1 l
JOIN BCE1 e ON e.BCE01 = l.BCE01
LEFT JOIN VAA1 p ON p.VAA01 = l.VAA01
LEFT JOIN VAK1 k ON k.VAK01 = l.VAK01;

-- dbo.GetCRMMode and dbo.GetInHosCRMMode read system parameters
-- (9999, 9999, 201 outpatient and 202 inpatient) and dbo.Money turns a
-- stored count of 1/10000 into the amount; on SQLite the connection answers
-- them (see QvFinanceProcedures.cpp).
