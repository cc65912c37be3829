CREATE PROCEDURE dbo.CleanPhoneNumbers
AS
UPDATE Customers SET Phone = REPLACE(REPLACE(Phone, '(', ''), ')', '') WHERE Phone IS NOT NULL
UPDATE Customers SET Phone = REPLACE(Phone, ' ', '-') WHERE CHARINDEX(' ', Phone) > 0
SELECT CustomerID, Phone FROM Customers WHERE Phone IS NOT NULL ORDER BY CustomerID
