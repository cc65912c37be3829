INSERT INTO Orders (CustomerID, OrderDate, Status, Total, Shipped)
SELECT CustomerID, GETDATE(), 'COPY', CreditLimit / 10, 0
FROM Customers WHERE CreditLimit > 0
SELECT SCOPE_IDENTITY() AS LastId, @@IDENTITY AS Ident
INSERT INTO Customers (Name, City) VALUES ('Dee', 'Rome'), ('Eve', NULL)
