SELECT c.City, COUNT(DISTINCT o.OrderID) AS N, AVG(o.Total) AS AvgTotal, MIN(o.OrderDate) AS FirstOrder
FROM Customers c
  LEFT OUTER JOIN Orders o ON o.CustomerID = c.CustomerID
  CROSS JOIN (SELECT 1 AS one) x
GROUP BY c.City
HAVING COUNT(*) >= 1
ORDER BY 2 DESC, c.City
SELECT TOP 2 * FROM Orders WHERE CustomerID IN (SELECT CustomerID FROM Customers WHERE Name LIKE 'A%') AND EXISTS (SELECT 1 FROM Customers)
SELECT DISTINCT Status FROM Orders UNION SELECT 'X' EXCEPT SELECT 'NEW' INTERSECT SELECT Status FROM Orders
