CREATE TABLE Customers (CustomerID int IDENTITY (1, 1) NOT NULL, Name varchar(50) NOT NULL, City varchar(30) NULL, CreditLimit money NULL)
CREATE TABLE Orders (OrderID int IDENTITY (1, 1) NOT NULL, CustomerID int NOT NULL, OrderDate datetime NOT NULL, Status varchar(10) NOT NULL, Total money NOT NULL)
CREATE TABLE _Orders (ColName varchar(64) NOT NULL)
