CREATE PROCEDURE dbo.AddOrder
  @CustomerID int,
  @Total money
AS
INSERT INTO Orders (CustomerID, OrderDate, Status, Total) VALUES (@CustomerID, GETDATE(), 'OPEN', @Total)
SELECT @@IDENTITY AS NewOrderID
SELECT COUNT(*) AS OpenOrders FROM Orders WHERE CustomerID = @CustomerID AND Status = 'OPEN'
