CREATE PROCEDURE dbo.SupplierPerformance
	@Year int
AS
/* Average delivery delay per supplier:
   late deliveries count against the supplier */
SELECT s.SupplierID, s.Name,
	COUNT(po.PurchaseOrderID) AS Deliveries,
	AVG(DATEDIFF(dd, po.ExpectedOn, po.ReceivedOn)) AS AvgDelay
FROM Suppliers s
	INNER JOIN PurchaseOrders po ON po.SupplierID = s.SupplierID
	INNER JOIN Warehouses w ON w.WarehouseID = po.WarehouseID
WHERE DATEPART(yyyy, po.ReceivedOn) = @Year AND po.ReceivedOn IS NOT NULL
GROUP BY s.SupplierID, s.Name
ORDER BY 4 DESC
