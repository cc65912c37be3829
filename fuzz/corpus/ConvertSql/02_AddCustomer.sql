CREATE PROCEDURE dbo.AddCustomer
	@Name varchar(60),
	@City varchar(40),
	@Email varchar(80)
AS
DECLARE @Existing int
DECLARE @NewID int

SELECT @Existing = COUNT(*) FROM Customers WHERE UPPER(Name) = UPPER(@Name) AND City = @City
IF @Existing > 0
BEGIN
	SELECT -1 AS CustomerID
	RETURN
END

INSERT INTO Customers (Name, City, Email, CreatedOn, IsActive)
VALUES (@Name, @City, LOWER(@Email), GETDATE(), 1)

SET @NewID = @@IDENTITY
SELECT @NewID AS CustomerID
