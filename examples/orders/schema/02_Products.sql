CREATE TABLE [Products] (
	[ProductID] INT IDENTITY (1, 1) NOT NULL,
	[Code] VARCHAR (12) NOT NULL,
	[Name] VARCHAR (60) NOT NULL,
	[UnitPrice] MONEY NOT NULL,
	[Stock] INT NOT NULL,
	[ReorderLevel] INT NULL,
	[Discontinued] BIT NULL
) ON [PRIMARY]
