CREATE PROCEDURE dbo.TransferStock
	@ProductID int,
	@FromWarehouse int,
	@ToWarehouse int,
	@Quantity int
AS
DECLARE @Available int
SELECT @Available = OnHand FROM Stock WHERE ProductID = @ProductID AND WarehouseID = @FromWarehouse
IF @Available < @Quantity
BEGIN
	SELECT 0 AS Moved, @Available AS Available
	RETURN
END
UPDATE Stock SET OnHand = OnHand - @Quantity WHERE ProductID = @ProductID AND WarehouseID = @FromWarehouse
UPDATE Stock SET OnHand = OnHand + @Quantity WHERE ProductID = @ProductID AND WarehouseID = @ToWarehouse
INSERT INTO StockMoves (ProductID, FromWarehouse, ToWarehouse, Quantity, MovedOn)
VALUES (@ProductID, @FromWarehouse, @ToWarehouse, @Quantity, GETDATE())
SELECT @Quantity AS Moved, @Available - @Quantity AS Available
