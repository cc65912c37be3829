CREATE PROCEDURE dbo.RecentActivity
	@Days int
AS
SELECT 'Order' AS Kind, o.OrderID AS Ref, o.OrderDate AS Happened, c.Name
FROM Orders o INNER JOIN Customers c ON c.CustomerID = o.CustomerID
WHERE DATEDIFF(d, o.OrderDate, GETDATE()) <= @Days
UNION ALL
SELECT 'Payment' AS Kind, p.PaymentID AS Ref, p.PaidOn AS Happened, c.Name
FROM Payments p INNER JOIN Invoices i ON i.InvoiceNo = p.InvoiceNo INNER JOIN Customers c ON c.CustomerID = i.CustomerID
WHERE DATEDIFF(d, p.PaidOn, GETDATE()) <= @Days
