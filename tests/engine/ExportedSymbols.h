// The functions a shared library file exports, read from its dynamic symbol table.
#pragma once

#include <set>
#include <string>

std::set<std::string> ExportedFunctionNames(const std::string& libraryPath);
