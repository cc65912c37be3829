CREATE PROCEDURE dbo.CreateInvoiceFromOrder
	@OrderID int,
	@InvoiceNo varchar(12)
AS
DECLARE @Customer int, @Total money
SELECT @Customer = CustomerID FROM Orders WHERE OrderID = @OrderID
SELECT @Total = SUM(Quantity * UnitPrice) FROM OrderLines WHERE OrderID = @OrderID

IF @Total IS NULL
BEGIN
	SELECT 'Order has no lines' AS Message
	RETURN
END

INSERT INTO Invoices (InvoiceNo, CustomerID, InvoiceDate, DueDate, Amount, PaidAmount, Locked)
VALUES (@InvoiceNo, @Customer, GETDATE(), DATEADD(d, 30, GETDATE()), @Total, 0, 0)

INSERT INTO InvoiceLines (InvoiceNo, LineNo, ProductID, Quantity, UnitPrice)
SELECT @InvoiceNo, LineNo, ProductID, Quantity, UnitPrice FROM OrderLines WHERE OrderID = @OrderID

UPDATE Orders SET Status = 'Invoiced' WHERE OrderID = @OrderID
SELECT InvoiceNo, Amount FROM Invoices WHERE InvoiceNo = @InvoiceNo
