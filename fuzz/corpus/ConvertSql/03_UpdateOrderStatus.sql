CREATE PROCEDURE dbo.UpdateOrderStatus
	@OrderID int,
	@Status varchar(20)
AS
DECLARE @Current varchar(20)
SELECT @Current = Status FROM Orders WHERE OrderID = @OrderID

IF @Current = 'Cancelled'
BEGIN
	SELECT 'Order is cancelled' AS Message
	RETURN
END
ELSE
BEGIN
	UPDATE Orders SET Status = @Status, ChangedOn = GETDATE() WHERE OrderID = @OrderID
	INSERT INTO OrderHistory (OrderID, Status, ChangedOn) VALUES (@OrderID, @Status, GETDATE())
END
SELECT OrderID, Status FROM Orders WHERE OrderID = @OrderID
