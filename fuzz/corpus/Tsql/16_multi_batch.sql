SET NOCOUNT ON
DECLARE @x int = 5
SELECT @x AS x, @@ROWCOUNT AS rc, @@ERROR AS err
GO
SELECT NULLIF(1, 1), IIF(1 > 2, 'a', 'b'), CHOOSE(2, 'x', 'y', 'z'), CAST(NULL AS int) + 1
GO 2
-- comment /* nested /* block */ */
SELECT [Name] AS [the name], "City" FROM [dbo].[Customers] WITH (NOLOCK) WHERE Name = N'Ana';
