CREATE PROCEDURE dbo.OrderSummaryByStatus
	@CustomerID int
AS
DECLARE @Name varchar(60)
SELECT @Name = Name FROM Customers WHERE CustomerID = @CustomerID
IF @Name IS NULL
BEGIN
	SELECT 'Unknown customer' AS Message
	RETURN
END
SELECT @Name AS Customer
SELECT o.Status, COUNT(*) AS Orders, SUM(o.Total) AS Total
FROM Orders o
WHERE o.CustomerID = @CustomerID
GROUP BY o.Status
ORDER BY o.Status
