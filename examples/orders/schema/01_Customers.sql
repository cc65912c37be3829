CREATE TABLE [Customers] (
	[CustomerID] INT IDENTITY (1, 1) NOT NULL,
	[Name] VARCHAR (60) NOT NULL,
	[City] VARCHAR (40) NULL,
	[Email] VARCHAR (80) NULL,
	[CreditLimit] MONEY NULL,
	[Active] BIT NULL,
	[CreatedOn] DATETIME NULL
) ON [PRIMARY]
