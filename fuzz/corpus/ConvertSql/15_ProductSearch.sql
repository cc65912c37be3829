CREATE PROCEDURE dbo.ProductSearch
	@Text varchar(40),
	@CategoryID int
AS
IF @CategoryID = 0
	SELECT p.ProductID, p.Name, c.Name AS Category, p.UnitPrice
	FROM Products p INNER JOIN Categories c ON c.CategoryID = p.CategoryID
	WHERE CHARINDEX(UPPER(@Text), UPPER(p.Name)) > 0
	ORDER BY p.Name
ELSE
	SELECT p.ProductID, p.Name, c.Name AS Category, p.UnitPrice
	FROM Products p INNER JOIN Categories c ON c.CategoryID = p.CategoryID
	WHERE p.CategoryID = @CategoryID AND CHARINDEX(UPPER(@Text), UPPER(p.Name)) > 0
	ORDER BY p.Name
