CREATE PROCEDURE dbo.OverdueInvoices
	@AsOf datetime
AS
-- Invoices not fully paid, with the days past their due date
SELECT i.InvoiceNo, c.Name AS Customer, i.DueDate,
	DATEDIFF(dd, i.DueDate, @AsOf) AS DaysOverdue,
	i.Amount - i.PaidAmount AS Outstanding
FROM Invoices i
	INNER JOIN Customers c ON c.CustomerID = i.CustomerID
	LEFT OUTER JOIN Payments p ON p.InvoiceNo = i.InvoiceNo
WHERE i.DueDate < @AsOf AND i.Amount > i.PaidAmount
ORDER BY DATEDIFF(dd, i.DueDate, @AsOf) DESC
