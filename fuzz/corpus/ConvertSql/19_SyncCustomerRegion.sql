CREATE PROCEDURE dbo.SyncCustomerRegion
AS
UPDATE Customers
SET Region = r.Region, RegionManager = r.Manager
FROM Customers c
	INNER JOIN Regions r ON r.City = c.City
WHERE c.Region IS NULL OR c.Region <> r.Region

SELECT COUNT(*) AS WithoutRegion FROM Customers WHERE Region IS NULL
