SELECT CAST('abc' AS int)
SELECT 1 / 0
INSERT INTO Customers (Name) VALUES (NULL)
INSERT INTO Customers (Name) VALUES ('a name much longer than twenty')
SELECT * FROM NoSuchTable
SELECT NoSuchColumn FROM Customers
