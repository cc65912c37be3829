-- Products and stock.

CREATE PROCEDURE dbo.GetProduct
	@Code varchar(12)
AS
SELECT ProductID, Code, Name, UnitPrice, Stock FROM Products WHERE Code = @Code
GO

CREATE PROCEDURE dbo.RestockProduct
	@Code varchar(12),
	@Quantity int,
	@Reason varchar(40) = 'Delivery'
AS
DECLARE @ProductID INT
SELECT @ProductID = ProductID FROM Products WHERE Code = @Code
IF @ProductID IS NULL
BEGIN
	SELECT 'Unknown product' AS Problem, @Code AS Code
	RETURN
END
UPDATE Products SET Stock = Stock + @Quantity WHERE ProductID = @ProductID
INSERT INTO StockMoves (ProductID, MovedOn, Quantity, Reason) VALUES (@ProductID, GETDATE(), @Quantity, @Reason)
SELECT Code, Name, Stock FROM Products WHERE ProductID = @ProductID
GO

CREATE PROCEDURE dbo.LowStockReport
	@Extra int = 0
AS
SELECT Code, Name, Stock, ReorderLevel, ReorderLevel - Stock AS Missing
	FROM Products WHERE Discontinued = 0 AND Stock < ReorderLevel + @Extra ORDER BY Code
GO

CREATE PROCEDURE dbo.ChangePrice
	@Code varchar(12),
	@Percent int
AS
DECLARE @Old MONEY
SELECT @Old = UnitPrice FROM Products WHERE Code = @Code
IF @Old IS NULL
BEGIN
	SELECT 'Unknown product' AS Problem, @Code AS Code
	RETURN
END
UPDATE Products SET UnitPrice = ROUND(UnitPrice * (100 + @Percent) / 100, 2) WHERE Code = @Code
SELECT Code, @Old AS OldPrice, UnitPrice AS NewPrice FROM Products WHERE Code = @Code
GO

CREATE PROCEDURE dbo.RenameCodePrefix
	@OldPrefix varchar(8),
	@NewPrefix varchar(8),
	@Pattern varchar(9)
AS
UPDATE Products SET Code = REPLACE(Code, @OldPrefix, @NewPrefix) WHERE Code LIKE @Pattern
SELECT Code, Name FROM Products ORDER BY Code
GO
