CREATE PROCEDURE dbo.CloseMonth
	@Period varchar(7)
AS
DECLARE @Open int
SELECT @Open = COUNT(*) FROM Periods WHERE Period = @Period AND Closed = 0
IF @Open = 0
BEGIN
	SELECT 'Period already closed' AS Message
	RETURN
END

UPDATE Periods SET Closed = 1, ClosedOn = GETDATE() WHERE Period = @Period
UPDATE Invoices SET Locked = 1 WHERE CONVERT(varchar(7), InvoiceDate, 102) = @Period
INSERT INTO AuditLog (Action, Detail, LoggedOn) VALUES ('CloseMonth', 'Closed ' + @Period, GETDATE())
SELECT Period, Closed FROM Periods WHERE Period = @Period
