CREATE PROCEDURE dbo.LateShipments
	@Warehouse int
AS
SELECT s.ShipmentID, o.OrderID, c.Name AS Customer,
	CONVERT(varchar(10), o.PromisedOn, 101) AS Promised,
	DATEDIFF(dd, o.PromisedOn, s.ShippedOn) AS DaysLate
FROM Shipments s
	INNER JOIN Orders o ON o.OrderID = s.OrderID
	INNER JOIN Customers c ON c.CustomerID = o.CustomerID
WHERE s.WarehouseID = @Warehouse
	AND s.ShippedOn > o.PromisedOn
	AND o.OrderID IN (SELECT l.OrderID FROM OrderLines l INNER JOIN Products p ON p.ProductID = l.ProductID INNER JOIN Categories k ON k.CategoryID = p.CategoryID WHERE k.Fragile = 1)
ORDER BY DaysLate DESC
