CREATE PROCEDURE dbo.EmployeeSalesRanking
	@FromDate varchar(10),
	@ToDate varchar(10)
AS
SELECT e.EmployeeID, e.LastName + ', ' + e.FirstName AS Employee,
	COUNT(o.OrderID) AS Orders, SUM(o.Total) AS Sales
FROM Employees e
	INNER JOIN Orders o ON o.EmployeeID = e.EmployeeID
	INNER JOIN Customers c ON c.CustomerID = o.CustomerID
WHERE o.OrderDate BETWEEN CONVERT(datetime, @FromDate, 101) AND CONVERT(datetime, @ToDate, 101)
GROUP BY e.EmployeeID, e.LastName, e.FirstName
ORDER BY SUM(o.Total) DESC
