-- The identity registry: for each table with an identity column, a table
-- "_" + name whose column ColName holds that column's name (filled by seed.sql).
CREATE TABLE [_Customers] ([ColName] VARCHAR (64) NOT NULL)
GO
CREATE TABLE [_Products] ([ColName] VARCHAR (64) NOT NULL)
GO
CREATE TABLE [_Orders] ([ColName] VARCHAR (64) NOT NULL)
GO
CREATE TABLE [_OrderLines] ([ColName] VARCHAR (64) NOT NULL)
GO
CREATE TABLE [_Payments] ([ColName] VARCHAR (64) NOT NULL)
GO
CREATE TABLE [_StockMoves] ([ColName] VARCHAR (64) NOT NULL)
