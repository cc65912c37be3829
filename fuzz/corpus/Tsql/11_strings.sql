SELECT SUBSTRING('Hello world', 7, 5), CHARINDEX('o', 'Hello world', 6), REPLACE('a-b-c', '-', '+'),
       LTRIM(RTRIM('  x  ')), REPLICATE('ab', 3), STUFF('abcdef', 2, 3, 'XYZ'), REVERSE('abc'),
       PATINDEX('%[0-9]%', 'abc123'), 'x' + NULL, CONCAT('a', NULL, 1, 2.5), N'ünï' COLLATE Latin1_General_CI_AS,
       FORMAT(1234.5, 'N2'), LOWER(NULL), SPACE(3) + '|', QUOTENAME('a]b'), LIKE_TEST = CASE WHEN 'abc' LIKE 'a_c' THEN 1 END
