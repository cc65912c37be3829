CREATE PROCEDURE dbo.OrdersOfCustomer
  @CustomerID int,
  @Since datetime = NULL,
  @Count int OUTPUT
AS
BEGIN
  SET NOCOUNT ON
  IF @Since IS NULL SET @Since = '19000101'
  SELECT @Count = COUNT(*) FROM Orders WHERE CustomerID = @CustomerID AND (OrderDate >= @Since OR OrderDate IS NULL)
  SELECT OrderID, Status, Total FROM Orders WHERE CustomerID = @CustomerID ORDER BY OrderID
  RETURN @Count
END
