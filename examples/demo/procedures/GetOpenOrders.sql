CREATE PROCEDURE dbo.GetOpenOrders
  @CustomerID int
AS
DECLARE @Count int
SELECT @Count = COUNT(*) FROM Orders WHERE CustomerID = @CustomerID AND Status = 'OPEN'
IF @Count > 0
BEGIN
  SELECT o.OrderID, c.Name, o.OrderDate, o.Total
  FROM Orders o INNER JOIN Customers c ON c.CustomerID = o.CustomerID
  WHERE o.CustomerID = @CustomerID AND o.Status = 'OPEN'
END
ELSE
BEGIN
  SELECT 'No open orders' AS Message
END
