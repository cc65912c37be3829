CREATE TABLE [ZARNADMIN].[OrderNotes] (
	[NoteID] int IDENTITY (1, 1) NOT NULL,
	[OrderID] int NOT NULL,
	[Author] varchar (40) NOT NULL DEFAULT 'system',
	[Body] varchar (2000) NULL,
	[WrittenOn] datetime NULL
) ON [PRIMARY]
