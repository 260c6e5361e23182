-- Sets the nature of a range: new nature, range id.
UPDATE FAA1 SET FAA25 = %d WHERE FAA01 = %d
