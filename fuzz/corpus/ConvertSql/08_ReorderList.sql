CREATE PROCEDURE dbo.ReorderList
AS
SELECT p.ProductID, p.Name, s.Name AS Supplier, st.OnHand, p.ReorderLevel,
	p.ReorderLevel * 2 - st.OnHand AS SuggestedQty
FROM Products p
	INNER JOIN Stock st ON st.ProductID = p.ProductID
	LEFT JOIN Suppliers s ON s.SupplierID = p.SupplierID
WHERE st.OnHand < p.ReorderLevel
	AND p.Discontinued = 0
ORDER BY s.Name, p.Name
