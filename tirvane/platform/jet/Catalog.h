// The data-definition catalog of a database file: tables by name (Delete,
// Refresh, Append), columns by name with Name, Type, DefinedSize and the
// properties "AutoIncrement", "Nullable", "Default" and "PrimaryKey".
//
// A table built in memory and appended is created in the file with its
// columns' types, nullability, defaults and primary key; an auto-increment
// column numbers new rows from 1. Appending an existing column
// (Columns().Append(otherTable->Columns().Item("A"))) copies its whole
// definition, so a table can be rebuilt as it was with one column changed.
// Objects are shared (std::shared_ptr); not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tirvane/Connection.h"
#include "tirvane/DataTypes.h"
#include "tirvane/Variant.h"

namespace tirvane::adox {

class Catalog;
class Column;
class Table;
using CatalogPtr = std::shared_ptr<Catalog>;
using ColumnPtr = std::shared_ptr<Column>;
using TablePtr = std::shared_ptr<Table>;

// One entry of Column::Properties: Value reads and sets the column's setting.
class Property {
 public:
  const std::string& Name() const { return name_; }
  Variant Value() const;
  void setValue(const Variant& value);

 private:
  friend class Column;
  Property(Column* column, std::string name) : column_(column), name_(std::move(name)) {}
  Column* column_;
  std::string name_;
};

class Column {
 public:
  static ColumnPtr create() { return ColumnPtr(new Column()); }

  const std::string& Name() const { return name_; }
  void setName(const std::string& v) { name_ = v; }
  int32_t Type() const { return type_; }
  void setType(int32_t v);
  int64_t DefinedSize() const { return definedSize_; }
  void setDefinedSize(int64_t v);
  // "AutoIncrement", "Nullable", "Default", "PrimaryKey" (letter case ignored);
  // raises 3265 for another name.
  Property Properties(const std::string& name);

  // The settings behind the properties.
  bool autoIncrement() const { return autoIncrement_; }
  bool nullable() const { return nullable_; }
  // The default as SQL text (a literal or an expression), when there is one.
  const std::optional<std::string>& defaultSql() const { return defaultSql_; }
  // Position in the primary key (1, 2, ...), 0 when not part of it.
  int primaryKeyOrdinal() const { return primaryKeyOrdinal_; }

 private:
  friend class Property;
  friend class Columns;
  friend class Catalog;
  friend class Tables;
  Column() = default;

  std::string name_;
  int32_t type_ = adVarWChar;
  int64_t definedSize_ = 0;
  std::string declaredType_;  // the declaration read from the file; empty when built in memory
  bool autoIncrement_ = false;
  bool nullable_ = true;
  std::optional<std::string> defaultSql_;
  int primaryKeyOrdinal_ = 0;
};

class Columns {
 public:
  long Count() const { return static_cast<long>(items_.size()); }
  ColumnPtr Item(long index) const;              // 0-based; raises 3265 out of range
  ColumnPtr Item(const std::string& name) const;  // letter case ignored; raises 3265 when absent
  ColumnPtr operator()(const std::string& name) const { return Item(name); }
  // A new column; definedSize 0 takes the type's usual size.
  void Append(const std::string& name, int32_t type = adVarWChar, int64_t definedSize = 0);
  // A copy of a column with its whole definition. Raises 3367 for a name already present.
  void Append(const ColumnPtr& column);

 private:
  friend class Tables;
  std::vector<ColumnPtr> items_;
};

class Table {
 public:
  static TablePtr create() { return TablePtr(new Table()); }

  const std::string& Name() const { return name_; }
  void setName(const std::string& v) { name_ = v; }
  CatalogPtr ParentCatalog() const { return parent_.lock(); }
  void setParentCatalog(const CatalogPtr& catalog) { parent_ = catalog; }
  std::string Type() const { return "TABLE"; }
  adox::Columns& Columns() { return columns_; }

 private:
  friend class Tables;
  Table() = default;
  std::string name_;
  std::weak_ptr<Catalog> parent_;
  class Columns columns_;
};

class Tables {
 public:
  long Count();
  TablePtr Item(long index);              // 0-based, in case-insensitive name order
  TablePtr Item(const std::string& name);  // raises 3265 when absent
  TablePtr operator()(const std::string& name) { return Item(name); }
  // Drops the table from the file; raises 3265 when there is none of that name.
  void Delete(const std::string& name);
  // Reads the list of tables again.
  void Refresh();
  // Creates the table in the file.
  void Append(const TablePtr& table);

 private:
  friend class Catalog;
  explicit Tables(Catalog* catalog) : catalog_(catalog) {}
  void load();
  TablePtr read(const std::string& name);

  Catalog* catalog_;
  bool loaded_ = false;
  std::vector<std::string> names_;
  std::vector<TablePtr> cache_;
};

class Catalog : public std::enable_shared_from_this<Catalog> {
 public:
  static CatalogPtr create() { return CatalogPtr(new Catalog()); }

  ConnectionPtr ActiveConnection() const { return connection_; }
  // An open connection to a database file.
  void setActiveConnection(ConnectionPtr connection);
  adox::Tables& Tables() { return tables_; }

 private:
  friend class Tables;
  Catalog() : tables_(this) {}
  ConnectionPtr connection_;
  class Tables tables_;
};

}  // namespace tirvane::adox
