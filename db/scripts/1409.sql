-- The last batch of a receiver: the number of ranges issued to the receiver.
SELECT COUNT(*) AS "LastBatch" FROM FAA1 WHERE BCE01 = %d
