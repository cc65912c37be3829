-- Orders: taking an order, its lines, payment, shipping and cancelling.

CREATE PROCEDURE dbo.PlaceOrder
	@CustomerID int,
	@ShipCity varchar(40) = NULL,
	@Notes varchar(1000) = NULL
AS
DECLARE @Active INT
DECLARE @OrderID INT
SELECT @Active = Active FROM Customers WHERE CustomerID = @CustomerID
IF @Active IS NULL
BEGIN
	SELECT 'No such customer' AS Problem
	RETURN
END
IF @Active = 0
BEGIN
	SELECT 'The customer is not active' AS Problem
	RETURN
END
IF @ShipCity IS NULL
	SELECT @ShipCity = City FROM Customers WHERE CustomerID = @CustomerID
INSERT INTO Orders (CustomerID, OrderDate, Status, ShipCity, Notes)
	VALUES (@CustomerID, GETDATE(), 'NEW', @ShipCity, @Notes)
SET @OrderID = @@IDENTITY
SELECT OrderID, CustomerID, Status, ShipCity FROM Orders WHERE OrderID = @OrderID
GO

CREATE PROCEDURE dbo.AddOrderLine
	@OrderID int,
	@Code varchar(12),
	@Quantity int
AS
DECLARE @ProductID INT
DECLARE @Price MONEY
DECLARE @Stock INT
SELECT @ProductID = ProductID, @Price = UnitPrice, @Stock = Stock FROM Products WHERE Code = @Code AND Discontinued = 0
IF @ProductID IS NULL
BEGIN
	SELECT 'Unknown or discontinued product' AS Problem, @Code AS Code
	RETURN
END
IF NOT EXISTS (SELECT OrderID FROM Orders WHERE OrderID = @OrderID AND Status = 'NEW')
BEGIN
	SELECT 'Lines can only be added to a new order' AS Problem
	RETURN
END
IF @Stock < @Quantity
BEGIN
	SELECT 'Not enough in stock' AS Problem, @Stock AS InStock
	RETURN
END
INSERT INTO OrderLines (OrderID, ProductID, Quantity, UnitPrice) VALUES (@OrderID, @ProductID, @Quantity, @Price)
UPDATE Products SET Stock = Stock - @Quantity WHERE ProductID = @ProductID
INSERT INTO StockMoves (ProductID, MovedOn, Quantity, Reason)
	VALUES (@ProductID, GETDATE(), 0 - @Quantity, 'Order')
SELECT l.LineID, p.Code, l.Quantity, l.UnitPrice, l.Quantity * l.UnitPrice AS Amount
	FROM OrderLines l INNER JOIN Products p ON p.ProductID = l.ProductID WHERE l.OrderID = @OrderID ORDER BY l.LineID
GO

CREATE PROCEDURE dbo.GetOrder
	@OrderID int
AS
SELECT o.OrderID, o.OrderDate, o.Status, c.Name AS Customer, o.ShipCity, o.Notes
	FROM Orders o INNER JOIN Customers c ON c.CustomerID = o.CustomerID WHERE o.OrderID = @OrderID
SELECT p.Code, p.Name, l.Quantity, l.UnitPrice, l.Quantity * l.UnitPrice AS Amount
	FROM OrderLines l INNER JOIN Products p ON p.ProductID = l.ProductID WHERE l.OrderID = @OrderID ORDER BY p.Code
SELECT SUM(Quantity * UnitPrice) AS Total, COUNT(*) AS Lines FROM OrderLines WHERE OrderID = @OrderID
GO

CREATE PROCEDURE dbo.RecordPayment
	@OrderID int,
	@Amount money,
	@Method varchar(20) = 'CARD'
AS
DECLARE @Total MONEY
DECLARE @Paid MONEY
IF @Amount <= 0
BEGIN
	SELECT 'A payment must be positive' AS Problem
	RETURN
END
INSERT INTO Payments (OrderID, PaidOn, Amount, Method) VALUES (@OrderID, GETDATE(), @Amount, @Method)
SELECT @Total = SUM(Quantity * UnitPrice) FROM OrderLines WHERE OrderID = @OrderID
SELECT @Paid = SUM(Amount) FROM Payments WHERE OrderID = @OrderID
IF @Paid >= @Total
	UPDATE Orders SET Status = 'PAID' WHERE OrderID = @OrderID AND Status = 'NEW'
SELECT OrderID, Status, @Total AS Total, @Paid AS Paid FROM Orders WHERE OrderID = @OrderID
GO

CREATE PROCEDURE dbo.ShipOrder
	@OrderID int
AS
UPDATE Orders SET Status = 'SHIPPED' WHERE OrderID = @OrderID AND Status = 'PAID'
IF @@ROWCOUNT = 0
	SELECT 'Only a paid order can be shipped' AS Problem
ELSE
	SELECT OrderID, Status, ShipCity FROM Orders WHERE OrderID = @OrderID
GO

CREATE PROCEDURE dbo.CancelOrder
	@OrderID int
AS
IF NOT EXISTS (SELECT OrderID FROM Orders WHERE OrderID = @OrderID AND Status IN ('NEW', 'PAID'))
BEGIN
	SELECT 'Only a new or paid order can be cancelled' AS Problem
	RETURN
END
UPDATE Products SET Stock = Stock + (SELECT SUM(l.Quantity) FROM OrderLines l WHERE l.ProductID = Products.ProductID AND l.OrderID = @OrderID)
	WHERE ProductID IN (SELECT ProductID FROM OrderLines WHERE OrderID = @OrderID)
INSERT INTO StockMoves (ProductID, MovedOn, Quantity, Reason)
	SELECT ProductID, GETDATE(), Quantity, 'Cancelled order' FROM OrderLines WHERE OrderID = @OrderID
UPDATE Orders SET Status = 'CANCELLED' WHERE OrderID = @OrderID
SELECT OrderID, Status FROM Orders WHERE OrderID = @OrderID
GO

CREATE PROCEDURE dbo.OrderHistory
	@CustomerID int,
	@Status varchar(12) = NULL
AS
IF @Status IS NULL
	SELECT OrderID, OrderDate, Status, ShipCity FROM Orders WHERE CustomerID = @CustomerID ORDER BY OrderID
ELSE
	SELECT OrderID, OrderDate, Status, ShipCity FROM Orders WHERE CustomerID = @CustomerID AND Status = @Status ORDER BY OrderID
GO
