DECLARE @s varchar(200), @t money = 0, @n int = 0
SELECT @s = COALESCE(@s + ',', '') + Name, @n += 1 FROM Customers ORDER BY Name DESC
UPDATE Orders SET @t = Total = @t + Total, @n = OrderID WHERE Status <> 'X'
UPDATE Orders SET Status = DEFAULT WHERE OrderID = @n
INSERT INTO Orders (CustomerID, Status) VALUES (1, DEFAULT), (2, 'NEW')
SELECT @s, @t, @n
