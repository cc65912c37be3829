-- Reports over orders and payments.

CREATE PROCEDURE dbo.SalesByCustomer
	@From datetime,
	@To datetime
AS
SELECT c.Name, COUNT(DISTINCT o.OrderID) AS Orders, SUM(l.Quantity * l.UnitPrice) AS Sales
	FROM Customers c
	INNER JOIN Orders o ON o.CustomerID = c.CustomerID
	INNER JOIN OrderLines l ON l.OrderID = o.OrderID
	WHERE o.OrderDate >= @From AND o.OrderDate < @To AND o.Status <> 'CANCELLED'
	GROUP BY c.Name
	ORDER BY c.Name
GO

CREATE PROCEDURE dbo.TopProducts
AS
SELECT TOP 3 p.Code, p.Name, SUM(l.Quantity) AS Sold
	FROM Products p INNER JOIN OrderLines l ON l.ProductID = p.ProductID
	GROUP BY p.Code, p.Name
	ORDER BY SUM(l.Quantity) DESC
GO

CREATE PROCEDURE dbo.UnpaidOrders
AS
SELECT o.OrderID, c.Name, o.Status,
	(SELECT SUM(l.Quantity * l.UnitPrice) FROM OrderLines l WHERE l.OrderID = o.OrderID) AS Total,
	(SELECT SUM(p.Amount) FROM Payments p WHERE p.OrderID = o.OrderID) AS Paid
	FROM Orders o INNER JOIN Customers c ON c.CustomerID = o.CustomerID
	WHERE o.Status = 'NEW'
	ORDER BY o.OrderID
GO

CREATE PROCEDURE dbo.CityTotals
AS
SELECT t.City, COUNT(*) AS Customers, SUM(t.CreditLimit) AS Credit
	FROM (SELECT City, CreditLimit FROM Customers WHERE Active <> 0) t
	GROUP BY t.City
	ORDER BY t.City
GO
