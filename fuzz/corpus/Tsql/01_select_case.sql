SELECT c.CustomerID, c.Name,
       CASE WHEN c.CreditLimit IS NULL THEN 'none'
            WHEN c.CreditLimit > 1000 THEN 'high'
            ELSE 'low' END AS Band,
       ISNULL(c.City, 'unknown') AS City
FROM Customers c
WHERE c.Active <> 0
ORDER BY c.Name
