-- Customers: look-up, search, creation and upkeep.

CREATE PROCEDURE dbo.GetCustomer
	@CustomerID int
AS
SELECT CustomerID, Name, City, Email, CreditLimit FROM Customers WHERE CustomerID = @CustomerID
SELECT OrderID, OrderDate, Status FROM Orders WHERE CustomerID = @CustomerID ORDER BY OrderDate
GO

-- @Pattern is a LIKE pattern ('Lin%'); without either argument, all active customers.
CREATE PROCEDURE dbo.FindCustomers
	@Pattern varchar(60) = NULL,
	@City varchar(40) = NULL
AS
IF @Pattern IS NULL AND @City IS NULL
BEGIN
	SELECT CustomerID, Name, City FROM Customers WHERE Active <> 0 ORDER BY Name
	RETURN
END
IF @City IS NULL
	SELECT CustomerID, Name, City FROM Customers WHERE Name LIKE @Pattern ORDER BY Name
ELSE IF @Pattern IS NULL
	SELECT CustomerID, Name, City FROM Customers WHERE City = @City ORDER BY Name
ELSE
	SELECT CustomerID, Name, City FROM Customers WHERE Name LIKE @Pattern AND City = @City ORDER BY Name
GO

CREATE PROCEDURE dbo.AddCustomer
	@Name varchar(60),
	@City varchar(40),
	@Email varchar(80) = NULL,
	@CreditLimit money = 500
AS
DECLARE @NewID INT
IF EXISTS (SELECT CustomerID FROM Customers WHERE Name = @Name AND City = @City)
BEGIN
	SELECT 'A customer of that name already exists there' AS Problem, @City AS City
	RETURN
END
INSERT INTO Customers (Name, City, Email, CreditLimit, Active, CreatedOn)
	VALUES (@Name, @City, @Email, @CreditLimit, 1, GETDATE())
SET @NewID = @@IDENTITY
SELECT CustomerID, Name, City, CreditLimit FROM Customers WHERE CustomerID = @NewID
GO

CREATE PROCEDURE dbo.CustomerBalance
	@CustomerID int
AS
DECLARE @Ordered MONEY
DECLARE @Paid MONEY
SELECT @Ordered = SUM(l.Quantity * l.UnitPrice) FROM OrderLines l INNER JOIN Orders o ON o.OrderID = l.OrderID
	WHERE o.CustomerID = @CustomerID AND o.Status <> 'CANCELLED'
SELECT @Paid = SUM(p.Amount) FROM Payments p INNER JOIN Orders o ON o.OrderID = p.OrderID
	WHERE o.CustomerID = @CustomerID
IF @Ordered IS NULL
	SET @Ordered = 0
IF @Paid IS NULL
	SET @Paid = 0
SELECT @Ordered AS Ordered, @Paid AS Paid, @Ordered - @Paid AS Owing
GO

CREATE PROCEDURE dbo.DeactivateIdleCustomers
	@Since datetime
AS
UPDATE Customers SET Active = 0
	WHERE Active <> 0 AND NOT EXISTS (SELECT OrderID FROM Orders WHERE Orders.CustomerID = Customers.CustomerID AND Orders.OrderDate >= @Since)
SELECT Deactivated = @@ROWCOUNT
GO
