SELECT OrderID, CustomerID, Total,
       ROW_NUMBER() OVER (PARTITION BY CustomerID ORDER BY OrderDate DESC) AS Rn,
       RANK() OVER (ORDER BY Total DESC) AS Rk,
       SUM(Total) OVER (PARTITION BY CustomerID) AS CustTotal,
       LAG(Total, 1, 0) OVER (ORDER BY OrderID) AS Prev
FROM Orders
