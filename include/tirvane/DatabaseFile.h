// Creating a new, empty database file for the file-database provider
// (provider "Microsoft.Jet.OLEDB.4.0"). Opening a file that does not exist is
// an error; creating one is this separate, explicit step.
#pragma once

#include <string>

namespace tirvane {

// Creates the file at path (a drive, UNC or POSIX path, as a connection takes
// it). Raises 0x80040E17 when a file of that name exists already, and the
// operating system's refusal (0x80040E09) when it cannot be written.
void createDatabaseFile(const std::string& path);

}  // namespace tirvane
