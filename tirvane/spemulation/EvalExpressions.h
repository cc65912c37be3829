// Decides the condition of an IF line of an emulated procedure: numbers and
// quoted texts compared here, everything else asked of the database engine
// as a one-row query without a table ("SELECT 1 WHERE condition").
#pragma once

#include <string>

namespace tirvane {

class cProcessCommand;

// expr is the condition after variable substitution; varName the variable the
// condition tests for Null ("~NAME", when the condition is "~NAME IS [NOT] NULL");
// owner gives the connection.
bool EvaluateCondition(const std::string& expr, const std::string& varName, cProcessCommand& owner);

// True when the engine finds the condition true.
bool AskEngine(const std::string& condition, cProcessCommand& owner);

}  // namespace tirvane
