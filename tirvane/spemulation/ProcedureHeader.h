// Reads the header of a CREATE PROCEDURE text: the procedure's name and its
// parameter list in every form the server accepts (on the CREATE line or on
// lines of their own, several to a line, in parentheses, with AS before the
// type, with defaults, OUTPUT and comments).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tirvane/Variant.h"

namespace tirvane {

struct ProcedureParameter {
  std::string name;  // as written, with its "@"
  std::string type;  // declared type as written, "varchar(5)"; empty when none
  bool hasDefault = false;
  Variant defaultValue;  // Null, a number or a text
  bool output = false;
};

struct ProcedureHeader {
  bool isProcedure = false;  // the text begins with CREATE PROC or CREATE PROCEDURE
  bool isFunction = false;   // it begins with CREATE FUNCTION (only the name is read)
  std::string name;          // the last part of the name, without owner or brackets
  std::vector<ProcedureParameter> parameters;
  size_t bodyStart = std::string::npos;  // offset just after the AS that ends the header
};

// Reads the header; text that is not a procedure definition gives isProcedure false.
ProcedureHeader ReadProcedureHeader(std::string_view text);

// Offset of the CREATE that begins the first procedure or function definition of a script
// (comments, strings and other statements before it passed over), or npos.
size_t FindProcedureStart(std::string_view text);

// Every variable a DECLARE statement anywhere in the text declares (name and
// type; several may follow one DECLARE, separated by commas).
std::vector<ProcedureParameter> ReadDeclarations(std::string_view text);

// True for the character types: char, varchar, nchar, nvarchar, text, ntext.
bool IsTextType(std::string_view type);

// The length of a declared character type that the server cuts values to
// ("varchar(5)" or "NVARCHAR (5)" give 5); 0 for other types and for (MAX).
size_t DeclaredTextLength(std::string_view type);

}  // namespace tirvane
