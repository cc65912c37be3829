DECLARE @m money = 10.125, @f float = 1e308, @d decimal(38, 10) = 12345678901234567890.1234567891
SELECT ROUND(@m, 2), CEILING(-1.5), FLOOR(2.7), ABS(-2147483648), POWER(2, 31), SQRT(2.0), @f * 10,
       CAST(@d AS decimal(10, 2)), CONVERT(int, 2147483647) + 1, 7 % 3, -7 / 2, CAST(1 AS bit), ISNUMERIC('1e5'),
       TRY_CONVERT(int, 'x'), CAST(0x41 AS varchar(1)), ~5, 6 & 3 | 8 ^ 1
