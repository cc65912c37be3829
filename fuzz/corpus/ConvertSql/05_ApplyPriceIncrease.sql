CREATE PROCEDURE dbo.ApplyPriceIncrease
	@SupplierID int,
	@Percent money
AS
UPDATE Products
SET UnitPrice = Products.UnitPrice * (1 + @Percent / 100)
FROM Products
	INNER JOIN Suppliers ON Suppliers.SupplierID = Products.SupplierID
WHERE Suppliers.SupplierID = @SupplierID AND Products.Discontinued = 0

SELECT ProductID, Name, UnitPrice FROM Products WHERE SupplierID = @SupplierID
