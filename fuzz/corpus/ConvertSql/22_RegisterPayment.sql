CREATE PROCEDURE dbo.RegisterPayment
	@InvoiceNo varchar(12),
	@Amount money,
	@Reference varchar(40)
AS
DECLARE @Due money
DECLARE @PaymentID int
SELECT @Due = Amount - PaidAmount FROM Invoices WHERE InvoiceNo = @InvoiceNo

IF @Due IS NULL
BEGIN
	SELECT 'Unknown invoice' AS Message
	RETURN
END
IF @Amount > @Due
	SET @Amount = @Due

INSERT INTO Payments (InvoiceNo, Amount, Reference, PaidOn) VALUES (@InvoiceNo, @Amount, @Reference, GETDATE())
SET @PaymentID = @@IDENTITY
UPDATE Invoices SET PaidAmount = PaidAmount + @Amount WHERE InvoiceNo = @InvoiceNo
SELECT @PaymentID AS PaymentID, @Due - @Amount AS StillDue
