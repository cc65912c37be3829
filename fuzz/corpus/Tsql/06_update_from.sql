UPDATE o SET o.Status = 'HOLD', o.Total = o.Total * 1.1
FROM Orders o INNER JOIN Customers c ON c.CustomerID = o.CustomerID
WHERE c.Active = 0 AND o.Shipped = 0
SELECT @@ROWCOUNT AS Changed
DELETE FROM Orders WHERE Total IS NULL
