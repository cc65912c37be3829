CREATE PROCEDURE dbo.ShipOrder @OrderID int, @Result varchar(40) = NULL OUTPUT
AS
SET NOCOUNT ON
DECLARE @status varchar(12)
SELECT @status = Status FROM Orders WHERE OrderID = @OrderID
IF @@ROWCOUNT = 0
BEGIN
  SET @Result = 'missing'
  RETURN -1
END
IF @status = 'SHIPPED'
  BEGIN
    SELECT @Result = 'already ' + LOWER(@status)
    RETURN 1
  END
ELSE
  UPDATE Orders SET Status = 'SHIPPED', Shipped = 1, OrderDate = COALESCE(OrderDate, CURRENT_TIMESTAMP) WHERE OrderID = @OrderID
BEGIN TRY
  SELECT 1/0
END TRY
BEGIN CATCH
  SELECT ERROR_NUMBER(), ERROR_MESSAGE()
END CATCH
RETURN 0
