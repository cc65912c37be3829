CREATE PROCEDURE dbo.SplitProductCode
	@Code varchar(30)
AS
DECLARE @Dash int
SET @Dash = CHARINDEX('-', @Code)
IF @Dash > 0
	SELECT LEFT(@Code, @Dash - 1) AS Family, SUBSTRING(@Code, @Dash + 1, 30) AS Item
ELSE
	SELECT @Code AS Family, '' AS Item
