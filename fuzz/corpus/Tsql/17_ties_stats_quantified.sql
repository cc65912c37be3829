SELECT TOP (2) WITH TIES CustomerID, Total FROM Orders ORDER BY Total DESC
SELECT TOP 50 PERCENT WITH TIES Status FROM Orders ORDER BY Status, 1
SELECT CustomerID, STDEV(Total), VARP(DISTINCT Total), VAR(Total) OVER (PARTITION BY Status) FROM Orders GROUP BY CustomerID, Status, Total
SELECT Name FROM Customers c WHERE c.CustomerID = ANY (SELECT CustomerID FROM Orders)
  AND 100 > ALL (SELECT o.Total FROM Orders o WHERE o.CustomerID = c.CustomerID) OR c.CustomerID <> SOME (SELECT NULL)
