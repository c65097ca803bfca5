/*
 * Reads the dynamic symbol table of a 64-bit ELF file straight from its bytes, without loading the
 * library. DynamicSymbols takes the whole file into memory, finds the dynamic symbol section and
 * the string table it points to, and pairs each name with whether it is a plain function. The two
 * public functions reduce those pairs to sets, so a name listed twice appears once. An unreadable
 * file, a wrong format or a read past the end throws std::runtime_error.
 */
#include "tests/support/engine/ExportedSymbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class T>
T ReadAt(const std::vector<char>& file, std::size_t offset) {
  if (offset + sizeof(T) > file.size()) throw std::runtime_error("truncated ELF file");
  T value;
  // Copied rather than cast in place, because the offset need not be aligned for T.
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return value;
}

// Every defined symbol of the dynamic table with a binding other programs see,
// and whether it is a function.
std::vector<std::pair<std::string, bool>> DynamicSymbols(const std::string& libraryPath) {
  const std::vector<char> file = ReadFile(libraryPath);
  const auto header = ReadAt<Elf64_Ehdr>(file, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    throw std::runtime_error("not a 64-bit ELF file: " + libraryPath);
  }
  auto section = [&](std::size_t index) {
    // The stride comes from the file's own header: with e_shentsize 64, section 3 is read at
    // e_shoff + 192.
    return ReadAt<Elf64_Shdr>(file, header.e_shoff + index * header.e_shentsize);
  };

  std::vector<std::pair<std::string, bool>> names;
  for (std::size_t index = 0; index < header.e_shnum; ++index) {
    const Elf64_Shdr symbols = section(index);
    if (symbols.sh_type != SHT_DYNSYM) continue;
    // For a symbol table, sh_link is the index of the section that holds its names.
    const Elf64_Shdr strings = section(symbols.sh_link);
    for (std::size_t offset = 0; offset + sizeof(Elf64_Sym) <= symbols.sh_size; offset += sizeof(Elf64_Sym)) {
      const auto symbol = ReadAt<Elf64_Sym>(file, symbols.sh_offset + offset);
      const unsigned binding = ELF64_ST_BIND(symbol.st_info);
      const unsigned type = ELF64_ST_TYPE(symbol.st_info);
      // Undefined symbols are imports from other libraries, not exports; absolute ones belong to
      // no section.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx == SHN_ABS) continue;
      if (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) continue;
      if (type != STT_FUNC && type != STT_OBJECT && type != STT_GNU_IFUNC && type != STT_TLS) continue;
      if (symbol.st_name >= strings.sh_size) throw std::runtime_error("bad symbol name offset");
      // An STT_GNU_IFUNC symbol passes the filter above but is paired with false, so it shows
      // among the symbols and not among the functions.
      names.emplace_back(file.data() + strings.sh_offset + symbol.st_name, type == STT_FUNC);
    }
  }
  return names;
}

}  // namespace

std::set<std::string> ExportedFunctionNames(const std::string& libraryPath) {
  std::set<std::string> names;
  for (const auto& [name, function] : DynamicSymbols(libraryPath)) {
    if (function) names.insert(name);
  }
  return names;
}

std::set<std::string> ExportedSymbolNames(const std::string& libraryPath) {
  std::set<std::string> names;
  for (const auto& symbol : DynamicSymbols(libraryPath)) names.insert(symbol.first);
  return names;
}
