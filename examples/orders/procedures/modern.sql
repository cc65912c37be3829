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

-- An order placed in one transaction: the wanted lines wait in a temporary
-- table, a failure anywhere undoes all of it in the CATCH block, and the new
-- order's number comes back in an OUTPUT parameter.
CREATE PROCEDURE dbo.SubmitOrder
    @CustomerID int,
    @Code1 varchar(12),
    @Quantity1 int,
    @Code2 varchar(12) = NULL,
    @Quantity2 int = NULL,
    @OrderID int = NULL OUTPUT
AS
BEGIN
    SET NOCOUNT ON;

    CREATE TABLE #Wanted (Code varchar(12) NOT NULL, Quantity int NOT NULL);
    INSERT INTO #Wanted (Code, Quantity) VALUES (@Code1, @Quantity1);
    IF @Code2 IS NOT NULL
        INSERT INTO #Wanted (Code, Quantity) VALUES (@Code2, @Quantity2);

    BEGIN TRY
        BEGIN TRANSACTION;

        INSERT INTO Orders (CustomerID, OrderDate, Status) VALUES (@CustomerID, GETDATE(), 'NEW');
        SET @OrderID = SCOPE_IDENTITY();

        INSERT INTO OrderLines (OrderID, ProductID, Quantity, UnitPrice)
        SELECT @OrderID, p.ProductID, w.Quantity, p.UnitPrice
        FROM #Wanted AS w
        INNER JOIN Products AS p ON p.Code = w.Code;
        IF @@ROWCOUNT <> (SELECT COUNT(*) FROM #Wanted)
            RAISERROR('Unknown product code in the order of customer %d', 16, 1, @CustomerID);

        UPDATE p SET p.Stock = p.Stock - w.Quantity
        FROM Products AS p
        INNER JOIN #Wanted AS w ON w.Code = p.Code;
        IF EXISTS (SELECT 1 FROM Products WHERE Stock < 0)
            THROW 50001, N'Not enough stock for this order', 1;

        COMMIT TRANSACTION;
        SELECT @OrderID AS OrderID, SUM(Quantity * UnitPrice) AS Total
        FROM OrderLines WHERE OrderID = @OrderID;
        RETURN 0;
    END TRY
    BEGIN CATCH
        IF @@TRANCOUNT > 0
            ROLLBACK TRANSACTION;
        SET @OrderID = NULL;
        SELECT ERROR_NUMBER() AS Error, ERROR_MESSAGE() AS Message;
        RETURN 1;
    END CATCH
END
GO
