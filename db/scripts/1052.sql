-- The stored parameter rows of a user: user id, product, program, parameter number.
SELECT ProductID AS "ProductID", ProgramID AS "ProgramID", ParamNo AS "ParamNo",
       UserID AS "UserID", PName AS "Name", PValue AS "Value", PDescrip AS "Descrip",
       Privilege AS "Privilege", PDefaultValue AS "DefaultValue"
FROM UserParameters
WHERE UserID = %d AND ProductID = %d AND ProgramID = %d AND ParamNo = %d AND Privilege <> 2
