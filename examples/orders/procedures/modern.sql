-- Procedures written the way SQL Server developers write them today:
-- BEGIN ... END bodies, SET NOCOUNT ON, semicolons, CASE, ISNULL, date
-- functions, N'' literals, common table expressions and window functions.
-- They run on the T-SQL engine only.

CREATE PROCEDURE dbo.CustomerSummary
    @CustomerID int
AS
BEGIN
    SET NOCOUNT ON;

    SELECT c.Name,
           ISNULL(c.City, N'(unknown)') AS City,
           COUNT(o.OrderID) AS Orders,
           CASE WHEN COUNT(o.OrderID) = 0 THEN 'new'
                WHEN SUM(CASE WHEN o.Status = 'PAID' THEN 1 ELSE 0 END) > 0 THEN 'paying'
                ELSE 'regular'
           END AS Kind
    FROM Customers AS c
    LEFT JOIN Orders AS o ON o.CustomerID = c.CustomerID
    WHERE c.CustomerID = @CustomerID
    GROUP BY c.Name, c.City;
END
GO

CREATE PROCEDURE dbo.OrderAging
    @AsOf datetime,
    @MinDays int = 0
AS
BEGIN
    SET NOCOUNT ON;

    SELECT OrderID, Status, DATEDIFF(day, OrderDate, @AsOf) AS AgeDays
    FROM Orders
    WHERE Status IN ('NEW', 'PAID')
      AND DATEDIFF(day, OrderDate, @AsOf) >= @MinDays
    ORDER BY AgeDays DESC;
END
GO

CREATE PROCEDURE dbo.ProductRanking
    @Top int = 3
AS
BEGIN
    SET NOCOUNT ON;

    WITH Sold AS (
        SELECT p.Code, p.Name,
               SUM(l.Quantity) AS Units,
               SUM(l.Quantity * l.UnitPrice) AS Revenue
        FROM OrderLines AS l
        JOIN Products AS p ON p.ProductID = l.ProductID
        GROUP BY p.Code, p.Name
    )
    SELECT TOP (@Top)
           RANK() OVER (ORDER BY Revenue DESC) AS Rank,
           Code, Name, Units,
           CAST(Revenue AS decimal(10, 2)) AS Revenue
    FROM Sold
    ORDER BY Revenue DESC;
END
GO

CREATE PROCEDURE dbo.MonthlyRevenue
AS
BEGIN
    SET NOCOUNT ON;

    SELECT YEAR(o.OrderDate) AS [Year],
           MONTH(o.OrderDate) AS [Month],
           DATENAME(month, o.OrderDate) AS MonthName,
           CONVERT(varchar(10), MIN(o.OrderDate), 101) AS FirstOrder,
           SUM(l.Quantity * l.UnitPrice) AS Revenue
    FROM Orders AS o
    INNER JOIN OrderLines AS l ON l.OrderID = o.OrderID
    GROUP BY YEAR(o.OrderDate), MONTH(o.OrderDate), DATENAME(month, o.OrderDate)
    ORDER BY [Year], [Month];
END
GO

CREATE PROCEDURE dbo.AddOrderNote
    @OrderID int,
    @Note nvarchar(200)
AS
BEGIN
    SET NOCOUNT ON;

    IF NOT EXISTS (SELECT 1 FROM Orders WHERE OrderID = @OrderID)
    BEGIN
        SELECT N'No such order' AS Message;
        RETURN 1;
    END;

    UPDATE Orders
       SET Notes = CASE WHEN Notes IS NULL OR LTRIM(RTRIM(Notes)) = '' THEN @Note
                        ELSE Notes + N'; ' + @Note
                   END
     WHERE OrderID = @OrderID;

    SELECT OrderID, Notes FROM Orders WHERE OrderID = @OrderID;
    RETURN 0;
END
GO
