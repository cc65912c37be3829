CREATE PROCEDURE Report
AS
  CREATE TABLE #t (id int PRIMARY KEY, label nvarchar(30) NULL, amount money)
  INSERT INTO #t (id, label, amount) SELECT CustomerID, UPPER(Name), CreditLimit FROM Customers
  UPDATE #t SET label = LEFT(label, 2) + '...' WHERE LEN(label) > 2
  SELECT id, label, amount, STR(amount, 10, 2) AS txt FROM #t ORDER BY amount DESC
  DROP TABLE #t
GO
