// What a shared library file exports, read from its dynamic symbol table.
#pragma once

#include <set>
#include <string>

// The functions a shared library file exports, read from its dynamic symbol table.
std::set<std::string> ExportedFunctionNames(const std::string& libraryPath);
// Every symbol it exports: functions and objects (tables, type information), by their mangled names.
std::set<std::string> ExportedSymbolNames(const std::string& libraryPath);
