WITH Totals AS (
  SELECT CustomerID, SUM(Total) AS Spent, COUNT(*) AS N
  FROM Orders
  GROUP BY CustomerID
), Nums (n) AS (
  SELECT 1 UNION ALL SELECT n + 1 FROM Nums WHERE n < 5
)
SELECT c.Name, t.Spent, t.N, (SELECT MAX(n) FROM Nums) AS MaxN
FROM Customers c LEFT JOIN Totals t ON t.CustomerID = c.CustomerID
