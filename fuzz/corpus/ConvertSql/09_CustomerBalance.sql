CREATE PROCEDURE dbo.CustomerBalance
	@CustomerID int
AS
DECLARE @Invoiced money, @Paid money

SELECT @Invoiced = SUM(Amount) FROM Invoices WHERE CustomerID = @CustomerID
SELECT @Paid = SUM(p.Amount) FROM Payments p INNER JOIN Invoices i ON i.InvoiceNo = p.InvoiceNo WHERE i.CustomerID = @CustomerID

IF @Invoiced IS NULL
	SET @Invoiced = 0
IF @Paid IS NULL
	SET @Paid = 0

SELECT @CustomerID AS CustomerID, @Invoiced AS Invoiced, @Paid AS Paid, @Invoiced - @Paid AS Balance
