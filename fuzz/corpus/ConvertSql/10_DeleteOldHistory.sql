CREATE PROCEDURE dbo.DeleteOldHistory
	@KeepDays int
AS
DELETE OrderHistory WHERE DATEDIFF(d, ChangedOn, GETDATE()) > @KeepDays
DELETE AuditLog WHERE DATEDIFF(dd, LoggedOn, GETDATE()) > @KeepDays
SELECT @@ROWCOUNT AS Removed
