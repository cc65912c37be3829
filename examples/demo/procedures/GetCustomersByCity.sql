CREATE PROCEDURE dbo.GetCustomersByCity
  @City varchar(30)
AS
SELECT CustomerID, Name, CreditLimit FROM Customers WHERE City = @City ORDER BY Name
