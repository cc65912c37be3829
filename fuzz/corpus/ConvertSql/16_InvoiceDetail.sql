CREATE PROCEDURE dbo.InvoiceDetail
	@InvoiceNo varchar(12)
AS
SELECT i.InvoiceNo, CONVERT(varchar, i.InvoiceDate, 101) AS Dated, c.Name, c.City,
	l.LineNo, p.Name AS Product, l.Quantity, l.UnitPrice,
	CAST(l.Quantity * l.UnitPrice AS money) AS LineTotal
FROM Invoices i
	INNER JOIN Customers c ON c.CustomerID = i.CustomerID
	INNER JOIN InvoiceLines l ON l.InvoiceNo = i.InvoiceNo
	INNER JOIN Products p ON p.ProductID = l.ProductID
WHERE i.InvoiceNo = @InvoiceNo
ORDER BY l.LineNo
