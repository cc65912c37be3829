DECLARE @d datetime
SET @d = '2003-03-01T10:15:00'
SELECT DATEADD(day, 30, @d) AS Due, DATEDIFF(month, '2002-12-31', @d) AS Months,
       DATEPART(weekday, @d) AS Wd, CONVERT(varchar(10), @d, 103) AS Uk,
       YEAR(@d) AS Y, EOMONTH(@d) AS MonthEnd, DATENAME(month, @d) AS MonthName
SELECT OrderID, DATEDIFF(day, OrderDate, GETDATE()) AS Age FROM Orders WHERE OrderDate < DATEADD(year, -1, GETDATE())
