CREATE PROCEDURE dbo.GetCustomerOrders
	@CustomerID int,
	@FromDate datetime
AS
/* Orders of one customer since a date, newest first, with their line totals */
SELECT o.OrderID, o.OrderDate, o.Status, SUM(l.Quantity * l.UnitPrice) AS OrderTotal
FROM dbo.Orders o
	INNER JOIN dbo.OrderLines l ON l.OrderID = o.OrderID
	INNER JOIN dbo.Customers c ON c.CustomerID = o.CustomerID
WHERE o.CustomerID = @CustomerID
	AND o.OrderDate >= @FromDate
GROUP BY o.OrderID, o.OrderDate, o.Status
ORDER BY o.OrderDate DESC
