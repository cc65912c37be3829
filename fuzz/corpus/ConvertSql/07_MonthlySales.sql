CREATE PROCEDURE dbo.MonthlySales
	@Year int
AS
SELECT DATEPART(mm, o.OrderDate) AS SalesMonth,
	COUNT(DISTINCT o.OrderID) AS Orders,
	SUM(CAST(l.Quantity AS money) * l.UnitPrice) AS Revenue
FROM Orders o
	INNER JOIN OrderLines l ON l.OrderID = o.OrderID
	INNER JOIN Products p ON p.ProductID = l.ProductID
WHERE DATEPART(yyyy, o.OrderDate) = @Year AND o.Status <> 'Cancelled'
GROUP BY DATEPART(mm, o.OrderDate)
HAVING SUM(l.Quantity) > 0
ORDER BY 1
