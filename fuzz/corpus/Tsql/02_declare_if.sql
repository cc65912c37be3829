DECLARE @n int, @name varchar(20)
SET @n = (SELECT COUNT(*) FROM Orders WHERE Status = 'OPEN')
SELECT @name = Name FROM Customers WHERE CustomerID = 1
IF @n > 0
BEGIN
  PRINT 'open orders: ' + CAST(@n AS varchar(10))
  SELECT @name AS Name, @n AS OpenOrders
END
ELSE
  SELECT 'nothing' AS Result
